#pragma once

#include <string>

#include "parsers/nvme/GetFeature_NVMe_LedActivity.h"

// The LED on-duration multiplier during I/O activity (selector 3).
class GetFeature_NVMe_LedIoOn : public GetFeature_NVMe_LedActivity
{
public:
    explicit GetFeature_NVMe_LedIoOn(DeviceManagement::Device* device);
    ~GetFeature_NVMe_LedIoOn() override;

    std::string GetDisplayName() override;
    void SetData() override;
};
