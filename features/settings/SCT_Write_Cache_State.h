#pragma once

#include <cstdint>

#include "features/settings/SCT_Feature_Control.h"

// Feature control of feature 0001h. The drive's write cache state (1 controlled by SET FEATURES, 2 enabled, 3 disabled).
// A query asks for the state (function 0002h) or, with `askOptionFlags`, for the option flags
// (0003h); a set writes `value` with option flags 0001h, or 0 when `isVolatile`.
class SCT_Write_Cache_State : public SCT_Feature_Control
{
public:
    static constexpr uint16_t FeatureCode = 0x0001;

    SCT_Write_Cache_State(DeviceManagement::Device* device, bool query, bool askOptionFlags, bool isVolatile, uint16_t value,
           FeatureCallbacks* featureCallbacks);
    ~SCT_Write_Cache_State() override;
    // SCT::Initialize alone: this setting is open to every drive that passes the SCT checks,
    // whatever its product line.
    void Initialize() override;
};
