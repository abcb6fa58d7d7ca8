#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/MountOperations.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/TempDirectory.h"

namespace QuillonTest
{

// Mount calls that never touch the machine: nothing mounts, no folder is made. Partitions
// created with it find no file system.
class InertMountOperations : public MountOperations
{
public:
    bool MountReadOnly(const std::string& device, const std::string& folder) override;
    bool Unmount(const std::string& folder) override;
    bool MakeDirectory(const std::string& folder) override;
    bool RemoveDirectory(const std::string& folder) override;
    bool IsDirectory(const std::string& folder) override;
    bool Exists(const std::string& path) override;

    std::vector<std::string> mounted; // devices asked to be mounted
};

// A /dev, /sys and /proc tree in a scratch folder, laid out as Linux lays it out, for discovery
// to read under a root folder: device nodes in /dev (plain files), the SCSI devices under
// /sys/devices with their /sys/class/scsi_generic and /sys/class/block links, NVMe controllers
// with their namespaces and /sys/class/nvme, and /proc/self/mountinfo.
//
// With a fake kernel, every node that answers commands is also registered there under the same
// /dev path, so the command paths that discovery opens talk to it. The folder and everything in
// it is removed with the object.
class FakeSysfs
{
public:
    explicit FakeSysfs(FakeKernel* kernel = nullptr);
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    const std::string& Root() const { return root_; }
    // The scratch-folder path of a machine path.
    std::string HostPath(const std::string& path) const;

    struct ScsiDevice
    {
        std::string sg;                      // "sg0"
        std::string hctl = "0:0:0:0";
        std::string type = "0";              // SCSI peripheral type, as the type file holds it
        std::string model = "Model";         // written padded to 16 characters, as sysfs does
        std::string rev = "1.0";
        std::string disk;                    // "sda"; empty for a device without a block disk
        std::vector<std::string> partitions; // "sda1", ...
        bool usb = false;                    // behind a USB controller in the device tree
        bool node = true;                    // /dev/<sg> exists
        ScsiResponder responder;             // registered on /dev/<sg> when set
        std::string vendor;                  // the "vendor" file, padded to 8; none when empty
        std::vector<std::string> vpdPages;   // "0", "80", "89", ...: vpd_pgNN files the kernel shows
    };
    void AddScsiDevice(const ScsiDevice& device);

    struct NvmeNamespace
    {
        std::string disk;                    // "nvme0n1"
        uint32_t nsid = 1;
        std::vector<std::string> partitions; // "nvme0n1p1", ...
        bool node = true;                    // /dev/<disk> exists
    };
    struct NvmeController
    {
        std::string name;                    // "nvme0"
        NvmeResponder responder;             // registered on /dev/<name> when set
        std::vector<NvmeNamespace> namespaces;
    };
    void AddNvmeController(const NvmeController& controller);

    // A /dev entry that is a plain file (such as "nvme-fabrics", "null", "sg0" without sysfs).
    void AddDeviceNode(const std::string& name);
    // A block device of its own (dm-0, md0) with the devices it is built on.
    void AddMappedDevice(const std::string& name, const std::string& majorMinor,
                         const std::vector<std::string>& slaves, const std::string& mapperName = "");
    // One line of /proc/self/mountinfo.
    void AddMount(const std::string& majorMinor, const std::string& source, const std::string& mountPoint,
                  const std::string& fileSystem = "ext4");

    // Raw entries under the root.
    void WriteFile(const std::string& path, const std::string& contents);
    void MakeFolder(const std::string& path);
    void MakeLink(const std::string& path, const std::string& target);
    void Remove(const std::string& path);

    // The major:minor number given to a block device or partition ("" when unknown).
    std::string DeviceNumber(const std::string& name) const;

    // Common responders: a disk behind the SATA translation that aborts what it does not know,
    // a SCSI disk that refuses ATA PASS-THROUGH, and an NVMe controller that answers Identify
    // (the active namespace list holds `activeNamespaces`).
    static ScsiResponder SataDisk();
    static ScsiResponder ScsiDisk();
    static NvmeResponder NvmeControllerAnswering(const std::vector<uint32_t>& activeNamespaces);
    // A node that fails every command (a node that exists but is not a controller).
    static NvmeResponder NvmeControllerFailing();

private:
    void WriteBlockDevice(const std::string& folder, const std::string& name, bool partition);
    std::string NextNumber(const std::string& name, bool partition);

    FakeKernel* kernel_;
    TempDirectory scratch_;
    std::string root_;
    std::vector<std::pair<std::string, std::string>> numbers_;
    std::string mountInfo_;
    int mountId_ = 20;
    int nextMinor_ = 0;
    int nextNvmeMinor_ = 0;
};

} // namespace QuillonTest
