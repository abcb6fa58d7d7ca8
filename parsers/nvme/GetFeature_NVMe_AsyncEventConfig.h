#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// Asynchronous Event Configuration (feature 0Bh): the SMART / Health critical-warning events.
class GetFeature_NVMe_AsyncEventConfig : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_AsyncEventConfig(DeviceManagement::Device* device);
};
