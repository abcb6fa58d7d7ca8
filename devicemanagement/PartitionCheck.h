#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Status.h"
#include "devicemanagement/DiskClaim.h"

namespace DeviceManagement
{

class Device;

// What the erasing features ask before they erase: is the drive (or are the namespaces a command
// erases) in use? A partition, a holder (device-mapper: LVM, dm-crypt; md), a mount of the whole
// disk, active swap on it, membership of a mounted btrfs all count, and each such user is named in
// the log. Last, for every kernel claimant the rest cannot name, each disk is opened
// exclusively (DiskClaim): the kernel refuses that (EBUSY, "claimed by the kernel") while
// anything holds the disk. A disk without its node under /dev is opened through a node of the
// tool's own; a disk that cannot be opened either way cannot tell. Disks this process holds
// itself are not probed.
// Answers Status::PartitionsFound (in use), Status::NoPartitions, Status::PartitionCheckFailed
// (cannot tell) or Status::CommunicationFailed (no connection).
class PartitionCheck
{
public:
    static constexpr uint32_t AllNamespaces = 0xFFFFFFFFu;

    // How the check just before an erase treats the disks it looks at. Check: each user found
    // makes the answer "in use", and the disks found free are held. HoldOnly (the user skipped
    // the check): nothing is looked for and the answer is Status::NoPartitions; the disks are only
    // held where the kernel lets this process hold them.
    enum class Mode
    {
        Check,
        HoldOnly,
    };

    // Each check below takes, apart from what it checks: `claim`, where the disks it finds free
    // are held exclusively from their probe on (null: each probe lets its disk go again);
    // `users`, which receives each user it finds, printable, partitions included (null: they are
    // only logged); and `mode`.

    // The operating system's view of the drive and the partition list the scan attached to it.
    static int32_t ForDrive(Device* device, DiskClaim* claim = nullptr, std::vector<std::string>* users = nullptr,
                            Mode mode = Mode::Check);
    // The namespaces an NVMe command for `nsid` erases: the drive's own namespace by its node;
    // another one, or every namespace (FFFFFFFFh), as every namespace of the subsystem (below).
    // A drive whose controller cannot be asked cannot tell.
    static int32_t ForNamespace(Device* device, uint32_t nsid, DiskClaim* claim = nullptr,
                                std::vector<std::string>* users = nullptr, Mode mode = Mode::Check);
    // One namespace a command takes away from this host (a detach), as this host sees it: the
    // drive's own namespace, or every namespace (FFFFFFFFh), as ForNamespace; another one by the
    // disks that show it on any controller of the subsystem (a disk whose namespace id cannot be
    // read may show it), so a spare namespace is free while the drive's own one is mounted. A
    // namespace no disk shows is not in use here. A drive whose controller cannot be asked, or
    // whose subsystem cannot be read, cannot tell.
    static int32_t ForAttachedNamespace(Device* device, uint32_t nsid, DiskClaim* claim = nullptr,
                                        std::vector<std::string>* users = nullptr, Mode mode = Mode::Check);

    // What this host sees of an NVMe subsystem.
    struct SubsystemView
    {
        bool subsystemFound = false;   // a subsystem folder lists the drive's controller
        std::vector<uint32_t> seen;    // namespace ids of the disks checked
    };
    // Every namespace of every controller of the NVM subsystem that holds the drive's controller,
    // as far as this host sees them (a format that reaches the whole subsystem). `view`, when
    // given, receives what was seen, so the caller can tell the user about what was not.
    static int32_t ForSubsystem(Device* device, SubsystemView* view = nullptr, DiskClaim* claim = nullptr,
                                std::vector<std::string>* users = nullptr, Mode mode = Mode::Check);
};

} // namespace DeviceManagement
