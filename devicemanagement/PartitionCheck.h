#pragma once

#include <cstdint>

#include "core/Status.h"

namespace DeviceManagement
{

class Device;

// What the erasing features ask before they erase: does the drive (or the namespaces a command
// erases) show partitions? Answers Status::PartitionsFound, Status::NoPartitions,
// Status::PartitionCheckFailed (cannot tell) or Status::CommunicationFailed (no connection).
class PartitionCheck
{
public:
    static constexpr uint32_t AllNamespaces = 0xFFFFFFFFu;

    // The operating system's view of the drive and the partition list the scan attached to it.
    static int32_t ForDrive(Device* device);
    // The namespaces an NVMe command for `nsid` erases: the drive's own namespace by its node;
    // another one, or every namespace (FFFFFFFFh), through the controller that holds them. A
    // drive whose controller cannot be asked cannot tell.
    static int32_t ForNamespace(Device* device, uint32_t nsid);
};

} // namespace DeviceManagement
