#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicemanagement/Adapter.h"
#include "devicemanagement/DiscoveryFileSystem.h"

namespace DeviceManagement
{

class Drive;

// The adapter of every drive the operating system shows directly: the SCSI generic nodes of
// SATA and SAS disks (/dev/sg0, ...) and the block nodes of NVMe namespaces (/dev/nvme0n1, ...).
// With partition scanning on it also lists each drive's partitions and marks the ones that hold
// the running system ("/" or "/boot").
//
// Everything is read through the discovery file system: directory listings, links, sysfs files
// and the mount table, never a shell. The adapter manager owns exactly one of these and scans it
// before every other adapter; the NVMe and LSI adapters read (and take over) its drives.
class Adapter_Generic_Linux : public Adapter
{
public:
    // Reads the machine's own tree.
    Adapter_Generic_Linux();
    explicit Adapter_Generic_Linux(const DiscoveryFileSystem& fileSystem);
    ~Adapter_Generic_Linux() override;

    // A new generic adapter on the same tree whose lists hold clones of this one's devices.
    Adapter_Generic_Linux* Clone() const override;
    // "GENERIC".
    std::string GetIdentifier() const override;
    // FindPhysical; with ScanPartitions also FindLogicalDrives and FindOSPartition; then
    // AddDrives into the drive list. The last two arguments are not used.
    void ScanDrives(const DeviceOptions& options, Adapter* genericAdapter, AdapterManager* manager) override;
    // Does nothing; 0.
    int32_t ResetAdapter() override;

    // Appends one new generic adapter (on the machine's own tree) to the list, which owns it.
    static void FindAdapters(std::vector<Adapter*>& adapters);

    // A new drive for every SCSI generic disk node (type 0, USB ones only with ScanUsbDrives)
    // and every NVMe namespace node that answers, appended to `found` (the caller owns them).
    void FindPhysical(const DeviceOptions& options, std::vector<Device*>& found);
    // Appends to each drive of `found` the partitions the system shows for it.
    void FindLogicalDrives(std::vector<Device*>& found);
    // Marks the partitions that hold "/" or "/boot" (and, for a root on a mapped or RAID
    // device, the partitions it is built on).
    void FindOSPartition(std::vector<Device*>& found);

    const DiscoveryFileSystem& GetFileSystem() const { return fileSystem_; }

    // The SCSI generic node names of /dev ("sg" followed by digits only), in byte order.
    static std::vector<std::string> ListScsiGenericNodes(const DiscoveryFileSystem& fileSystem);
    // Whether a /dev listing line is an NVMe namespace node the generic adapter keeps:
    // "/dev/nvme...", a namespace number after the controller number, no partition "p".
    static bool IsNamespaceNode(const std::string& path);
    // The Lun of a namespace node: its namespace number minus 1 (/dev/nvme0n1 gives 0); -1 when
    // the node name carries no usable number.
    static int32_t NamespaceLun(const std::string& path);

private:
    void FindScsiGeneric(const DeviceOptions& options, std::vector<Device*>& found);
    void FindNamespaces(const DeviceOptions& options, std::vector<Device*>& found);
    // One node's checks and path set-up; the drive, or null when the node is not one to list.
    // Several run side by side: they only read the discovery tree and open their own node.
    Device* ProbeScsiGeneric(const DeviceOptions& options, const std::string& node);
    Device* ProbeNamespace(const DeviceOptions& options, const std::string& path);
    // What the kernel shows of a SCSI generic device decides whether the ATA test is needed.
    CommandPath::AtaTest AtaTestFor(const std::string& classEntry, const std::string& deviceLink) const;
    void AddNVMePartitions(Device& drive, const std::string& path);
    void AddScsiPartitions(Device& drive, const std::string& path);
    // The kernel's block-device name (sda1, dm-0, ...) a mount-table source stands for, or "".
    std::string BlockNameOfMount(const MountInfoEntry& entry) const;
    // Whether the partition is the device a mount-table entry names: the same path, or the same
    // major:minor number.
    bool PartitionIsMountSource(const Partition& partition, const MountInfoEntry& entry) const;

    DiscoveryFileSystem fileSystem_;
};

} // namespace DeviceManagement
