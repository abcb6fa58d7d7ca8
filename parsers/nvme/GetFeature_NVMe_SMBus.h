#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// The maker's SM Bus address (feature C8h).
class GetFeature_NVMe_SMBus : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_SMBus(DeviceManagement::Device* device);
    void SetData() override;
};
