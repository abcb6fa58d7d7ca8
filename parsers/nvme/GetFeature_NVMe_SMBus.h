#pragma once

#include <string>

#include "parsers/nvme/GetFeature_NVMe.h"

// The maker's SM Bus address (feature C8h).
class GetFeature_NVMe_SMBus : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_SMBus(DeviceManagement::Device* device);
    ~GetFeature_NVMe_SMBus() override;

    std::string GetDisplayName() override;
    void SetData() override;
};
