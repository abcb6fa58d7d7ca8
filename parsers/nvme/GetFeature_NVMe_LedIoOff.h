#pragma once

#include <string>

#include "parsers/nvme/GetFeature_NVMe_LedActivity.h"

// The LED off-duration multiplier during I/O activity (selector 2).
class GetFeature_NVMe_LedIoOff : public GetFeature_NVMe_LedActivity
{
public:
    explicit GetFeature_NVMe_LedIoOff(DeviceManagement::Device* device);
    ~GetFeature_NVMe_LedIoOff() override;

    std::string GetDisplayName() override;
    void SetData() override;
};
