#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// Interrupt Coalescing (feature 08h): aggregation threshold and time as the drive stores them.
class GetFeature_NVMe_InterruptCoalescing : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_InterruptCoalescing(DeviceManagement::Device* device);
};
