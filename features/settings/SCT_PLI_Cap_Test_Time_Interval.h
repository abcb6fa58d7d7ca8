#pragma once

#include <cstdint>

#include "features/settings/SCT_Feature_Control.h"

// Feature control of feature D000h. The interval code (0 to 6) of the drive's power-loss capacitor test.
// A query asks for the state (function 0002h) or, with `askOptionFlags`, for the option flags
// (0003h); a set writes `value` with option flags 0001h, or 0 when `isVolatile`.
// Eligibility is SCT_Feature_Control's: the maker's SATA product line.
class SCT_PLI_Cap_Test_Time_Interval : public SCT_Feature_Control
{
public:
    static constexpr uint16_t FeatureCode = 0xD000;

    SCT_PLI_Cap_Test_Time_Interval(DeviceManagement::Device* device, bool query, bool askOptionFlags, bool isVolatile, uint16_t value,
           FeatureCallbacks* featureCallbacks);
    ~SCT_PLI_Cap_Test_Time_Interval() override;
};
