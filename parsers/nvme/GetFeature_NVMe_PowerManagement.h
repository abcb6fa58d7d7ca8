#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// Power Management (feature 02h): the current power state.
class GetFeature_NVMe_PowerManagement : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_PowerManagement(DeviceManagement::Device* device);
};
