#pragma once

#include <cstdint>

#include "features/settings/SCT_Feature_Control.h"

// Feature control of feature 0003h. The drive's temperature logging interval in minutes (1 to 65535).
// A query asks for the state (function 0002h) or, with `askOptionFlags`, for the option flags
// (0003h); a set writes `value` with option flags 0001h, or 0 when `isVolatile`.
class SCT_Temperature_Logging_Interval : public SCT_Feature_Control
{
public:
    static constexpr uint16_t FeatureCode = 0x0003;

    SCT_Temperature_Logging_Interval(DeviceManagement::Device* device, bool query, bool askOptionFlags, bool isVolatile, uint16_t value,
           FeatureCallbacks* featureCallbacks);
    ~SCT_Temperature_Logging_Interval() override;
    // SCT::Initialize alone: this setting is open to every drive that passes the SCT checks,
    // whatever its product line.
    void Initialize() override;
};
