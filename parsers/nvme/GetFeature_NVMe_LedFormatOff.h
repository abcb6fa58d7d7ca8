#pragma once

#include <string>

#include "parsers/nvme/GetFeature_NVMe_LedActivity.h"

// The LED off-duration multiplier during a format (selector 4).
class GetFeature_NVMe_LedFormatOff : public GetFeature_NVMe_LedActivity
{
public:
    explicit GetFeature_NVMe_LedFormatOff(DeviceManagement::Device* device);
    ~GetFeature_NVMe_LedFormatOff() override;

    std::string GetDisplayName() override;
    void SetData() override;
};
