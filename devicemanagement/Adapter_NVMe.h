#pragma once

#include <cstdint>
#include <string>

#include "devicemanagement/Adapter.h"

namespace DeviceManagement
{

// One NVMe controller, reached through its passthrough character node (/dev/nvme0), as opposed
// to the namespace block nodes (/dev/nvme0n1). The platform-neutral part: type "nvme", the
// controller index (kept as the SCSIPortNumber attribute), the controller path and the
// identifier. Cloning, the drive scan and the reset belong to the platform class.
class Adapter_NVMe : public Adapter
{
public:
    // Type "nvme", SCSIPortNumber = the index, SectorSize = 512.
    Adapter_NVMe(int32_t controllerIndex, const std::string& controllerPath);
    ~Adapter_NVMe() override;

    // The controller path immediately followed by the controller index in decimal.
    std::string GetIdentifier() const override;

    const std::string& GetControllerPath() const { return controllerPath_; }
    // The SCSIPortNumber attribute.
    int32_t GetControllerIndex() const;

protected:
    std::string controllerPath_;
};

} // namespace DeviceManagement
