/*
 * Builds a scratch directory tree that looks like a Linux machine's /dev, /sys and /proc, and
 * supplies ready-made responders for its devices. The Add methods go through the raw file, folder
 * and link helpers, which place machine paths under the root with HostPath. Where a fake kernel is
 * given, they also register responders under the matching /dev path. Block devices get their
 * numbers as they are added, so add a device before asking DeviceNumber for the value a mount line
 * needs.
 */
#include "tests/support/FakeSysfs.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/FakeSatDevice.h"

namespace QuillonTest
{

// ---- InertMountOperations ----

bool InertMountOperations::MountReadOnly(const std::string& device, const std::string&)
{
    // The attempt is recorded even though it is reported as failed, so a test can check which
    // devices were tried.
    mounted.push_back(device);
    return false;
}

bool InertMountOperations::Unmount(const std::string&)
{
    return false;
}

bool InertMountOperations::MakeDirectory(const std::string&)
{
    return false;
}

bool InertMountOperations::RemoveDirectory(const std::string&)
{
    return false;
}

bool InertMountOperations::IsDirectory(const std::string&)
{
    return false;
}

bool InertMountOperations::Exists(const std::string&)
{
    return false;
}

// ---- FakeSysfs ----

namespace
{

// Longer names are not cut. "Model" gets 11 blanks before the line feed.
std::string PadModel(const std::string& model)
{
    // sysfs shows the INQUIRY field: 16 characters, blank-padded, then a line feed.
    std::string padded = model;
    if (padded.size() < 16)
        padded.append(16 - padded.size(), ' ');
    return padded + "\n";
}

// Takes the part before the first colon: "2:0:0:0" gives 2. Text that stoi can't convert gives 0
// instead of an exception.
int HostNumber(const std::string& hctl)
{
    const size_t colon = hctl.find(':');
    try
    {
        return std::stoi(hctl.substr(0, colon));
    }
    catch (...)
    {
        return 0;
    }
}

} // namespace

// root_ is read from scratch_, so scratch_ must stay declared before it in the class. The class
// folders and an empty mount table exist from the start, even if no device is added.
FakeSysfs::FakeSysfs(FakeKernel* kernel) : kernel_(kernel), root_(scratch_.Path())
{
    MakeFolder("/dev");
    MakeFolder("/sys/class/scsi_generic");
    MakeFolder("/sys/class/block");
    MakeFolder("/sys/class/nvme");
    WriteFile("/proc/self/mountinfo", "");
}

// "dev" and "/dev" give the same result, since a missing leading slash is supplied.
std::string FakeSysfs::HostPath(const std::string& path) const
{
    return root_ + (path.empty() || path.front() != '/' ? "/" : "") + path;
}

// Parent folders are created first because ofstream won't make them. Existing contents are
// replaced, not appended to, which AddMount relies on.
void FakeSysfs::WriteFile(const std::string& path, const std::string& contents)
{
    const std::filesystem::path host(HostPath(path));
    std::error_code ignored;
    std::filesystem::create_directories(host.parent_path(), ignored);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << contents;
}

void FakeSysfs::MakeFolder(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::create_directories(HostPath(path), ignored);
}

// The target is stored as given and doesn't pass through HostPath. Keep it relative: an absolute
// target would lead out of the scratch tree into the real machine.
void FakeSysfs::MakeLink(const std::string& path, const std::string& target)
{
    const std::filesystem::path host(HostPath(path));
    std::error_code ignored;
    std::filesystem::create_directories(host.parent_path(), ignored);
    // create_symlink fails if the name exists, so an earlier link is removed to let the new one
    // replace it.
    std::filesystem::remove(host, ignored);
    std::filesystem::create_symlink(target, host, ignored);
}

// Touches the tree only: numbers already given out and the collected mount lines stay, so
// DeviceNumber still answers for a removed device.
void FakeSysfs::Remove(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(path), ignored);
}

// NVMe names draw from one counter and all others from a second, in the order they are added: sda
// gets 8:0, its first partition 8:1, and the first NVMe disk 259:0.
std::string FakeSysfs::NextNumber(const std::string& name, bool)
{
    std::string number;
    if (name.compare(0, 4, "nvme") == 0)
        number = "259:" + std::to_string(nextNvmeMinor_++);
    else
        number = "8:" + std::to_string(nextMinor_++);
    numbers_.emplace_back(name, number);
    return number;
}

// The first match wins, so a name added twice keeps reporting its first number.
std::string FakeSysfs::DeviceNumber(const std::string& name) const
{
    for (const auto& [device, number] : numbers_)
    {
        if (device == name)
            return number;
    }
    return "";
}

// The "partition" file is what tells a partition from a whole disk. Sysfs counts size in 512-byte
// sectors, so 2000 means 1,024,000 bytes.
void FakeSysfs::WriteBlockDevice(const std::string& folder, const std::string& name, bool partition)
{
    WriteFile(folder + "/dev", NextNumber(name, partition) + "\n");
    if (partition)
        WriteFile(folder + "/partition", "1\n");
    else
        WriteFile(folder + "/size", "2000\n");
}

// Writes the real folder under /sys/devices first, then the class links that point into it. For
// "2:0:0:0" on SATA the path ends in ata3/host2/target2:0:0/2:0:0:0, as ata numbers start at 1 and
// hosts at 0.
void FakeSysfs::AddScsiDevice(const ScsiDevice& d)
{
    const int host = HostNumber(d.hctl);
    const std::string hostPart = "host" + std::to_string(host) + "/target" + std::to_string(host) + ":0:0/" + d.hctl;
    const std::string relative = d.usb ? "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/" + hostPart
                                       : "devices/pci0000:00/0000:00:17.0/ata" + std::to_string(host + 1) + "/" +
                                             hostPart;
    const std::string device = "/sys/" + relative;
    WriteFile(device + "/type", d.type + "\n");
    WriteFile(device + "/model", PadModel(d.model));
    WriteFile(device + "/rev", d.rev + "\n");
    // The size test guards the subtraction: with a vendor longer than 8 characters the unsigned
    // result would wrap to a huge count.
    if (!d.vendor.empty())
        WriteFile(device + "/vendor", d.vendor + std::string(d.vendor.size() < 8 ? 8 - d.vendor.size() : 0, ' ') + "\n");
    for (const std::string& page : d.vpdPages)
        WriteFile(device + "/vpd_pg" + page, std::string(4, '\0'));
    MakeFolder(device + "/scsi_generic/" + d.sg);
    // Seen from the sg folder, three steps up is the target folder, so the link leads back to the
    // SCSI device itself.
    MakeLink(device + "/scsi_generic/" + d.sg + "/device", "../../../" + d.hctl);
    MakeLink("/sys/class/scsi_generic/" + d.sg, "../../" + relative + "/scsi_generic/" + d.sg);
    // The /dev file and the responder are independent, so a device can have a node that nobody
    // answers, or a responder without a file.
    if (d.node)
        AddDeviceNode(d.sg);
    if (kernel_ != nullptr && d.responder)
        kernel_->AddScsiNode("/dev/" + d.sg, d.responder);

    if (d.disk.empty())
        return;
    // The disk is written before its partitions so that it takes the lower minor number.
    WriteBlockDevice(device + "/block/" + d.disk, d.disk, false);
    MakeLink("/sys/class/block/" + d.disk, "../../" + relative + "/block/" + d.disk);
    AddDeviceNode(d.disk);
    for (const std::string& partition : d.partitions)
    {
        WriteBlockDevice(device + "/block/" + d.disk + "/" + partition, partition, true);
        MakeLink("/sys/class/block/" + partition, "../../" + relative + "/block/" + d.disk + "/" + partition);
        AddDeviceNode(partition);
    }
}

void FakeSysfs::AddNvmeController(const NvmeController& c)
{
    // The PCI function and the 240:x minor both come from the counter of NVMe block devices
    // numbered so far, taken modulo 8 for the function. After a controller with one namespace and
    // one partition, the next gets function 2 and 240:2.
    const std::string relative =
        "devices/pci0000:00/0000:00:1d.0/0000:3d:00." + std::to_string(nextNvmeMinor_ % 8) + "/nvme/" + c.name;
    const std::string controller = "/sys/" + relative;
    WriteFile(controller + "/dev", "240:" + std::to_string(nextNvmeMinor_) + "\n");
    WriteFile(controller + "/model", "NVMe Controller\n");
    MakeLink("/sys/class/nvme/" + c.name, "../../" + relative);
    AddDeviceNode(c.name);
    if (kernel_ != nullptr && c.responder)
        kernel_->AddNvmeController("/dev/" + c.name, c.responder);

    for (const NvmeNamespace& n : c.namespaces)
    {
        const std::string folder = controller + "/" + n.disk;
        WriteBlockDevice(folder, n.disk, false);
        WriteFile(folder + "/nsid", std::to_string(n.nsid) + "\n");
        MakeLink("/sys/class/block/" + n.disk, "../../" + relative + "/" + n.disk);
        if (n.node)
            AddDeviceNode(n.disk);
        for (const std::string& partition : n.partitions)
        {
            WriteBlockDevice(folder + "/" + partition, partition, true);
            MakeLink("/sys/class/block/" + partition, "../../" + relative + "/" + n.disk + "/" + partition);
            AddDeviceNode(partition);
        }
        // A namespace without a node still appears in sysfs but isn't registered with the kernel.
        // The controller was registered above, before the namespaces that refer to it.
        if (kernel_ != nullptr && n.node)
        {
            kernel_->AddNvmeNamespace("/dev/" + n.disk, "/dev/" + c.name, n.nsid);
            kernel_->AddNvmeNamespaceSysfs(c.name, n.disk, n.disk, n.nsid, n.partitions);
        }
    }
}

void FakeSysfs::AddDeviceNode(const std::string& name)
{
    WriteFile("/dev/" + name, "");
}

// The caller picks the number. It is recorded for DeviceNumber and leaves both counters untouched.
void FakeSysfs::AddMappedDevice(const std::string& name, const std::string& majorMinor,
                                const std::vector<std::string>& slaves, const std::string& mapperName)
{
    const std::string folder = "/sys/devices/virtual/block/" + name;
    WriteFile(folder + "/dev", majorMinor + "\n");
    numbers_.emplace_back(name, majorMinor);
    MakeFolder(folder + "/slaves");
    // Five steps up from the slaves folder is /sys. The link goes through the slave's class entry,
    // so it resolves only once that device has been added, before or after this call.
    for (const std::string& slave : slaves)
        MakeLink(folder + "/slaves/" + slave, "../../../../../class/block/" + slave);
    MakeLink("/sys/class/block/" + name, "../../devices/virtual/block/" + name);
    AddDeviceNode(name);
    if (!mapperName.empty())
        MakeLink("/dev/mapper/" + mapperName, "../" + name);
}

// The first call with "8:1", "/dev/sda1" and "/mnt" gives "20 1 8:1 / /mnt rw,relatime shared:1 -
// ext4 /dev/sda1 rw". Text goes in unescaped, so a blank in a mount point must be passed as \040,
// as the kernel writes it.
void FakeSysfs::AddMount(const std::string& majorMinor, const std::string& source, const std::string& mountPoint,
                         const std::string& fileSystem)
{
    const int id = mountId_++;
    mountInfo_ += std::to_string(id) + " 1 " + majorMinor + " / " + mountPoint + " rw,relatime shared:1 - " +
                  fileSystem + " " + source + " rw\n";
    // The file is rewritten from all lines collected so far, which discards anything written to it
    // directly.
    WriteFile("/proc/self/mountinfo", mountInfo_);
}

// ---- Responders ----

ScsiResponder FakeSysfs::SataDisk()
{
    // The temporary device may go away at once because Responder captures a copy. Valid
    // pass-through commands come back aborted, while REQUEST SENSE still succeeds.
    return FakeSatDevice(FakeSatDevice::Kernel::Sat,
                         [](const FakeSatDevice::AtaCommand&) { return FakeSatDevice::Aborted(); })
        .Responder();
}

ScsiResponder FakeSysfs::ScsiDisk()
{
    return [](const ScsiRequest& request) {
        const uint8_t opcode = request.cdb.empty() ? 0 : request.cdb[0];
        // ATA PASS-THROUGH(16) and (12) are unknown to a SAS disk.
        if (opcode == 0x85 || opcode == 0xA1)
            return ScsiReply::Fixed(0x05, 0x20, 0x00);
        // Every other command succeeds with zeros, at most 96 bytes: a 36-byte request gets 36, a
        // 512-byte one 96. In INQUIRY data a zero first byte means a disk.
        return ScsiReply::Good(std::vector<uint8_t>(std::min<uint32_t>(request.transferLength, 96), 0));
    };
}

NvmeResponder FakeSysfs::NvmeControllerAnswering(const std::vector<uint32_t>& activeNamespaces)
{
    return [activeNamespaces](const NvmeRequest& request) {
        NvmeReply reply;
        if (request.command.opcode == 0x06)
        {
            // Identify returns a full 4096-byte page, left zero unless the low byte of cdw10 (CNS)
            // asks for the active namespace list. Other opcodes get a default reply.
            reply.dataIn.assign(4096, 0);
            if ((request.command.cdw10 & 0xFF) == 0x02)
            {
                // The page holds 1024 four-byte IDs, and any beyond that are dropped. Unused
                // entries stay zero, which marks the end of the list.
                for (size_t i = 0; i < activeNamespaces.size() && i < 1024; ++i)
                {
                    const uint32_t nsid = activeNamespaces[i];
                    // IDs are stored low byte first on any host: 0102h becomes 02 01 00 00.
                    for (int b = 0; b < 4; ++b)
                        reply.dataIn[4 * i + b] = static_cast<uint8_t>(nsid >> (8 * b));
                }
            }
        }
        return reply;
    };
}

NvmeResponder FakeSysfs::NvmeControllerFailing()
{
    return [](const NvmeRequest&) {
        NvmeReply reply;
        // The opcode isn't looked at, so even Identify fails. Bit 14 (4000h) is DNR and the low
        // byte 02h is the status code.
        reply.status = 0x4002; // Invalid Field in Command, DNR
        return reply;
    };
}

} // namespace QuillonTest
