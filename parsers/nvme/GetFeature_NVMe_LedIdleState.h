#pragma once

#include "parsers/nvme/GetFeature_NVMe_LedActivity.h"

// The LED state while the host is inactive (selector 0).
class GetFeature_NVMe_LedIdleState : public GetFeature_NVMe_LedActivity
{
public:
    explicit GetFeature_NVMe_LedIdleState(DeviceManagement::Device* device);
    void SetData() override;
};
