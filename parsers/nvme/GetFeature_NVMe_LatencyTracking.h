#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// The maker's latency tracking switch (feature E2h): on only when dword 0 is exactly 1.
class GetFeature_NVMe_LatencyTracking : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_LatencyTracking(DeviceManagement::Device* device);
    void SetData() override;
};
