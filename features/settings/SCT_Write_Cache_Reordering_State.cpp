/*
 * Builds the request for feature 0002h by passing the feature code, the name text and the caller's
 * arguments on to SCT_Open_Setting as they are; no value is checked at this level.
 */
#include "features/settings/SCT_Write_Cache_Reordering_State.h"

SCT_Write_Cache_Reordering_State::SCT_Write_Cache_Reordering_State(DeviceManagement::Device* boundDevice, bool query,
                                                                   bool askOptionFlags, bool isVolatile, uint16_t value,
                                                                   FeatureCallbacks* featureCallbacks)
    : SCT_Open_Setting(boundDevice, "SCT_Write_Cache_Reordering_State", FeatureCode, query, askOptionFlags, isVolatile,
                       value, featureCallbacks)
{
}

SCT_Write_Cache_Reordering_State::~SCT_Write_Cache_Reordering_State() = default;
