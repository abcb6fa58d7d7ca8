#pragma once

#include <cstdint>

#include "features/settings/SCT_Open_Setting.h"

// Feature control of feature 0002h: the drive's write cache reordering (1 enabled, 2 disabled).
class SCT_Write_Cache_Reordering_State : public SCT_Open_Setting
{
public:
    static constexpr uint16_t FeatureCode = 0x0002;

    SCT_Write_Cache_Reordering_State(DeviceManagement::Device* device, bool query, bool askOptionFlags, bool isVolatile,
                                     uint16_t value, FeatureCallbacks* featureCallbacks);
    ~SCT_Write_Cache_Reordering_State() override;
};
