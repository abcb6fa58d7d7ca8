/*
 * Prepares a query or set of feature 0001h from the caller's flags and value, then runs SCT's
 * checks inside the constructor, which settles the status before any run.
 */
#include "features/settings/SCT_Write_Cache_State.h"

SCT_Write_Cache_State::SCT_Write_Cache_State(DeviceManagement::Device* boundDevice, bool query, bool askOptionFlags, bool isVolatile,
    uint16_t value, FeatureCallbacks* featureCallbacks)
    : SCT_Feature_Control(boundDevice, featureCallbacks)
{
    PrepareFlaggedSetting(FeatureCode, query, askOptionFlags, isVolatile, value);
    SCT_Write_Cache_State::Initialize();
}

SCT_Write_Cache_State::~SCT_Write_Cache_State() = default;

void SCT_Write_Cache_State::Initialize()
{
    SCT::Initialize();
    LogInitialized("SCT_Write_Cache_State");
}
