/*
 * Answers the command paths' system calls from memory, keeping two separate worlds: device nodes
 * keyed by their exact path, and a tree of files, folders and links standing for sysfs and proc.
 * Setup calls fill both; an open then turns a path into a descriptor, and an ioctl goes from
 * descriptor to path to node to the responder installed there, whose reply becomes a return value,
 * errno and output fields. Exclusive opens are settled by comparing text keys built from device
 * numbers. The calls of the OsInterface take one recursive lock, but the Add methods take none, so
 * setup has to be finished before other threads call in.
 */
#include "tests/support/FakeKernel.h"

#include <thread>

#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "devicemanagement/commands/CommandPath_NVME.h"

namespace QuillonTest
{

// The paths carry their own request numbers and block layouts; the kernel's headers check them.
using DeviceManagement::CommandPath_NVME;
static_assert(CommandPath_NVME::IoctlId == NVME_IOCTL_ID);
static_assert(CommandPath_NVME::IoctlAdminCmd == NVME_IOCTL_ADMIN_CMD);
static_assert(CommandPath_NVME::IoctlSubmitIo == NVME_IOCTL_SUBMIT_IO);
static_assert(CommandPath_NVME::IoctlIoCmd == NVME_IOCTL_IO_CMD);
static_assert(CommandPath_NVME::IoctlAdmin64Cmd == NVME_IOCTL_ADMIN64_CMD);
static_assert(CommandPath_NVME::IoctlIo64Cmd == NVME_IOCTL_IO64_CMD);
// Passthrough copies raw bytes from the kernel's structure into NvmeAdminCmd, so field positions
// must agree, not just the sizes; the two offsets below pin the middle and the end of the copied
// part.
static_assert(sizeof(DeviceManagement::NvmeAdminCmd) == sizeof(nvme_passthru_cmd));
static_assert(offsetof(DeviceManagement::NvmeAdminCmd, cdw10) == offsetof(nvme_passthru_cmd, cdw10));
static_assert(offsetof(DeviceManagement::NvmeAdminCmd, timeout_ms) == offsetof(nvme_passthru_cmd, timeout_ms));
static_assert(sizeof(DeviceManagement::NvmeUserIo) == sizeof(nvme_user_io));
static_assert(offsetof(DeviceManagement::NvmeUserIo, slba) == offsetof(nvme_user_io, slba));

namespace
{

// A "major:minor" device number as sysfs writes it; 0 for "" (not a block device).
dev_t DeviceNumberValue(const std::string& number)
{
    // "8:16" becomes makedev(8, 16). Text with a colon must have digits on both sides, because
    // std::stoul throws when it finds none.
    const size_t colon = number.find(':');
    if (colon == std::string::npos)
        return 0;
    return makedev(std::stoul(number.substr(0, colon)), std::stoul(number.substr(colon + 1)));
}

// Empty components are dropped, so "//sys/block/" gives {"sys", "block"} and "/" gives an empty
// list.
std::vector<std::string> Split(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path)
    {
        if (c == '/')
        {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        }
        else
            part += c;
    }
    // The last component has no slash after it to flush it inside the loop.
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// Builds an absolute path from the first count parts: {"sys", "block", "sda"} with count 2 gives
// "/sys/block", and count 0 gives "/".
std::string Join(const std::vector<std::string>& parts, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count && i < parts.size(); ++i)
        path += "/" + parts[i];
    return path.empty() ? "/" : path;
}

// Works on the text alone and looks at no links: "/sys/class/../block/./sda" becomes
// "/sys/block/sda", and ".." at the root stays there. The keys of entries_ have this form, so a
// lookup has to use it as well.
std::string Normalise(const std::string& path)
{
    std::vector<std::string> out;
    for (const std::string& part : Split(path))
    {
        if (part == ".")
            continue;
        if (part == "..")
        {
            if (!out.empty())
                out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    return Join(out, out.size());
}

// The parent of "/sys/block" is "/sys"; the root is its own parent.
std::string Parent(const std::string& path)
{
    std::vector<std::string> parts = Split(path);
    return Join(parts, parts.empty() ? 0 : parts.size() - 1);
}

} // namespace

ScsiReply ScsiReply::Good(std::vector<uint8_t> data)
{
    ScsiReply reply;
    reply.dataIn = std::move(data);
    return reply;
}

ScsiReply ScsiReply::CheckCondition(std::vector<uint8_t> sense)
{
    ScsiReply reply;
    // CHECK CONDITION, the one status for which ScsiIoctl also raises DriverSense when it hands
    // sense over.
    reply.status = 0x02;
    reply.sense = std::move(sense);
    return reply;
}

ScsiReply ScsiReply::Fixed(uint8_t key, uint8_t asc, uint8_t ascq)
{
    std::vector<uint8_t> sense(18, 0);
    sense[0] = 0x70;
    sense[2] = key;
    // Additional sense length: 8 + 10 covers all 18 bytes, so ScsiIoctl does not cut the sense
    // short. A smaller value here would hide the bytes at the end.
    sense[7] = 0x0A;
    sense[12] = asc;
    sense[13] = ascq;
    return CheckCondition(sense);
}

ScsiReply ScsiReply::Descriptor(uint8_t key, uint8_t asc, uint8_t ascq)
{
    // The eight header bytes alone. Byte 7 stays 0, meaning that no descriptors follow, so 8 + 0
    // bytes are delivered.
    std::vector<uint8_t> sense(8, 0);
    sense[0] = 0x72;
    sense[1] = key;
    sense[2] = asc;
    sense[3] = ascq;
    return CheckCondition(sense);
}

ScsiReply ScsiReply::HostStatus(uint16_t hostStatus)
{
    ScsiReply reply;
    // The SCSI status stays 0 and the ioctl itself succeeds, so a caller sees this failure only by
    // checking host_status.
    reply.hostStatus = hostStatus;
    return reply;
}

ScsiReply ScsiReply::Errno(int error)
{
    ScsiReply reply;
    // With an errno set, ScsiIoctl returns before it writes any result into the caller's header.
    reply.error = error;
    return reply;
}

namespace
{
const char* const SwapHeader = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
} // namespace

// Both proc files exist from the start, so reading them with nothing mounted or swapped gives an
// empty table instead of ENOENT.
FakeKernel::FakeKernel() : swaps_(SwapHeader)
{
    AddFile("/proc/self/mountinfo", "");
    AddFile("/proc/swaps", swaps_);
}
FakeKernel::~FakeKernel() = default;

// Replaces whatever node was at the path. The path is stored as given, without normalising, so
// later opens must spell it the same way. The node keeps the default character type, on which
// O_EXCL claims nothing.
void FakeKernel::AddScsiNode(const std::string& path, ScsiResponder responder)
{
    Node node;
    node.kind = NodeKind::Scsi;
    node.scsi = std::move(responder);
    nodes_[path] = std::move(node);
}

void FakeKernel::AddNvmeController(const std::string& path, NvmeResponder responder)
{
    Node node;
    node.kind = NodeKind::NvmeController;
    node.nvme = std::move(responder);
    nodes_[path] = std::move(node);
}

void FakeKernel::AddNvmeNamespace(const std::string& path, const std::string& controller, uint32_t nsid)
{
    Node node;
    node.kind = NodeKind::NvmeNamespace;
    // The controller is kept as a path and looked up at each ioctl, so the two nodes can be added
    // in either order, but the text must equal the one given to AddNvmeController.
    node.controller = controller;
    node.nsid = nsid;
    node.type = S_IFBLK;
    nodes_[path] = std::move(node);
}

void FakeKernel::AddPlainNode(const std::string& path)
{
    // Overwriting the block node with a default one would turn it into a character node and lose
    // its number, and exclusive opens of it would no longer meet any claim.
    auto it = nodes_.find(path);
    if (it != nodes_.end() && it->second.kind == NodeKind::Plain && it->second.type == S_IFBLK)
        return;
    nodes_[path] = Node{};
}

void FakeKernel::AddBlockNode(const std::string& path, const std::string& number)
{
    Node node;
    node.type = S_IFBLK;
    node.number = number;
    nodes_[path] = std::move(node);
}

void FakeKernel::AddOtherNode(const std::string& path, mode_t type)
{
    Node node;
    node.type = type;
    nodes_[path] = std::move(node);
}

// Descriptors already open stay open: Fstat still answers from what was noted at open time, while
// Ioctl looks the node up again and fails with ENOTTY.
void FakeKernel::RemoveNode(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    nodes_.erase(path);
}

void FakeKernel::SetOpenError(const std::string& path, int error)
{
    openErrors_[path] = error;
}

// Expects a normalised path. For "/sys/block/sda/dev" it creates "/sys", "/sys/block" and
// "/sys/block/sda", leaving existing entries alone. If one of these is a link, Resolve leaves
// through it and never reaches what is stored below, so entries must be added under the real
// folder.
void FakeKernel::EnsureParents(const std::string& path)
{
    std::vector<std::string> parts = Split(path);
    for (size_t i = 1; i < parts.size(); ++i)
    {
        std::string parent = Join(parts, i);
        if (!entries_.count(parent))
            entries_[parent] = Entry{Entry::Directory, ""};
    }
}

void FakeKernel::AddFile(const std::string& path, const std::string& contents)
{
    std::string p = Normalise(path);
    EnsureParents(p);
    // Replaces an existing entry, which AddMount and AddSwap use to publish their whole text again
    // after each added line.
    entries_[p] = Entry{Entry::File, contents};
}

void FakeKernel::AddDirectory(const std::string& path)
{
    std::string p = Normalise(path);
    EnsureParents(p);
    entries_[p] = Entry{Entry::Directory, ""};
}

void FakeKernel::AddLink(const std::string& path, const std::string& target)
{
    std::string p = Normalise(path);
    EnsureParents(p);
    entries_[p] = Entry{Entry::Link, target};
}

void FakeKernel::RemoveEntry(const std::string& path)
{
    std::string p = Normalise(path);
    for (auto it = entries_.begin(); it != entries_.end();)
    {
        // Takes the entry and everything below it. The added slash keeps siblings that share the
        // beginning: removing "/sys/block/sda" leaves "/sys/block/sdb" and "/sys/block/sda1".
        // Links elsewhere that point here stay and no longer resolve.
        if (it->first == p || it->first.compare(0, p.size() + 1, p + "/") == 0)
            it = entries_.erase(it);
        else
            ++it;
    }
}

void FakeKernel::AddScsiSysfs(const ScsiSysfs& d)
{
    const std::string relative = "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/" + d.hctl;
    const std::string device = "/sys/" + relative;
    AddFile(device + "/type", d.type + "\n");
    AddFile(device + "/model", d.model + "\n");
    AddFile(device + "/rev", d.rev + "\n");
    AddDirectory(device + "/scsi_generic/" + d.sg);
    // Counted from the folder that holds the link: up from the sg folder, from scsi_generic and
    // from the device folder, then down into the device folder again by its hctl name.
    AddLink(device + "/scsi_generic/" + d.sg + "/device", "../../../" + d.hctl);
    AddLink("/sys/class/scsi_generic/" + d.sg, "../../" + relative + "/scsi_generic/" + d.sg);
    // A device without a disk has only its generic side: no block folder, no device number and no
    // /dev node.
    if (d.disk.empty())
        return;
    AddFile(device + "/block/" + d.disk + "/size", "1000\n");
    AddDirectory(device + "/block/" + d.disk + "/queue");
    // The disk takes its number before its partitions, so in a fresh kernel sda gets "259:0" and
    // sda1 gets "259:1".
    AddBlockDevice(d.disk, device + "/block/" + d.disk);
    for (const std::string& partition : d.partitions)
    {
        AddFile(device + "/block/" + d.disk + "/" + partition + "/partition", "1\n");
        AddBlockDevice(partition, device + "/block/" + d.disk + "/" + partition);
    }
    AddLink("/sys/class/block/" + d.disk, "../../" + relative + "/block/" + d.disk);
    // A node the test has already placed keeps its responder and number. The one made here has an
    // empty number and so follows the number given to the disk above.
    if (!nodes_.count("/dev/" + d.disk))
        AddBlockNode("/dev/" + d.disk);
}

void FakeKernel::AddNvmeNamespaceSysfs(const std::string& controller, const std::string& entry,
                                       const std::string& disk, uint32_t nsid,
                                       const std::vector<std::string>& partitions)
{
    // This folder only makes the namespace appear under its controller; the nsid, number and
    // partitions live under /sys/block. The two names can therefore differ, as with "nvme0c0n1"
    // and "nvme0n1".
    AddDirectory("/sys/class/nvme/" + controller + "/" + entry);
    AddFile("/sys/block/" + disk + "/nsid", std::to_string(nsid) + "\n");
    AddBlockDevice(disk, "/sys/block/" + disk);
    for (const std::string& partition : partitions)
    {
        AddFile("/sys/block/" + disk + "/" + partition + "/partition", "1\n");
        AddBlockDevice(partition, "/sys/block/" + disk + "/" + partition);
    }
    AddLink("/sys/class/block/" + disk, "../../block/" + disk);
    if (!nodes_.count("/dev/" + disk))
        AddBlockNode("/dev/" + disk);
}

void FakeKernel::AddBlockDevice(const std::string& name, const std::string& folder)
{
    // A name added again keeps its number, so a disk listed under two controllers stays one device
    // for claims and mounts. The folder is replaced by the latest one.
    if (!blockNumbers_.count(name))
        blockNumbers_[name] = "259:" + std::to_string(nextMinor_++);
    blockFolders_[name] = folder;
    AddFile(folder + "/dev", blockNumbers_[name] + "\n");
    AddDirectory(folder + "/holders");
}

std::string FakeKernel::DeviceNumber(const std::string& name) const
{
    auto it = blockNumbers_.find(name);
    return it != blockNumbers_.end() ? it->second : "";
}

void FakeKernel::AddHolder(const std::string& name, const std::string& holder)
{
    auto it = blockFolders_.find(name);
    // A name never given to AddBlockDevice still gets a place, directly under /sys/block.
    const std::string folder = it != blockFolders_.end() ? it->second : "/sys/block/" + name;
    AddDirectory("/sys/devices/virtual/block/" + holder + "/slaves");
    // The link's name is what a listing of "holders" returns, and following it leads to the
    // holder's own folder, created just above.
    AddLink(folder + "/holders/" + holder, "/sys/devices/virtual/block/" + holder);
}

// Changes only the text of the mount table. It claims nothing, so an exclusive open is still
// granted unless ClaimByKernel is called too.
void FakeKernel::AddMount(const std::string& name, const std::string& source, const std::string& mountPoint)
{
    // A name without a known number is written as it stands, which lets a caller pass a number
    // such as "0:40" directly.
    const std::string number = DeviceNumber(name).empty() ? name : DeviceNumber(name);
    const int id = nextMountId_++;
    // Mounting sda1, numbered "259:1", from /dev/sda1 on /mnt as the first mount gives "30 1 259:1
    // / /mnt rw,relatime shared:30 - ext4 /dev/sda1 rw".
    mountInfo_ += std::to_string(id) + " 1 " + number + " / " + mountPoint + " rw,relatime shared:" +
                  std::to_string(id) + " - ext4 " + source + " rw\n";
    AddFile("/proc/self/mountinfo", mountInfo_);
}

void FakeKernel::AddSwap(const std::string& fileName)
{
    swaps_ += fileName + "                               partition\t8388604\t\t0\t\t-2\n";
    AddFile("/proc/swaps", swaps_);
}

void FakeKernel::AddBtrfsMember(const std::string& fsid, const std::string& name)
{
    auto it = blockFolders_.find(name);
    // Stands beside the file systems' folders without being one, so code that lists /sys/fs/btrfs
    // has to cope with a folder that has no "devices" in it.
    AddDirectory("/sys/fs/btrfs/features");
    AddLink("/sys/fs/btrfs/" + fsid + "/devices/" + name,
            it != blockFolders_.end() ? it->second : "/sys/class/block/" + name);
}

// The path is normalised but its links are not followed, while ReadFile looks the error up under
// the resolved path. The error must therefore be set on the real file: one set on
// "/sys/class/block/sda/size" never matches when "sda" there is a link.
void FakeKernel::SetReadError(const std::string& path, int error)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (error == 0)
        readErrors_.erase(Normalise(path));
    else
        readErrors_[Normalise(path)] = error;
}

void FakeKernel::ClaimByKernel(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The path is stored, not its key. Claimed works the key out at each check, so a claim made
    // before the disk's sysfs exists follows the number the disk gets later.
    kernelClaims_.insert(path);
}

void FakeKernel::ReleaseKernelClaim(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    kernelClaims_.erase(path);
}

bool FakeKernel::HeldExclusively(const std::string& path) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Descriptors are compared by device and not by path, so a disk held through a private node
    // counts as held under its /dev name too.
    const std::string key = NamedKey(path);
    for (int fd : exclusive_)
    {
        auto it = openFiles_.find(fd);
        if (it != openFiles_.end() && it->second.key == key)
            return true;
    }
    return false;
}

// Only block nodes have a number. Their own comes first; otherwise the last path component is
// looked up, so "/dev/sda" asks for the number of "sda".
std::string FakeKernel::NumberOfNode(const std::string& path, const Node& node) const
{
    if (node.type != S_IFBLK)
        return "";
    if (!node.number.empty())
        return node.number;
    const size_t slash = path.find_last_of('/');
    return DeviceNumber(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string FakeKernel::NodeKey(const std::string& path, const Node& node) const
{
    const std::string number = NumberOfNode(path, node);
    // The prefixes keep the two kinds of key apart. Nodes at different paths with the number
    // "259:0" share the key "block 259:0" and so exclude each other.
    return number.empty() ? "path " + path : "block " + number;
}

std::string FakeKernel::NamedKey(const std::string& path) const
{
    // The number from sysfs wins over the node at the path. If sysfs gives sda "259:0" but the
    // node at /dev/sda carries "8:0", this names "block 259:0", while opening that node yields
    // "block 8:0" and misses the claim. Paths in folders below /dev skip this step.
    if (path.compare(0, 5, "/dev/") == 0 && path.find('/', 5) == std::string::npos &&
        !DeviceNumber(path.substr(5)).empty())
        return "block " + DeviceNumber(path.substr(5));
    auto it = nodes_.find(path);
    return it != nodes_.end() ? NodeKey(path, it->second) : "path " + path;
}

// The caller holds the lock. The key must come from NodeKey or NamedKey, since it is compared as
// text.
bool FakeKernel::Claimed(const std::string& key) const
{
    for (const std::string& claim : kernelClaims_)
    {
        if (NamedKey(claim) == key)
            return true;
    }
    for (int fd : exclusive_)
    {
        auto it = openFiles_.find(fd);
        if (it != openFiles_.end() && it->second.key == key)
            return true;
    }
    return false;
}

void FakeKernel::AddNvmeSubsystem(const std::string& subsystem, const std::vector<std::string>& controllers,
                                  const std::vector<std::string>& namespaceDisks)
{
    const std::string folder = "/sys/class/nvme-subsystem/" + subsystem;
    AddFile(folder + "/subsysnqn", "nqn.2014-08.org.nvmexpress:sim\n");
    // A listing of the folder returns this link and "subsysnqn" together with the controllers and
    // disks, so a reader has to tell them apart by name.
    AddLink(folder + "/subsystem", "/sys/class/nvme-subsystem");
    for (const std::string& controller : controllers)
        AddLink(folder + "/" + controller, "/sys/class/nvme/" + controller);
    for (const std::string& disk : namespaceDisks)
        AddDirectory(folder + "/" + disk);
}

// Tests each prefix from the shortest on. At the first link it puts the target in place of the
// prefix, keeps the rest and starts again, so links inside targets are followed too. It succeeds
// only when every component exists and none is a link, and resolved is written only then.
bool FakeKernel::Resolve(const std::string& path, std::string& resolved) const
{
    std::string current = Normalise(path);
    // Bounds the number of links followed; without it, two links pointing at each other would keep
    // this loop running forever.
    for (int hops = 0; hops < 40; ++hops)
    {
        std::vector<std::string> parts = Split(current);
        bool followed = false;
        for (size_t i = 1; i <= parts.size(); ++i)
        {
            std::string prefix = Join(parts, i);
            auto it = entries_.find(prefix);
            if (it == entries_.end())
                return false;
            if (it->second.kind == Entry::Link)
            {
                const std::string& target = it->second.contents;
                // A relative target counts from the folder holding the link: "../../block/sda" at
                // "/sys/class/block/sda" gives "/sys/block/sda" once normalised.
                std::string base = target.empty() || target[0] != '/' ? Parent(prefix) + "/" + target : target;
                std::string rest;
                for (size_t j = i; j < parts.size(); ++j)
                    rest += "/" + parts[j];
                current = Normalise(base + rest);
                followed = true;
                break;
            }
            // A file can only be the last component; nothing lies below it.
            if (it->second.kind == Entry::File && i != parts.size())
                return false;
        }
        if (!followed)
        {
            resolved = current;
            return true;
        }
    }
    errno = ELOOP;
    return false;
}

int FakeKernel::Fail(int error)
{
    errno = error;
    return -1;
}

int FakeKernel::Open(const std::string& path, int flags)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Counted and recorded before any check, so refused opens show up in OpenCalls and
    // ExclusiveOpens too.
    ++openCalls_;
    const bool exclusive = (flags & O_EXCL) != 0;
    if (exclusive)
        exclusiveOpens_.push_back(path);
    // Looked up before the node, so a path can be made to fail with a chosen errno whether or not
    // a node is there.
    auto error = openErrors_.find(path);
    if (error != openErrors_.end())
        return Fail(error->second);
    auto node = nodes_.find(path);
    if (node == nodes_.end())
        return Fail(ENOENT);
    return OpenNode(path, node->second, flags);
}

// Shared by Open and OpenPrivateBlockNode, both of which hold the lock. Type, key and number are
// fixed here for the life of the descriptor, so later changes to the node do not alter what it
// holds.
int FakeKernel::OpenNode(const std::string& path, const Node& node, int flags)
{
    // O_EXCL without O_CREAT claims only block devices; other files ignore it.
    const bool exclusive = (flags & O_EXCL) != 0 && node.type == S_IFBLK;
    OpenFile file;
    file.type = node.type;
    file.key = NodeKey(path, node);
    file.number = DeviceNumberValue(NumberOfNode(path, node));
    // Checked before a descriptor is made, so a refused open leaves nothing to close.
    if (exclusive && Claimed(file.key))
        return Fail(EBUSY);
    // Numbers are not reused, so a descriptor used after its close gets EBADF instead of reaching
    // a file opened later.
    int fd = nextFd_++;
    open_[fd] = path;
    openFiles_[fd] = file;
    if (exclusive)
        exclusive_.insert(fd);
    return fd;
}

int FakeKernel::Fstat(int fd, struct stat& status)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = openFiles_.find(fd);
    if (it == openFiles_.end())
        return Fail(EBADF);
    status = {};
    status.st_mode = it->second.type | 0600;
    status.st_rdev = it->second.number;
    return 0;
}

// Ignores errors set with SetOpenError: a node that refuses to open can still be examined. Nodes
// that are not block devices show device number 0.
int FakeKernel::Stat(const std::string& path, struct stat& status)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = nodes_.find(path);
    if (it == nodes_.end())
        return Fail(ENOENT);
    status = {};
    status.st_mode = it->second.type | 0600;
    status.st_rdev = DeviceNumberValue(NumberOfNode(path, it->second));
    return 0;
}

int FakeKernel::OpenPrivateBlockNode(dev_t number, int flags)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Must have the same plain decimal form as the numbers stored for disks, because claims
    // compare text: makedev(259, 0) gives "259:0".
    const std::string text = std::to_string(major(number)) + ":" + std::to_string(minor(number));
    privateNodes_.push_back(text);
    if ((flags & O_EXCL) != 0)
        exclusiveOpens_.push_back("private " + text);
    if (privateNodeError_ != 0)
        return Fail(privateNodeError_);
    // The node and its folder are gone again once it is open: only the descriptor remains.
    Node node;
    node.type = S_IFBLK;
    node.number = text;
    // This path is not entered into nodes_, so the descriptor serves Fstat and claims, while an
    // ioctl on it finds no node and gets ENOTTY. The claim key comes from the number, not from the
    // path.
    return OpenNode("/dev/.quillon-node/disk", node, flags);
}

int FakeKernel::Close(int fd)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ++closeCalls_;
    auto it = open_.find(fd);
    if (it == open_.end())
        return Fail(EBADF);
    // The descriptor and its exclusive hold are gone even when closeError_ is reported below, as
    // on Linux; closing again gives EBADF.
    open_.erase(it);
    openFiles_.erase(fd);
    exclusive_.erase(fd);
    if (closeError_)
        return Fail(closeError_);
    return 0;
}

void FakeKernel::SetIoctlDelay(const std::string& path, std::chrono::milliseconds delay)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    delays_[path] = delay;
}

int FakeKernel::Ioctl(int fd, unsigned long request, void* argument)
{
    std::chrono::milliseconds delay{0};
    {
        // The lock is held only to read the delay. Sleeping under it would stall every other
        // thread and force the delayed commands into sequence.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        auto it = open_.find(fd);
        if (it != open_.end())
        {
            auto wait = delays_.find(it->second);
            if (wait != delays_.end())
                delay = wait->second;
        }
    }
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Recorded before the descriptor is checked, so this list also holds requests that fail; the
    // SCSI and NVMe lists grow only once the arguments have passed their checks.
    ioctls_.push_back(request);
    // Looked up afresh, since another thread may have closed the descriptor during the delay.
    auto it = open_.find(fd);
    if (it == open_.end())
        return Fail(EBADF);
    const std::string path = it->second;
    auto found = nodes_.find(path);
    if (found == nodes_.end())
        return Fail(ENOTTY);
    // The responder runs with the lock held, which is recursive, so it may call back into this
    // object from the same thread. It must not remove or replace its own node, because this
    // reference and the running function belong to it.
    Node& node = found->second;
    switch (node.kind)
    {
    case NodeKind::Scsi:
        return ScsiIoctl(node, request, argument);
    case NodeKind::NvmeController:
    case NodeKind::NvmeNamespace:
        return NvmeIoctl(path, node, request, argument);
    default:
        return Fail(ENOTTY);
    }
}

// The argument checks come first and fail with an errno, leaving the header untouched. Once the
// responder has answered without an errno, the return value is 0 even for CHECK CONDITION or a
// host failure, so callers must read the status fields.
int FakeKernel::ScsiIoctl(Node& node, unsigned long request, void* argument)
{
    if (request != SG_IO)
        return Fail(ENOTTY);
    if (!argument)
        return Fail(EFAULT);
    auto* header = static_cast<sg_io_hdr_t*>(argument);
    if (header->interface_id != 'S')
        return Fail(ENOSYS);
    if (!header->cmdp || header->cmd_len < 6 || header->cmd_len > 252)
        return Fail(EMSGSIZE);
    switch (header->dxfer_direction)
    {
    case SG_DXFER_NONE:
    case SG_DXFER_TO_DEV:
    case SG_DXFER_FROM_DEV:
    case SG_DXFER_TO_FROM_DEV:
        break;
    default:
        return Fail(EINVAL);
    }
    // A null buffer is accepted only when nothing is to be moved, which protects the copies below.
    if (header->dxfer_direction != SG_DXFER_NONE && header->dxfer_len && !header->dxferp)
        return Fail(EFAULT);
    if (header->mx_sb_len && !header->sbp)
        return Fail(EFAULT);

    ScsiRequest request_;
    request_.cdb.assign(header->cmdp, header->cmdp + header->cmd_len);
    request_.direction = header->dxfer_direction;
    // With no data phase the length in the header is ignored, which also keeps the residual at 0.
    request_.transferLength = header->dxfer_direction == SG_DXFER_NONE ? 0 : header->dxfer_len;
    if (header->dxfer_direction == SG_DXFER_TO_DEV && header->dxfer_len)
    {
        auto* bytes = static_cast<const uint8_t*>(header->dxferp);
        request_.dataOut.assign(bytes, bytes + header->dxfer_len);
    }
    request_.timeoutMs = header->timeout;
    request_.maxSenseLength = header->mx_sb_len;
    scsiRequests_.push_back(request_);

    // A node without a responder answers GOOD with no data.
    ScsiReply reply = node.scsi ? node.scsi(request_) : ScsiReply::Good();
    if (reply.error)
        return Fail(reply.error);

    header->status = reply.status;
    // The old form of the status, shifted right by one: 02h becomes 01h.
    header->masked_status = static_cast<uint8_t>((reply.status >> 1) & 0x7F);
    header->host_status = reply.hostStatus;
    header->driver_status = reply.driverStatus;
    header->msg_status = 0;
    header->duration = 1;
    header->info = 0;

    // The residual is what was asked for minus what moved: a read of 96 bytes answered with 36
    // leaves 60. A write counts as fully moved. SG_DXFER_TO_FROM_DEV moves nothing here, so its
    // whole length remains.
    uint32_t moved = 0;
    if (header->dxfer_direction == SG_DXFER_FROM_DEV && header->dxfer_len)
    {
        moved = static_cast<uint32_t>(std::min<size_t>(reply.dataIn.size(), header->dxfer_len));
        if (moved)
            std::memcpy(header->dxferp, reply.dataIn.data(), moved);
    }
    else if (header->dxfer_direction == SG_DXFER_TO_DEV)
        moved = header->dxfer_len;
    header->resid = static_cast<int>(request_.transferLength - moved);

    // The sg driver copies at most mx_sb_len bytes, and no more than the sense declares.
    header->sb_len_wr = 0;
    if (!reply.sense.empty() && header->mx_sb_len)
    {
        // A 32-byte sense whose byte 7 is 0Ah is cut to 18 bytes, and to 16 when mx_sb_len is 16.
        // Sense shorter than 8 bytes has no length byte to read and is limited by mx_sb_len alone.
        size_t length = reply.sense.size();
        if (length >= 8)
            length = std::min<size_t>(length, 8u + reply.sense[7]);
        length = std::min<size_t>(length, header->mx_sb_len);
        std::memcpy(header->sbp, reply.sense.data(), length);
        header->sb_len_wr = static_cast<uint8_t>(length);
        if (reply.status == 0x02)
            header->driver_status |= DriverSense;
    }
    // Follows the sense alone: a host failure without sense leaves info at 0.
    if (header->sb_len_wr)
        header->info |= SG_INFO_CHECK;
    return 0;
}

// The result has three forms: -1 with errno when the ioctl fails, the namespace id for
// NVME_IOCTL_ID, and otherwise the NVMe status, where 0 is success and a positive value is an
// error from the controller.
int FakeKernel::NvmeIoctl(const std::string& path, Node& node, unsigned long request, void* argument)
{
    switch (request)
    {
    case NVME_IOCTL_ID:
        if (node.kind != NodeKind::NvmeNamespace)
            return Fail(ENOTTY);
        return static_cast<int>(node.nsid);
    case NVME_IOCTL_ADMIN_CMD:
        return Passthrough(path, node, false, false, request, argument);
    case NVME_IOCTL_ADMIN64_CMD:
        if (!wide_)
            return Fail(ENOTTY);
        return Passthrough(path, node, false, true, request, argument);
    case NVME_IOCTL_IO_CMD:
        return Passthrough(path, node, true, false, request, argument);
    case NVME_IOCTL_IO64_CMD:
        if (!wide_)
            return Fail(ENOTTY);
        return Passthrough(path, node, true, true, request, argument);
    case NVME_IOCTL_SUBMIT_IO:
    {
        if (node.kind != NodeKind::NvmeNamespace)
            return Fail(ENOTTY);
        if (!argument)
            return Fail(EFAULT);
        auto* io = static_cast<nvme_user_io*>(argument);
        NvmeRequest recorded;
        recorded.ioctl = request;
        recorded.ioQueue = true;
        recorded.node = path;
        recorded.command.opcode = io->opcode;
        // nvme_user_io has no namespace field, so the node supplies it.
        recorded.command.nsid = node.nsid;
        // The 64-bit start block is split over two dwords: 0x100000005 gives cdw10 = 5 and cdw11 =
        // 1.
        recorded.command.cdw10 = static_cast<uint32_t>(io->slba);
        recorded.command.cdw11 = static_cast<uint32_t>(io->slba >> 32);
        recorded.command.cdw12 = io->nblocks;
        recorded.command.addr = io->addr;
        nvmeRequests_.push_back(recorded);
        // If this lookup inserts an entry, the reference to node stays valid, because std::map
        // does not move its elements.
        Node& controller = nodes_[node.controller];
        NvmeReply reply = controller.nvme ? controller.nvme(recorded) : NvmeReply{};
        if (reply.error)
            return Fail(reply.error);
        return reply.status;
    }
    default:
        return Fail(ENOTTY);
    }
}

int FakeKernel::Passthrough(const std::string& path, Node& node, bool ioQueue, bool wide, unsigned long request,
                            void* argument)
{
    if (!argument)
        return Fail(EFAULT);
    // The narrow and wide structures agree up to timeout_ms but place result differently. The
    // narrow copy stops before result, and the zeroed wide structure then serves both forms in the
    // code below.
    nvme_passthru_cmd64 command{};
    if (wide)
        std::memcpy(&command, argument, sizeof(nvme_passthru_cmd64));
    else
        std::memcpy(&command, argument, offsetof(nvme_passthru_cmd, result));

    // The node whose responder answers: the node itself for a controller, the parent controller
    // for a namespace.
    Node* controller = &node;
    // Only I/O commands are held to the node's namespace id; admin commands go through with
    // whatever id they carry.
    if (node.kind == NodeKind::NvmeNamespace)
    {
        controller = &nodes_[node.controller];
        // The driver refuses an I/O command for another namespace than the node's.
        if (ioQueue && command.nsid != node.nsid)
            return Fail(EINVAL);
    }
    else if (ioQueue)
    {
        // The controller node takes I/O commands only while it has exactly one namespace
        // (a deprecated path); then the namespace's id must match as well.
        const Node* only = nullptr;
        int count = 0;
        for (const auto& [p, n] : nodes_)
            if (n.kind == NodeKind::NvmeNamespace && n.controller == path)
            {
                only = &n;
                ++count;
            }
        // The count is tested first because only is null when no namespace was found. With two
        // namespaces the command is refused whichever id it names.
        if (count != 1 || command.nsid != only->nsid)
            return Fail(EINVAL);
    }

    NvmeRequest recorded;
    recorded.ioctl = request;
    recorded.ioQueue = ioQueue;
    recorded.wideResult = wide;
    recorded.node = path;
    std::memcpy(static_cast<void*>(&recorded.command), &command, offsetof(nvme_passthru_cmd, result));
    recorded.command.result = 0;
    // Opcode bit 0 marks data going to the controller: set in Write (01h), clear in Read (02h).
    // The bytes are copied now, so the record stays right when the caller reuses its buffer.
    if ((command.opcode & 0x01) && command.data_len)
    {
        if (!command.addr)
            return Fail(EFAULT);
        auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(command.addr));
        recorded.dataOut.assign(bytes, bytes + command.data_len);
    }
    nvmeRequests_.push_back(recorded);

    NvmeReply reply = controller->nvme ? controller->nvme(recorded) : NvmeReply{};
    if (reply.error)
        return Fail(reply.error);
    // Opcode bit 1 marks data coming back. A reply shorter than data_len leaves the rest of the
    // caller's buffer unchanged, and one longer is cut to fit.
    if ((command.opcode & 0x02) && command.data_len && !reply.dataIn.empty())
    {
        if (!command.addr)
            return Fail(EFAULT);
        size_t length = std::min<size_t>(reply.dataIn.size(), command.data_len);
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(command.addr)), reply.dataIn.data(), length);
    }
    // Written in the form the caller passed, since result lies at another offset in each. The
    // narrow form keeps the low dword: 0x100000002 arrives as 2. It is filled in even when the
    // NVMe status reports an error.
    if (wide)
        static_cast<nvme_passthru_cmd64*>(argument)->result = reply.result;
    else
        static_cast<nvme_passthru_cmd*>(argument)->result = static_cast<uint32_t>(reply.result);
    return reply.status;
}

bool FakeKernel::ReadFile(const std::string& path, std::string& contents)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Cleared first, so a failed read never leaves old contents with the caller.
    contents.clear();
    std::string resolved;
    if (!Resolve(path, resolved))
    {
        errno = ENOENT;
        return false;
    }
    // Looked up by the resolved path, so the failure is met through every link that leads to the
    // file.
    auto failure = readErrors_.find(resolved);
    if (failure != readErrors_.end())
    {
        errno = failure->second;
        return false;
    }
    auto it = entries_.find(resolved);
    if (it == entries_.end() || it->second.kind != Entry::File)
    {
        errno = EISDIR;
        return false;
    }
    contents = it->second.contents;
    return true;
}

bool FakeKernel::ListDirectory(const std::string& path, std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    names.clear();
    std::string resolved;
    if (!Resolve(path, resolved))
    {
        errno = ENOENT;
        return false;
    }
    auto it = entries_.find(resolved);
    if (it == entries_.end() || it->second.kind != Entry::Directory)
    {
        errno = ENOTDIR;
        return false;
    }
    const std::string prefix = resolved == "/" ? "/" : resolved + "/";
    // The map is sorted, so names come out in byte order, with "nvme10" before "nvme2". Deeper
    // entries are skipped; their folders have entries of their own from EnsureParents, so no
    // direct child is missed.
    for (const auto& [p, entry] : entries_)
    {
        if (p.size() <= prefix.size() || p.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string rest = p.substr(prefix.size());
        if (rest.find('/') == std::string::npos)
            names.push_back(rest);
    }
    return true;
}

// Covers only the tree of entries: a device node such as "/dev/sda" resolves only if an entry was
// added for it as well. Read errors play no part here.
bool FakeKernel::ResolvePath(const std::string& path, std::string& resolved)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!Resolve(path, resolved))
    {
        resolved.clear();
        errno = ENOENT;
        return false;
    }
    return true;
}

} // namespace QuillonTest
