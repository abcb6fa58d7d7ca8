#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// Arbitration (feature 01h): burst and the three priority weights, stored as device attributes.
class GetFeature_NVMe_Arbitration : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_Arbitration(DeviceManagement::Device* device);
};
