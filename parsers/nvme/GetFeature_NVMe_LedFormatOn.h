#pragma once

#include "parsers/nvme/GetFeature_NVMe_LedMultiplier.h"

// The LED on-duration multiplier during a format (selector 5).
class GetFeature_NVMe_LedFormatOn : public GetFeature_NVMe_LedMultiplier
{
public:
    explicit GetFeature_NVMe_LedFormatOn(DeviceManagement::Device* device);
};
