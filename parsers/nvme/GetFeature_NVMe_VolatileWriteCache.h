#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// Volatile Write Cache (feature 06h): the enable bit.
class GetFeature_NVMe_VolatileWriteCache : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_VolatileWriteCache(DeviceManagement::Device* device);
};
