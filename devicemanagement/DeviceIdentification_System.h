#pragma once

#include <cstdint>

#include "devicemanagement/DeviceIdentification.h"

namespace DeviceManagement
{

// The first step for every device: product detection on what discovery wrote (for SCSI generic
// nodes the model and firmware the system reports). Always 1.
class DeviceIdentification_System : private DeviceIdentification
{
public:
    int32_t Identify() override;

private:
    friend class DeviceIdentification;
    explicit DeviceIdentification_System(Device* device) : DeviceIdentification(device) {}
};

} // namespace DeviceManagement
