#pragma once

#include <string>

#include "parsers/nvme/GetFeature_NVMe.h"

// Asynchronous Event Configuration (feature 0Bh): the SMART / Health critical-warning events.
class GetFeature_NVMe_AsyncEventConfig : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_AsyncEventConfig(DeviceManagement::Device* device);
    ~GetFeature_NVMe_AsyncEventConfig() override;

    std::string GetDisplayName() override;
    void SetData() override;
};
