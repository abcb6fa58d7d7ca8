#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DeviceManagement
{

class OsInterface;

// The block disks an erase reaches and whatever uses them besides a partition. An erase of a disk
// that device-mapper (LVM, dm-crypt) or md builds on, that holds a file system mounted whole, or
// that is active swap destroys data in use just as an erase of a partitioned disk does.
//
// Everything is read directly from sysfs and /proc through the operating-system interface; names
// found there are printable-escaped before they reach the log.
class PartitionCheckDisks
{
public:
    // The block disks behind a device node ("/dev/sg0", "/dev/nvme0", "/dev/nvme0n1"): the SCSI
    // device's disk, every namespace disk of an NVMe controller (a multipath path "nvme0c1n3" as
    // its disk "nvme0n3"), or the block device itself. False when sysfs cannot tell.
    static bool BehindNode(OsInterface& os, const std::string& node, std::vector<std::string>& disks);

    // The namespace disks of every controller of the NVMe subsystem that holds `controller`
    // ("nvme0"), as this host sees them. `subsystemFound` is false when no subsystem lists the
    // controller (older kernels): then only its own namespaces are given. False when a
    // controller's folder cannot be read.
    static bool OfSubsystem(OsInterface& os, const std::string& controller, std::vector<std::string>& disks,
                            bool& subsystemFound);

    // 13 when a disk shows a partition, 14 when none does, 128 when a disk's folder cannot be read.
    static int32_t Partitions(OsInterface& os, const std::vector<std::string>& disks);

    // Who uses the disks as a whole: holders (/sys/class/block/<disk>/holders), a mount of the
    // disk itself (/proc/self/mountinfo), active swap on it (/proc/swaps) and the member lists
    // of mounted btrfs file systems (/sys/fs/btrfs/<fsid>/devices), which name every device of a
    // file system that the mount table names only one of. 13 with each user named in `users`,
    // 14 when none, 128 when something could not be read.
    static int32_t Users(OsInterface& os, const std::vector<std::string>& disks, std::vector<std::string>& users);

    // Each partition the disks show, as "<disk> has partition <name>", printable.
    static std::vector<std::string> PartitionNames(OsInterface& os, const std::vector<std::string>& disks);

    // The namespace ids the disks' "nsid" files give; disks without one are left out.
    static std::vector<uint32_t> NamespaceIds(OsInterface& os, const std::vector<std::string>& disks);

    static constexpr const char* MountTablePath = "/proc/self/mountinfo";
    static constexpr const char* SwapTablePath = "/proc/swaps";
    static constexpr const char* BtrfsPath = "/sys/fs/btrfs";
};

} // namespace DeviceManagement
