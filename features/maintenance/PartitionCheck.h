#pragma once

#include <cstdint>

#include "cli/StatusCodes.h"

namespace DeviceManagement
{
class Device;
}

// What the erasing features ask before they erase: does the drive (or the namespaces a command
// erases) show partitions? Answers with the partition check's own codes: 13 partitions, 14 none,
// 128 cannot tell, and Status::CommunicationFailed when there is no connection.
class PartitionCheck
{
public:
    static constexpr int32_t Partitions = 13;
    static constexpr int32_t None = 14;
    static constexpr int32_t CannotTell = 128;
    static constexpr uint32_t AllNamespaces = 0xFFFFFFFFu;

    // The operating system's view of the drive and the partition list the scan attached to it.
    static int32_t ForDrive(DeviceManagement::Device* device);
    // The namespaces an NVMe command for `nsid` erases: the drive's own namespace by its node;
    // another one, or every namespace (FFFFFFFFh), through the controller that holds them. A
    // drive whose controller cannot be asked cannot tell.
    static int32_t ForNamespace(DeviceManagement::Device* device, uint32_t nsid);

    // The status a feature's eligibility takes from the answer when the user did not force it:
    // 1 none, 13 partitions, 4 no connection, 10 cannot tell (an unread partition table proves
    // nothing, so the run stops before any prompt).
    static FeatureStatus GateStatus(int32_t answer);
};
