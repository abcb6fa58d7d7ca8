#pragma once

#include "parsers/nvme/GetFeature_NVMe_LedMultiplier.h"

// The LED off-duration multiplier during a format (selector 4).
class GetFeature_NVMe_LedFormatOff : public GetFeature_NVMe_LedMultiplier
{
public:
    explicit GetFeature_NVMe_LedFormatOff(DeviceManagement::Device* device);
};
