#pragma once

#include <string>

#include "parsers/nvme/GetFeature_NVMe_LedActivity.h"

// The LED state while the host is inactive (selector 0).
class GetFeature_NVMe_LedIdleState : public GetFeature_NVMe_LedActivity
{
public:
    explicit GetFeature_NVMe_LedIdleState(DeviceManagement::Device* device);
    ~GetFeature_NVMe_LedIdleState() override;

    std::string GetDisplayName() override;
    void SetData() override;
};
