#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// The maker's thermal throttle switch (feature D9h), offered on one OEM customer's drives only.
class GetFeature_NVMe_ThermalThrottle : public GetFeature_NVMe
{
public:
    // Runs the base check, then this class's own.
    explicit GetFeature_NVMe_ThermalThrottle(DeviceManagement::Device* device);

    // A drive that passed the base check but is not of that customer gets 118.
    void Initialize() override;
    void SetData() override;
};
