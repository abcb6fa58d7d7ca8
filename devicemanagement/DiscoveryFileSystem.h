#pragma once

#include <string>
#include <vector>

#include "core/MountInfo.h"
#include "devicemanagement/Partition.h"

namespace DeviceManagement
{

// What discovery reads of the machine: the device nodes in /dev, the sysfs classes
// (/sys/class/scsi_generic, /sys/class/block, /sys/class/nvme) and the mount table of
// /proc/self/mountinfo. Every read is a direct call (opendir/readdir, readlink, stat, open,
// read); nothing reaches a shell, so no device name is ever interpreted by one.
//
// Paths are given as the machine names them ("/dev/sg0") and read under the root folder: the
// machine's own tree by default, a prepared tree in tests and on test rigs. Device paths stored in
// devices stay the machine's names; only the reads here are redirected.
//
// Listings are sorted by byte value, so their order never depends on the locale.
class DiscoveryFileSystem
{
public:
    // The machine's own tree; partitions use the real test-folder mount.
    DiscoveryFileSystem();
    // A tree under `root` (no trailing "/" needed); "" or "/" is the machine's own.
    explicit DiscoveryFileSystem(const std::string& root);
    DiscoveryFileSystem(const std::string& root, const Partition::MountSetup& partitionSetup);

    const std::string& GetRoot() const { return root_; }
    // Where a machine path is read: the root followed by the path.
    std::string HostPath(const std::string& path) const;

    // Entry names of the folder without "." and "..", in byte order; empty when the folder
    // cannot be read.
    std::vector<std::string> ListDirectory(const std::string& path) const;
    bool ListDirectory(const std::string& path, std::vector<std::string>& names) const;
    // "/dev/" + every entry name of /dev that begins with the prefix, in byte order.
    std::vector<std::string> ListDeviceNodes(const std::string& prefix) const;
    // The text a symbolic link holds; false when the path is not a link or cannot be read.
    bool ReadLink(const std::string& path, std::string& target) const;
    // Whether the path exists (lstat: a link counts even when dangling).
    bool EntryExists(const std::string& path) const;
    // Whether the file status of the path can be read (stat follows links).
    bool Exists(const std::string& path) const;
    // Whether the node opens for reading (read-only, non-blocking, closed at once).
    bool CanOpenForReading(const std::string& path) const;
    // The whole of a small file such as a sysfs attribute, at most 64 KiB; "" when it cannot be
    // read.
    std::string ReadFileText(const std::string& path) const;
    // The process's mount table.
    std::vector<MountInfoEntry> ReadMountTable() const;

    // How partitions found on this tree are mounted to learn their file system.
    const Partition::MountSetup& GetPartitionSetup() const { return partitionSetup_; }
    // A new partition on the path with this tree's mount setup; the caller owns it.
    Partition* CreatePartition(const std::string& path) const;

private:
    std::string root_;
    Partition::MountSetup partitionSetup_;
};

} // namespace DeviceManagement
