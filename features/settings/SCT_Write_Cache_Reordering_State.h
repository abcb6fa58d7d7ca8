#pragma once

#include <cstdint>

#include "features/settings/SCT_Feature_Control.h"

// Feature control of feature 0002h. The drive's write cache reordering (1 enabled, 2 disabled).
// A query asks for the state (function 0002h) or, with `askOptionFlags`, for the option flags
// (0003h); a set writes `value` with option flags 0001h, or 0 when `isVolatile`.
class SCT_Write_Cache_Reordering_State : public SCT_Feature_Control
{
public:
    static constexpr uint16_t FeatureCode = 0x0002;

    SCT_Write_Cache_Reordering_State(DeviceManagement::Device* device, bool query, bool askOptionFlags, bool isVolatile, uint16_t value,
           FeatureCallbacks* featureCallbacks);
    ~SCT_Write_Cache_Reordering_State() override;
    // SCT::Initialize alone: this setting is open to every drive that passes the SCT checks,
    // whatever its product line.
    void Initialize() override;
};
