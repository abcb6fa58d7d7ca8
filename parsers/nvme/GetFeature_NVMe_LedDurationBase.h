#pragma once

#include "parsers/nvme/GetFeature_NVMe_LedActivity.h"

// The base size of the LED blink durations (selector 1).
class GetFeature_NVMe_LedDurationBase : public GetFeature_NVMe_LedActivity
{
public:
    explicit GetFeature_NVMe_LedDurationBase(DeviceManagement::Device* device);
    void SetData() override;
};
