#include "features/settings/SCT_Temperature_Logging_Interval.h"

SCT_Temperature_Logging_Interval::SCT_Temperature_Logging_Interval(DeviceManagement::Device* boundDevice, bool query, bool askOptionFlags, bool isVolatile,
    uint16_t value, FeatureCallbacks* featureCallbacks)
    : SCT_Feature_Control(boundDevice, featureCallbacks)
{
    PrepareFlaggedSetting(FeatureCode, query, askOptionFlags, isVolatile, value);
    SCT_Temperature_Logging_Interval::Initialize();
}

SCT_Temperature_Logging_Interval::~SCT_Temperature_Logging_Interval() = default;

void SCT_Temperature_Logging_Interval::Initialize()
{
    SCT::Initialize();
    LogInitialized("SCT_Temperature_Logging_Interval");
}
