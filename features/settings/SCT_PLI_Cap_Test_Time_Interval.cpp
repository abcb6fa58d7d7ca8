/*
 * Passes the request to PrepareFlaggedSetting with the D000h code; the value's range is not
 * checked here, so callers must keep to it.
 */
#include "features/settings/SCT_PLI_Cap_Test_Time_Interval.h"

SCT_PLI_Cap_Test_Time_Interval::SCT_PLI_Cap_Test_Time_Interval(DeviceManagement::Device* boundDevice, bool query, bool askOptionFlags, bool isVolatile,
    uint16_t value, FeatureCallbacks* featureCallbacks)
    : SCT_Feature_Control(boundDevice, featureCallbacks)
{
    PrepareFlaggedSetting(FeatureCode, query, askOptionFlags, isVolatile, value);
}

SCT_PLI_Cap_Test_Time_Interval::~SCT_PLI_Cap_Test_Time_Interval() = default;
