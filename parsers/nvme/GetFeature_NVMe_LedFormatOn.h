#pragma once

#include <string>

#include "parsers/nvme/GetFeature_NVMe_LedActivity.h"

// The LED on-duration multiplier during a format (selector 5).
class GetFeature_NVMe_LedFormatOn : public GetFeature_NVMe_LedActivity
{
public:
    explicit GetFeature_NVMe_LedFormatOn(DeviceManagement::Device* device);
    ~GetFeature_NVMe_LedFormatOn() override;

    std::string GetDisplayName() override;
    void SetData() override;
};
