/*
 * Turns a device node or controller name into the names of whole disks, then reads sysfs and /proc
 * to tell whether those disks carry partitions or are in use. BehindNode and OfSubsystem add to a
 * caller's disk list, and the other methods take such a list and look up each name under
 * /sys/class/block. Nothing is kept between calls, and the system is reached through the
 * OsInterface passed in. A failed read makes the answers of Partitions and Users "cannot tell",
 * while PartitionNames and NamespaceIds pass over the disk.
 */
#include "devicemanagement/PartitionCheckDisks.h"

#include <algorithm>
#include <sstream>

#include "core/MountInfo.h"
#include "core/PrintableText.h"
#include "core/Status.h"
#include "devicemanagement/commands/NodeNames.h"
#include "devicemanagement/commands/OsInterface.h"

namespace DeviceManagement
{

namespace
{
using NodeNames::AllDigits;
using NodeNames::BaseName;

bool IsNumbered(const std::string& name, const std::string& prefix)
{
    // The digits must run to the end of the name: with prefix "nvme", "nvme0" passes and "nvme0n1"
    // does not, which keeps controllers apart from their namespaces.
    return name.compare(0, prefix.size(), prefix) == 0 && AllDigits(name, prefix.size(), name.size());
}

// "nvme<N>n<M>" is a namespace disk; the hidden path "nvme<S>c<C>n<M>" of a multipath namespace
// stands for its disk "nvme<S>n<M>", which is what holders and mounts attach to. Empty otherwise.
std::string NamespaceDisk(const std::string& name)
{
    if (name.compare(0, 4, "nvme") != 0)
        return "";
    // The search starts past "nvme", whose own first letter would match otherwise. In "nvme0n1" it
    // finds index 5; in the partition "nvme0n1p2" the tail "1p2" is not all digits, so the answer
    // is empty.
    const size_t n = name.find('n', 4);
    if (n == std::string::npos || !AllDigits(name, n + 1, name.size()))
        return "";
    const size_t c = name.find('c', 4);
    if (c != std::string::npos && c < n)
    {
        if (!AllDigits(name, 4, c) || !AllDigits(name, c + 1, n))
            return "";
        // Cuts the controller part out: "nvme0c1n3" has c = 5 and n = 7, so "nvme0" and "n3" join
        // to "nvme0n3".
        return name.substr(0, c) + name.substr(n);
    }
    return AllDigits(name, 4, n) ? name : "";
}

void AddOnce(std::vector<std::string>& list, const std::string& item)
{
    // Dropping empty items lets callers pass the result of NamespaceDisk unchecked. Several paths
    // to one multipath disk end up as a single entry, in first-seen order.
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

// The namespace disks listed in a controller's folder.
bool ControllerDisks(OsInterface& os, const std::string& controller, std::vector<std::string>& disks)
{
    std::vector<std::string> entries;
    if (!os.ListDirectory("/sys/class/nvme/" + controller, entries))
        return false;
    for (const std::string& entry : entries)
        AddOnce(disks, NamespaceDisk(entry));
    return true;
}

std::string Trimmed(const std::string& text)
{
    // Sysfs values end in a newline, which would spoil comparisons and digit checks. Only the end
    // is trimmed; text that is all blanks becomes empty.
    const size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The first field of each entry line of /proc/swaps (the header line names the columns). Blanks
// inside a name are escaped as in the mount table.
std::vector<std::string> SwapNames(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    bool header = true;
    while (std::getline(lines, line))
    {
        // The first line is dropped only if it really starts like the header, so a table without
        // one loses no entry.
        if (header)
        {
            header = false;
            if (line.compare(0, 8, "Filename") == 0)
                continue;
        }
        std::istringstream fields(line);
        std::string name;
        if (fields >> name)
            names.push_back(DecodeMountInfoField(name));
    }
    return names;
}

// What a table that is missing says: nothing when the file or folder is not there at all (a
// kernel without swap, without btrfs loaded); one that is there but cannot be read proves nothing.
bool AbsentAltogether(OsInterface& os, const std::string& path)
{
    std::string resolved;
    // Asked only after a read or listing has failed: true turns that failure into "nothing there",
    // false into "cannot tell".
    return !os.ResolvePath(path, resolved);
}

struct BtrfsMember
{
    std::string device; // the entry's name: a disk or a partition
    std::string fsid;
};

// The members of every mounted btrfs. False when a list that is there cannot be read; a file
// system unmounted while it is read takes its folder with it.
bool BtrfsMembers(OsInterface& os, std::vector<BtrfsMember>& members)
{
    const std::string root = PartitionCheckDisks::BtrfsPath;
    std::vector<std::string> entries;
    if (!os.ListDirectory(root, entries))
        return AbsentAltogether(os, root);
    for (const std::string& fsid : entries)
    {
        // This folder describes what btrfs supports and is no file system. It has no "devices"
        // list, so without the skip its failed listing would make the whole answer false.
        if (fsid == "features")
            continue;
        const std::string folder = root + "/" + fsid + "/devices";
        std::vector<std::string> devices;
        if (!os.ListDirectory(folder, devices))
        {
            // Tests the file system's own folder, not its "devices" list: if the folder still
            // exists, its members are unknown and the answer must be false.
            if (AbsentAltogether(os, root + "/" + fsid))
                continue;
            return false;
        }
        for (const std::string& device : devices)
            members.push_back({device, fsid});
    }
    return true;
}
} // namespace

bool PartitionCheckDisks::BehindNode(OsInterface& os, const std::string& node, std::vector<std::string>& disks)
{
    const std::string name = BaseName(node);
    // The name becomes part of a sysfs path, where "." or ".." would resolve to an existing folder
    // and pass for a disk.
    if (name.empty() || name == "." || name == "..")
        return false;
    if (IsNumbered(name, "sg"))
    {
        const std::string device = "/sys/class/scsi_generic/" + name + "/device";
        std::vector<std::string> entries;
        // Listing the parent folder first tells a device without a disk (true, nothing added) from
        // one that cannot be read (false).
        if (!os.ListDirectory(device, entries))
            return false;
        // A SCSI device without a disk (an enclosure, a tape) has no "block" folder.
        if (std::find(entries.begin(), entries.end(), "block") == entries.end())
            return true;
        std::vector<std::string> found;
        if (!os.ListDirectory(device + "/block", found))
            return false;
        for (const std::string& disk : found)
            AddOnce(disks, disk);
        return true;
    }
    if (IsNumbered(name, "nvme"))
        return ControllerDisks(os, name, disks);
    std::string resolved;
    if (!os.ResolvePath("/sys/class/block/" + name, resolved))
        return false;
    // A name that is no namespace, such as "sda", is kept as it is; a hidden path is replaced by
    // its disk.
    AddOnce(disks, NamespaceDisk(name).empty() ? name : NamespaceDisk(name));
    return true;
}

bool PartitionCheckDisks::OfSubsystem(OsInterface& os, const std::string& controller,
                                      std::vector<std::string>& disks, bool& subsystemFound)
{
    subsystemFound = false;
    // Starting with the controller itself means its own namespaces are read even when no subsystem
    // lists it.
    std::vector<std::string> controllers{controller};
    std::vector<std::string> subsystems;
    if (os.ListDirectory("/sys/class/nvme-subsystem", subsystems))
    {
        for (const std::string& subsystem : subsystems)
        {
            std::vector<std::string> entries;
            const std::string folder = "/sys/class/nvme-subsystem/" + subsystem;
            if (!os.ListDirectory(folder, entries) ||
                std::find(entries.begin(), entries.end(), controller) == entries.end())
                continue;
            subsystemFound = true;
            for (const std::string& entry : entries)
            {
                // A folder listing "nvme0", "nvme1" and "nvme0n1" gives two controllers and one
                // disk; other entries come out of NamespaceDisk empty and are dropped.
                if (IsNumbered(entry, "nvme"))
                    AddOnce(controllers, entry);
                else
                    AddOnce(disks, NamespaceDisk(entry)); // the multipath namespace disks
            }
            break;
        }
    }
    for (const std::string& each : controllers)
    {
        // Disks gathered before a failure stay in the list, so it is complete only when the result
        // is true.
        if (!ControllerDisks(os, each, disks))
            return false;
    }
    return true;
}

int32_t PartitionCheckDisks::Partitions(OsInterface& os, const std::vector<std::string>& disks)
{
    for (const std::string& disk : disks)
    {
        std::vector<std::string> entries;
        if (!os.ListDirectory("/sys/class/block/" + disk, entries))
            return Status::PartitionCheckFailed;
        for (const std::string& entry : entries)
        {
            // Partitions are subfolders named after their disk, as "sda1" in "sda"; this passes
            // over "queue", "holders" and the like without a read.
            if (entry.compare(0, disk.size(), disk) != 0)
                continue;
            std::string number;
            // Only the presence of the "partition" file counts; the number in it is not used.
            if (os.ReadFile("/sys/class/block/" + disk + "/" + entry + "/partition", number))
                return Status::PartitionsFound;
        }
    }
    return Status::NoPartitions;
}

int32_t PartitionCheckDisks::Users(OsInterface& os, const std::vector<std::string>& disks,
                                   std::vector<std::string>& users)
{
    if (disks.empty())
        return Status::NoPartitions;
    std::string mountText;
    // Unlike the swap table and the btrfs folder, the mount table has no "absent" case: without it
    // the answer is always "cannot tell".
    if (!os.ReadFile(MountTablePath, mountText))
        return Status::PartitionCheckFailed;
    const std::vector<MountInfoEntry> mounts = ParseMountInfo(mountText);
    std::string swapText;
    std::vector<std::string> swaps;
    if (os.ReadFile(SwapTablePath, swapText))
        swaps = SwapNames(swapText);
    else if (!AbsentAltogether(os, SwapTablePath))
        return Status::PartitionCheckFailed; // a kernel built without swap has no table and no swap
    std::vector<BtrfsMember> members;
    if (!BtrfsMembers(os, members))
        return Status::PartitionCheckFailed;

    for (const std::string& disk : disks)
    {
        const std::string folder = "/sys/class/block/" + disk;
        std::vector<std::string> holders;
        std::string number;
        if (!os.ListDirectory(folder + "/holders", holders) || !os.ReadFile(folder + "/dev", number))
            return Status::PartitionCheckFailed;
        number = Trimmed(number);
        const std::string node = "/dev/" + disk;
        const std::string shown = PrintableText(disk);
        for (const std::string& holder : holders)
            users.push_back(shown + " is held by " + PrintableText(holder));
        for (const MountInfoEntry& mount : mounts)
        {
            // The number catches a mount whose source is another name for the disk, such as a
            // link. The source catches file systems like btrfs, which report a device number of
            // their own. The empty check keeps two missing numbers from matching.
            if ((!number.empty() && mount.majorMinor == number) || mount.source == node)
                users.push_back(shown + " is mounted on " + PrintableText(mount.mountPoint));
        }
        for (const std::string& swap : swaps)
        {
            if (swap == node)
                users.push_back(shown + " is active swap");
        }
        for (const BtrfsMember& member : members)
        {
            // The second test matches a member listed under a hidden multipath path with its disk.
            if (member.device == disk || NamespaceDisk(member.device) == disk)
                users.push_back(shown + " is a member of the btrfs file system " + PrintableText(member.fsid));
        }
    }
    // The answer rests on the list itself, so callers must pass `users` in empty. After a failure
    // above it may already hold users found on earlier disks.
    return users.empty() ? Status::NoPartitions : Status::PartitionsFound;
}

std::vector<std::string> PartitionCheckDisks::PartitionNames(OsInterface& os, const std::vector<std::string>& disks)
{
    std::vector<std::string> names;
    for (const std::string& disk : disks)
    {
        std::vector<std::string> entries;
        // An unreadable disk is skipped because this only supplies names for the log and the
        // caller; Partitions gives the verdict.
        if (!os.ListDirectory("/sys/class/block/" + disk, entries))
            continue;
        for (const std::string& entry : entries)
        {
            std::string number;
            if (entry.compare(0, disk.size(), disk) == 0 &&
                os.ReadFile("/sys/class/block/" + disk + "/" + entry + "/partition", number))
                names.push_back(PrintableText(disk) + " has partition " + PrintableText(entry));
        }
    }
    return names;
}

// The result does not line up with `disks`, since unreadable and repeated ids are left out. To
// learn the id of one disk, pass that disk alone, as ForAttachedNamespace does.
std::vector<uint32_t> PartitionCheckDisks::NamespaceIds(OsInterface& os, const std::vector<std::string>& disks)
{
    std::vector<uint32_t> ids;
    for (const std::string& disk : disks)
    {
        std::string text;
        if (!os.ReadFile("/sys/class/block/" + disk + "/nsid", text))
            continue;
        text = Trimmed(text);
        // Ten digits are enough for any 32-bit value, and the largest such text, 9999999999, still
        // fits 64 bits, so std::stoull cannot throw here.
        if (text.empty() || text.size() > 10 || !AllDigits(text, 0, text.size()))
            continue;
        const uint64_t value = std::stoull(text);
        // Zero is no namespace id and FFFFFFFFh means every namespace, so 4294967294 is the
        // highest kept. The check comes before the cast, which would turn 4294967297 into 1.
        if (value == 0 || value > 0xFFFFFFFEull)
            continue;
        if (std::find(ids.begin(), ids.end(), static_cast<uint32_t>(value)) == ids.end())
            ids.push_back(static_cast<uint32_t>(value));
    }
    return ids;
}

} // namespace DeviceManagement
