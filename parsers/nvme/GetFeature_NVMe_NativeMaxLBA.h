#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// The maker's native maximum LBA (feature C2h): a 64-bit result in completion dwords 0 and 1.
class GetFeature_NVMe_NativeMaxLBA : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_NativeMaxLBA(DeviceManagement::Device* device);
    void SetData() override;
};
