#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// The maker's power governor setting (feature C6h), named per product.
class GetFeature_NVMe_PowerGovernor : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_PowerGovernor(DeviceManagement::Device* device);
    void SetData() override;
};
