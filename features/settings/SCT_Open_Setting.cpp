/*
 * Prepares the command first, then runs the SCT checks and logs the outcome under the setting's
 * own name.
 */
#include "features/settings/SCT_Open_Setting.h"

SCT_Open_Setting::SCT_Open_Setting(DeviceManagement::Device* boundDevice, const char* sourceName,
                                   uint16_t featureCode, bool query, bool askOptionFlags, bool isVolatile,
                                   uint16_t value, FeatureCallbacks* featureCallbacks)
    : SCT_Feature_Control(boundDevice, featureCallbacks), sourceName_(sourceName)
{
    PrepareFlaggedSetting(featureCode, query, askOptionFlags, isVolatile, value);
    // A virtual call in a constructor never reaches a derived class's override; the qualified name
    // makes that plain.
    SCT_Open_Setting::Initialize();
}

SCT_Open_Setting::~SCT_Open_Setting() = default;

void SCT_Open_Setting::Initialize()
{
    SCT::Initialize();
    LogInitialized(sourceName_);
}
