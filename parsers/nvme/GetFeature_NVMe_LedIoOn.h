#pragma once

#include "parsers/nvme/GetFeature_NVMe_LedMultiplier.h"

// The LED on-duration multiplier during I/O activity (selector 3).
class GetFeature_NVMe_LedIoOn : public GetFeature_NVMe_LedMultiplier
{
public:
    explicit GetFeature_NVMe_LedIoOn(DeviceManagement::Device* device);
};
