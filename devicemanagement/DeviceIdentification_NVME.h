#pragma once

#include <cstdint>
#include <string>

#include "devicemanagement/DeviceIdentification.h"

namespace DeviceManagement
{

class CommandSet_NVME;

// Identification of an NVMe namespace drive from Identify Controller (CNS 1) and Identify
// Namespace (CNS 0). Chosen for devices holding the "NVME" or "MMIO" command set; only "NVME"
// can carry the commands.
//
// The namespace identified is the one the device's node stands for: NVME_IOCTL_ID on the
// command path's descriptor. When the node cannot tell (a controller node answers no
// NVME_IOCTL_ID), a namespace node /dev/nvmeXnY is identified as namespace Y, and a controller
// node with its first active namespace (Identify CNS 2), else namespace 1.
class DeviceIdentification_NVME : private DeviceIdentification
{
public:
    // 1 when Identify Controller was read (a failed Identify Namespace leaves only the
    // namespace attributes unwritten), 0 otherwise.
    int32_t Identify() override;

    static constexpr uint32_t IdentifyBytes = 4096;

    // The namespace number of a namespace node name (the last path component) such as
    // "nvme0n1" or "nvme0c1n2"; 0 for any other name (controller nodes, partitions).
    static uint32_t NamespaceOfNode(const std::string& nodePath);

private:
    friend class DeviceIdentification;
    explicit DeviceIdentification_NVME(Device* device) : DeviceIdentification(device) {}

    uint32_t ChooseNamespace(CommandSet_NVME& nvme);
    void WriteNamespaceAttributes(const uint8_t* data, uint32_t nsid);
    void WriteControllerAttributes(const uint8_t* data);
};

} // namespace DeviceManagement
