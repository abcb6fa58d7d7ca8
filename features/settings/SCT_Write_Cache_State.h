#pragma once

#include <cstdint>

#include "features/settings/SCT_Open_Setting.h"

// Feature control of feature 0001h: the drive's write cache state (1 controlled by SET FEATURES,
// 2 enabled, 3 disabled).
class SCT_Write_Cache_State : public SCT_Open_Setting
{
public:
    static constexpr uint16_t FeatureCode = 0x0001;

    SCT_Write_Cache_State(DeviceManagement::Device* device, bool query, bool askOptionFlags, bool isVolatile,
                          uint16_t value, FeatureCallbacks* featureCallbacks);
    ~SCT_Write_Cache_State() override;
};
