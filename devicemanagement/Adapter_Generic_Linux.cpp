/*
 * Finds drives straight from the kernel's view of the machine in /dev, /sys and the mount table,
 * read through one file system object. A scan first probes the SCSI generic nodes and then the
 * NVMe namespaces; the probes run as parallel tasks, and their results and logs are put back in
 * listing order. If partitions are wanted, they are then attached to the drives found, and those
 * that carry the running system are marked. These steps build on each other: marking works on
 * attached partitions, and attaching works on the drives' device paths. The finished list is
 * handed to the adapter's own drives at the end.
 */
#include "devicemanagement/Adapter_Generic_Linux.h"

#include <limits>
#include <set>

#include "core/Logger.h"
#include "core/TaskPool.h"
#include "core/StringConversions.h"
#include "core/Status.h"
#include "devicemanagement/Adapter_NVMe_Linux.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/commands/NodeNames.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "Adapter_Generic_Linux";

// Both paths end in a slash because entry names are appended to them directly.
const std::string ScsiGenericClass = "/sys/class/scsi_generic/";
const std::string BlockClass = "/sys/class/block/";

std::string WithoutLineFeeds(const std::string& text)
{
    return ReplaceAll(text, "\n", "");
}

// Files in /sys end in a line feed, which has to go before a value is compared or shown. The
// parameter is a copy, so it can be cleaned in place.
std::string Cleaned(std::string text)
{
    text = WithoutLineFeeds(text);
    CleanText(text);
    return text;
}

using NodeNames::BaseName;

// Unlike the C library's tests, this one and the next do not depend on the locale and accept
// negative char values.
bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "sd" followed by letters: the kernel's SCSI disk names (sda ... sdz, sdaa, ...).
bool IsScsiDiskName(const std::string& name)
{
    // At least one letter must follow, so "sd" alone fails, and "sda1" fails at its digit.
    if (name.size() < 3 || name.compare(0, 2, "sd") != 0)
        return false;
    for (size_t i = 2; i < name.size(); ++i)
    {
        if (!IsAsciiLetter(name[i]))
            return false;
    }
    return true;
}

// A partition of that disk: the disk name followed by digits.
bool IsPartitionOf(const std::string& partition, const std::string& disk)
{
    // For disk "sda", the name "sda12" passes. "sda" itself fails on its length, and "sdaa1" fails
    // at the second "a", so a partition of disk sdaa is not taken for one of sda.
    if (partition.size() <= disk.size() || partition.compare(0, disk.size(), disk) != 0)
        return false;
    for (size_t i = disk.size(); i < partition.size(); ++i)
    {
        if (!IsAsciiDigit(partition[i]))
            return false;
    }
    return true;
}

// A path of one blank names no block device, so the search for the system partition passes over
// such an entry.
bool IsSinglePartitionPath(const Partition& partition)
{
    return partition.GetPath() == " ";
}

} // namespace

Adapter_Generic_Linux::Adapter_Generic_Linux() : Adapter_Generic_Linux(DiscoveryFileSystem())
{
}

Adapter_Generic_Linux::Adapter_Generic_Linux(const DiscoveryFileSystem& fileSystem) : fileSystem_(fileSystem)
{
    SetType("generic");
}

Adapter_Generic_Linux::~Adapter_Generic_Linux() = default;

Adapter_Generic_Linux* Adapter_Generic_Linux::Clone() const
{
    // The copy reads the same file system and gets clones of the drives and volumes, so the two
    // adapters share no device.
    auto* clone = new Adapter_Generic_Linux(fileSystem_);
    for (const Device* device : drives_)
        clone->drives_.push_back(device->Clone());
    for (const Device* device : volumes_)
        clone->volumes_.push_back(device->Clone());
    return clone;
}

std::string Adapter_Generic_Linux::GetIdentifier() const
{
    return "GENERIC";
}

int32_t Adapter_Generic_Linux::ResetAdapter()
{
    return Status::Success;
}

void Adapter_Generic_Linux::FindAdapters(std::vector<Adapter*>& adapters)
{
    // This adapter uses the default file system object. The list takes it over.
    adapters.push_back(new Adapter_Generic_Linux());
}

// The adapter and manager parameters are unnamed because this scan uses neither.
void Adapter_Generic_Linux::ScanDrives(const DeviceOptions& options, Adapter*, AdapterManager*)
{
    Logger::Log(kFile, __LINE__, "ScanDrives", LogDebug, "Scanning for drives");
    std::vector<Device*> found;
    FindPhysical(options, found);
    // Without this option the drives carry no partitions from this scan, and so no system mark
    // either.
    if (options.ScanPartitions)
    {
        FindLogicalDrives(found);
        FindOSPartition(found);
    }
    // Until here the drives are held only by the local list; this call passes them on to the
    // adapter.
    AddDrives(found, drives_, options);
}

// ---- Listings ----

std::vector<std::string> Adapter_Generic_Linux::ListScsiGenericNodes(const DiscoveryFileSystem& fileSystem)
{
    std::vector<std::string> nodes;
    for (const std::string& name : fileSystem.ListDirectory("/dev"))
    {
        // Digits alone must follow the prefix: "sg0" and "sg12" pass, "sg" and "sga" do not.
        if (name.size() > 2 && name.compare(0, 2, "sg") == 0 && IsDigits(name.substr(2)))
            nodes.push_back(name);
    }
    return nodes;
}

// Accepts a whole namespace such as /dev/nvme0n1 and refuses the controller /dev/nvme0 and the
// partition /dev/nvme0n1p1. Position 5 is the first character after "/dev/", so "nvme" fills
// positions 5 to 8 and the controller number starts at 9. The last "n" must therefore lie beyond
// 9: it is at 10 in /dev/nvme0n1, but at 5 in /dev/nvme0.
bool Adapter_Generic_Linux::IsNamespaceNode(const std::string& path)
{
    if (path.find("nvme") != 5)
        return false;
    const size_t lastN = path.rfind('n');
    if (lastN == std::string::npos || lastN <= 9)
        return false;
    return !ContainsNoCase(path, "p");
}

// Namespaces count from 1 and the result from 0, so /dev/nvme0n1 gives 0 and /dev/nvme0n10 gives
// 9. The result is -1 when the text after the last "n" is not a usable number, as in "1p1" or "0".
int32_t Adapter_Generic_Linux::NamespaceLun(const std::string& path)
{
    const size_t lastN = path.rfind('n');
    if (lastN == std::string::npos)
        return -1;
    const std::string digits = path.substr(lastN + 1);
    // Ten digits are enough for the largest 32-bit value and keep the number well inside 64 bits,
    // so the range check below works on an exact value.
    if (digits.empty() || digits.size() > 10 || !IsDigits(digits))
        return -1;
    const int64_t number = ToInteger(digits);
    if (number < 1 || number > std::numeric_limits<int32_t>::max())
        return -1;
    return static_cast<int32_t>(number - 1);
}

// ---- Physical drives ----

void Adapter_Generic_Linux::FindPhysical(const DeviceOptions& options, std::vector<Device*>& found)
{
    // This order fixes the order of the result: SCSI generic drives first, then NVMe namespaces.
    FindScsiGeneric(options, found);
    FindNamespaces(options, found);
}

void Adapter_Generic_Linux::FindScsiGeneric(const DeviceOptions& options, std::vector<Device*>& found)
{
    Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo, "Looking for physical drives");
    const std::vector<std::string> nodes = ListScsiGenericNodes(fileSystem_);
    // One slot per node lets each task write its result without a lock and keeps the listing
    // order, whichever probe finishes first. A slot left null means the node gave no drive.
    std::vector<Device*> drives(nodes.size(), nullptr);
    std::vector<std::vector<LogRecord>> logs;
    TaskPool::RunHoldingLogs(
        nodes.size(), [&](size_t i) { drives[i] = ProbeScsiGeneric(options, nodes[i]); }, logs);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // Each node's log lines are released together and in node order, so lines from parallel
        // probes do not mix.
        Logger::Release(logs[i]);
        if (drives[i] != nullptr)
            found.push_back(drives[i]);
    }
}

// Decides from what the kernel already knows whether the ATA test command is needed. Vendor "ATA"
// together with page 89h gives Known, and neither of them gives Skip. Everything else gives Send:
// USB, no page list, no vendor text, or just one of the two signs.
CommandPath::AtaTest Adapter_Generic_Linux::AtaTestFor(const std::string& classEntry,
                                                       const std::string& deviceLink) const
{
    // The ATA test is a NOP, which every ATA device aborts: behind libata that abort runs the
    // error handler (some 50 ms a drive), and a SCSI disk answers it with an error too. The kernel
    // has already asked the device: a translator to ATA reports the INQUIRY vendor "ATA" and the
    // ATA Information page (89h), which holds the drive's IDENTIFY data. Where the kernel read the
    // page list (vpd_pg0) the answer is known either way; a USB bridge may pass ATA through
    // without saying so, and older kernels expose no page list, so those are tested.
    if (ContainsNoCase(deviceLink, "usb"))
        return CommandPath::AtaTest::Send;
    const std::string device = classEntry + "/device/";
    if (!fileSystem_.EntryExists(device + "vpd_pg0"))
        return CommandPath::AtaTest::Send;
    const bool ataPage = fileSystem_.EntryExists(device + "vpd_pg89");
    const std::string vendor = Cleaned(fileSystem_.ReadFileText(device + "vendor"));
    // An empty vendor proves nothing. Without this test it would count as "not ATA" and could lead
    // to Skip.
    if (vendor.empty())
        return CommandPath::AtaTest::Send;
    const bool ataVendor = vendor == "ATA";
    if (ataVendor && ataPage)
        return CommandPath::AtaTest::Known;
    if (!ataVendor && !ataPage)
        return CommandPath::AtaTest::Skip;
    // Only one of the two signs is present, so the device itself has to be asked.
    return CommandPath::AtaTest::Send;
}

// Returns a new drive that the caller owns, or null if the node is not to be listed. The checks on
// type, USB and device node come before the drive is created, so those early returns have nothing
// to free. It runs inside parallel tasks, so it must not change the adapter's own state.
Device* Adapter_Generic_Linux::ProbeScsiGeneric(const DeviceOptions& options, const std::string& node)
{
    const std::string classEntry = ScsiGenericClass + node;
    const std::string type = WithoutLineFeeds(fileSystem_.ReadFileText(classEntry + "/device/type"));
    Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo, "Checking device: " + node);
    // Type 0 is the SCSI code for a direct-access block device. The comparison is on text, so
    // other codes, such as 5 for an optical drive, and an empty text are refused.
    if (type != "0")
    {
        Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo, "Device is not a disk drive: " + type);
        return nullptr;
    }
    Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo, "Device is a disk drive");

    // The class entry links to the device's place in the device tree; a disk on USB has a
    // USB controller on that way.
    std::string target;
    // A failed link read has two meanings: if the entry is gone as well, the node is given up; if
    // it exists without being a link, the node name stands in for the target.
    if (!fileSystem_.ReadLink(classEntry, target))
    {
        if (!fileSystem_.EntryExists(classEntry))
        {
            Logger::Log(kFile, __LINE__, "FindPhysical", LogError, "Failed to check for USB status");
            return nullptr;
        }
        target = node; // a plain folder (no link): nothing says USB
    }
    // The link target contains the names of the parent devices, so searching it for "usb" also
    // finds a disk behind a USB hub or bridge.
    if (ContainsNoCase(target, "usb") && !options.ScanUsbDrives)
    {
        Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo,
                    "Not adding. Device is a USB drive and USB scanning is not enabled");
        return nullptr;
    }
    Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo, "Device is either not USB or USB scanning is enabled");

    const std::string model = Cleaned(fileSystem_.ReadFileText(classEntry + "/device/model"));
    const std::string firmware = Cleaned(fileSystem_.ReadFileText(classEntry + "/device/rev"));
    Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo, "Model: " + model);
    Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo, "Firmware: " + firmware);

    const std::string path = "/dev/" + node;
    // The kernel's class entry and the node in /dev are separate things, and commands need the
    // node.
    if (!fileSystem_.Exists(path))
    {
        Logger::Log(kFile, __LINE__, "FindPhysical", LogDebug, "Failed to find " + path);
        return nullptr;
    }
    Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo, "Found " + path);
    Logger::Log(kFile, __LINE__, "FindPhysical", LogDebug, "Creating Drive object");

    // The path, firmware and model are in place before the command path is initialized below.
    auto* drive = new Drive(options);
    drive->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, path));
    drive->GetAttributes()->Add(new Attribute(DevAttr::Firmware, firmware));
    drive->GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, model));
    // A drive that answers no protocol keeps its plain path; identification and the scan's
    // protocol check see what it could set up.
    drive->InitializePath(AtaTestFor(classEntry, target));
    drive->SetParent(this);
    return drive;
}

void Adapter_Generic_Linux::FindNamespaces(const DeviceOptions& options, std::vector<Device*>& found)
{
    Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo, "Scanning NVME Drives");
    // The listing is broader than needed; ProbeNamespace sorts out controllers and partitions by
    // name. Slots and logs work as they do for the SCSI generic nodes.
    const std::vector<std::string> paths = fileSystem_.ListDeviceNodes("n");
    std::vector<Device*> drives(paths.size(), nullptr);
    std::vector<std::vector<LogRecord>> logs;
    TaskPool::RunHoldingLogs(
        paths.size(), [&](size_t i) { drives[i] = ProbeNamespace(options, paths[i]); }, logs);
    for (size_t i = 0; i < paths.size(); ++i)
    {
        Logger::Release(logs[i]);
        if (drives[i] != nullptr)
            found.push_back(drives[i]);
    }
}

Device* Adapter_Generic_Linux::ProbeNamespace(const DeviceOptions& options, const std::string& path)
{
    // The name is tested first, so only real namespace nodes are opened. A namespace that cannot
    // be opened for reading is left out without a log line.
    if (!IsNamespaceNode(path) || !fileSystem_.CanOpenForReading(path))
        return nullptr;

    Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo, "Looking at nvme drive path " + path);
    auto* drive = new Drive(options);
    drive->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, path));
    // Placeholders until NVMe identification writes the controller's texts.
    drive->GetAttributes()->Add(new Attribute(DevAttr::Firmware, true));
    drive->GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, true));
    drive->SetParent(this);

    // Current kernels translate no SCSI for NVMe: the namespace answers on its own NVMe
    // node. Very old kernels with the translation still get their SCSI path.
    const bool ready = Adapter_NVMe_Linux::AttachNamespacePath(*drive) || drive->Initialize();
    // Initialize was tried only if the NVMe path could not be attached, so getting here means both
    // have failed. Nothing else holds the drive yet, so it is deleted here.
    if (!ready)
    {
        Logger::Log(kFile, __LINE__, "FindPhysical", LogError, "Drive didnt detect a drive path " + path);
        delete drive;
        return nullptr;
    }

    // A negative value means the name gave no usable number; the drive is then kept without a Lun
    // attribute.
    const int32_t lun = NamespaceLun(path);
    if (lun >= 0)
        drive->GetAttributes()->Add(new Attribute(DevAttr::Lun, lun));
    Logger::Log(kFile, __LINE__, "FindPhysical", LogDebug,
                "Drive " + drive->GetStringAttribute(DevAttr::DevicePath) + " has command set " +
                    drive->GetCommandPathType());
    return drive;
}

// ---- Partitions ----

void Adapter_Generic_Linux::FindLogicalDrives(std::vector<Device*>& found)
{
    Logger::Log(kFile, __LINE__, "FindLogicalDrives", LogInfo, "Looking for logical drives");
    for (Device* device : found)
    {
        if (device == nullptr || device->GetDeviceKind() != DeviceKind::Drive)
            continue;
        const std::string path = device->GetStringAttribute(DevAttr::DevicePath);
        // The path decides how partitions are found: NVMe partitions can be told from their names
        // alone, while an sg node says nothing about its disk name and has to be traced through
        // /sys.
        if (ContainsNoCase(path, "nvme"))
            AddNVMePartitions(*device, path);
        else
            AddScsiPartitions(*device, path);
    }
}

void Adapter_Generic_Linux::AddNVMePartitions(Device& drive, const std::string& path)
{
    Logger::Log(kFile, __LINE__, "FindLogicalDrives", LogInfo, "Checking " + path + " for partitions");
    // /dev/nvme0n1 has /dev/nvme0n1p1, ...; /dev/nvme0n10p1 belongs to another namespace.
    for (const std::string& partitionPath : fileSystem_.ListDeviceNodes(BaseName(path) + "p"))
    {
        Logger::Log(kFile, __LINE__, "FindLogicalDrives", LogInfo, "Found a partition: " + partitionPath);
        Logger::Log(kFile, __LINE__, "FindLogicalDrives", LogDebug, "Adding new Partition object for the partition");
        drive.AddPartition(fileSystem_.CreatePartition(partitionPath));
    }
}

// Finds the partitions of an sg node by comparing link targets. If sg0 links to
// ".../0:0:0:0/scsi_generic/sg0", the device folder is ".../0:0:0:0/" and the block prefix
// ".../0:0:0:0/block/". The entry sda1 links to ".../0:0:0:0/block/sda/sda1", which leaves
// "sda/sda1" after the prefix: disk sda, partition sda1.
void Adapter_Generic_Linux::AddScsiPartitions(Device& drive, const std::string& path)
{
    const std::string node = BaseName(path);
    Logger::Log(kFile, __LINE__, "FindLogicalDrives", LogInfo, "Checking " + node + " for partitions");
    if (node.empty())
        return;

    // The class entry links to ".../<device>/scsi_generic/<node>"; the disk's block devices
    // link to ".../<device>/block/<disk>/<partition>" from the block class, at the same depth.
    std::string target;
    const std::string suffix = "scsi_generic/" + node;
    // The length test comes first because the subtractions after it would wrap around on a shorter
    // target. The last test requires a slash before the suffix, so "scsi_generic" must be a
    // complete folder name.
    if (!fileSystem_.ReadLink(ScsiGenericClass + node, target) || target.size() <= suffix.size() ||
        target.compare(target.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        target[target.size() - suffix.size() - 1] != '/')
        return;
    // The trailing slash stays on the folder, so the block prefix can be appended and matches
    // complete folder names only.
    const std::string deviceFolder = target.substr(0, target.size() - suffix.size());
    Logger::Log(kFile, __LINE__, "FindLogicalDrives", LogDebug, deviceFolder);

    const std::string blockPrefix = deviceFolder + "block/";
    std::vector<std::string> partitions;
    for (const std::string& name : fileSystem_.ListDirectory(BlockClass))
    {
        std::string link;
        if (!fileSystem_.ReadLink(BlockClass + name, link) || link.compare(0, blockPrefix.size(), blockPrefix) != 0)
            continue;
        const std::string rest = link.substr(blockPrefix.size());
        const size_t slash = rest.find('/');
        // The whole disk has only its own name after the prefix, for example "sda", so it is
        // skipped here.
        if (slash == std::string::npos)
            continue;
        const std::string disk = rest.substr(0, slash);
        const std::string partition = rest.substr(slash + 1);
        // The remainder must equal the entry's own name, which refuses links that go deeper than
        // disk and partition.
        if (partition == name && IsScsiDiskName(disk) && IsPartitionOf(partition, disk))
            partitions.push_back(partition);
    }

    Logger::Log(kFile, __LINE__, "FindLogicalDrives", LogInfo,
                "Partitions found: " + ToDecimalString(partitions.size()));
    for (const std::string& partition : partitions)
    {
        const std::string partitionPath = "/dev/" + partition;
        Logger::Log(kFile, __LINE__, "FindLogicalDrives", LogInfo, "Found a partition: " + partitionPath);
        Logger::Log(kFile, __LINE__, "FindLogicalDrives", LogDebug, "Adding new Partition object for the partition");
        drive.AddPartition(fileSystem_.CreatePartition(partitionPath));
    }
}

// ---- The operating system's partitions ----

std::string Adapter_Generic_Linux::BlockNameOfMount(const MountInfoEntry& entry) const
{
    // The device number is tried first because it identifies the block device even if the mount
    // source is an alias. The "dev" file of each block entry holds the number as text, such as
    // "253:0".
    if (!entry.majorMinor.empty())
    {
        for (const std::string& name : fileSystem_.ListDirectory(BlockClass))
        {
            if (Cleaned(fileSystem_.ReadFileText(BlockClass + name + "/dev")) == entry.majorMinor)
                return name;
        }
    }
    // /dev/mapper/<name> and /dev/<vg>/<lv> are links to the kernel's node (../dm-0).
    if (entry.source.compare(0, 5, "/dev/") == 0)
    {
        std::string target;
        // For a link to "../dm-0" the name becomes "dm-0"; a source that is no link gives its own
        // last part. The name counts only if the block class has it.
        const std::string name = BaseName(fileSystem_.ReadLink(entry.source, target) ? target : entry.source);
        if (!name.empty() && fileSystem_.EntryExists(BlockClass + name))
            return name;
    }
    // Empty means that no block device was found, for example for a network file system. The
    // caller then has nothing to follow.
    return "";
}

// The path is compared first, since that needs no file access. The device number then catches a
// partition that was mounted under another name.
bool Adapter_Generic_Linux::PartitionIsMountSource(const Partition& partition, const MountInfoEntry& entry) const
{
    if (!entry.source.empty() && partition.IsPath(entry.source))
        return true;
    if (entry.majorMinor.empty())
        return false;
    const std::string number = Cleaned(fileSystem_.ReadFileText(BlockClass + BaseName(partition.GetPath()) + "/dev"));
    return !number.empty() && number == entry.majorMinor;
}

// Marks system partitions in two passes. The first follows a mapped or RAID root down to the
// partitions it is built on; the second matches partitions that are themselves mounted on / or
// /boot. A partition may be marked by both.
void Adapter_Generic_Linux::FindOSPartition(std::vector<Device*>& found)
{
    Logger::Log(kFile, __LINE__, "FindOSPartition", LogDebug, "Looking for the operating system partition");
    const std::vector<MountInfoEntry> table = fileSystem_.ReadMountTable();
    auto mountedOn = [&table](const std::string& folder, MountInfoEntry& entry) {
        int count = 0;
        for (const MountInfoEntry& candidate : table)
        {
            if (candidate.mountPoint == folder)
            {
                // The entry is overwritten on each match, even if the result turns out to be
                // false, so callers may use it only after true.
                entry = candidate;
                ++count;
            }
        }
        // Two file systems on one folder (an over-mount, a bind mount) leave it unclear which
        // device holds the system.
        return count == 1;
    };

    MountInfoEntry root;
    // No root mount, or more than one, ends the search here, so /boot is not looked at either.
    if (!mountedOn("/", root))
        return;
    Logger::Log(kFile, __LINE__, "FindOSPartition", LogInfo, "Found root: " + root.source);

    // A root directly on a SCSI disk partition needs no tracing, because the last pass matches it
    // by path or number.
    if (ContainsNoCase(root.source, "/dev/sd"))
    {
        Logger::Log(kFile, __LINE__, "FindOSPartition", LogInfo, "Root contains /dev/sd*");
    }
    else
    {
        Logger::Log(kFile, __LINE__, "FindOSPartition", LogInfo,
                    "Root was not /dev/sd*. Checking partitions for a connection to root.");
        // A root on a mapped device (LVM, dm-crypt) or a software RAID lies on the partitions
        // listed under its slaves, at any depth.
        const std::string rootName = BlockNameOfMount(root);
        // The set holds the devices found below root, and the vector those whose slaves are still
        // to be listed. If dm-0 lies on md0, and md0 on sda2 and sdb2, the set ends up as md0,
        // sda2 and sdb2. Root's own device is not put in at the start.
        std::set<std::string> underlying;
        std::vector<std::string> pending;
        if (!rootName.empty())
            pending.push_back(rootName);
        // The limit is tested once per device taken, not per slave, so one long listing can go
        // past it.
        while (!pending.empty() && underlying.size() < 256)
        {
            const std::string name = pending.back();
            pending.pop_back();
            for (const std::string& slave : fileSystem_.ListDirectory(BlockClass + name + "/slaves"))
            {
                // Only a name seen for the first time is queued, so a device reached by two ways
                // is listed once and the walk ends.
                if (underlying.insert(slave).second)
                    pending.push_back(slave);
            }
        }
        for (Device* device : found)
        {
            if (device == nullptr || device->GetDeviceKind() != DeviceKind::Drive)
                continue;
            for (Partition* partition : device->GetPartitions())
            {
                if (IsSinglePartitionPath(*partition) || !underlying.count(BaseName(partition->GetPath())))
                    continue;
                Logger::Log(kFile, __LINE__, "FindOSPartition", LogInfo,
                            "Found a VG (" + rootName + ") related to " + partition->GetPath());
                Logger::Log(kFile, __LINE__, "FindOSPartition", LogInfo,
                            "VG matches the root device. Marking Drive as OS");
                // The loop goes on after a match, because a volume group or array can use several
                // partitions, even on one drive.
                partition->SetOSPartition(true);
            }
        }
    }

    MountInfoEntry boot;
    // Having no /boot mount of its own is normal: the entry then goes unused and root alone
    // decides.
    const bool haveBoot = mountedOn("/boot", boot);
    if (haveBoot)
        Logger::Log(kFile, __LINE__, "FindOSPartition", LogInfo, "Found the /boot device: " + boot.source);

    for (Device* device : found)
    {
        if (device == nullptr || device->GetDeviceKind() != DeviceKind::Drive)
            continue;
        for (Partition* partition : device->GetPartitions())
        {
            if (IsSinglePartitionPath(*partition))
                continue;
            if (PartitionIsMountSource(*partition, root) || (haveBoot && PartitionIsMountSource(*partition, boot)))
            {
                Logger::Log(kFile, __LINE__, "FindOSPartition", LogInfo,
                            "/boot or / matched to " + partition->GetPath() + ". Marking as OS");
                partition->SetOSPartition(true);
                // This leaves only the current drive's partitions. The other drives are still
                // checked, so /boot on one drive and / on another are both marked.
                break;
            }
        }
    }
}

} // namespace DeviceManagement
