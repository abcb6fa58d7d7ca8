#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// Interrupt Vector Configuration (feature 09h) of interrupt vector 0.
class GetFeature_NVMe_InterruptVectorConfig : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_InterruptVectorConfig(DeviceManagement::Device* device);
};
