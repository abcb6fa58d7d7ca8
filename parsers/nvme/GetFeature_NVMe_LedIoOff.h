#pragma once

#include "parsers/nvme/GetFeature_NVMe_LedMultiplier.h"

// The LED off-duration multiplier during I/O activity (selector 2).
class GetFeature_NVMe_LedIoOff : public GetFeature_NVMe_LedMultiplier
{
public:
    explicit GetFeature_NVMe_LedIoOff(DeviceManagement::Device* device);
};
