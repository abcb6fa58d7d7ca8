/*
 * Turns the text of the kernel's mount table into entries and answers questions about devices,
 * folders and space from them. ReadMountInfo feeds ParseMountInfo, which splits each line and then
 * decodes the escaped fields. IsDeviceMountedOn and IsMountPoint work on entries the caller has
 * already read. The GetPartition functions and IsListedByDiskFree instead go through FindMount,
 * which reads the table again on each call, so no result is cached. The three that report bytes
 * also ask the file system itself, through QuerySpace.
 */
#include "core/MountInfo.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <sstream>

#include "core/FileSystem.h"
#include "core/StringConversions.h"

namespace
{
bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// Callers must test the result for "" before comparing it: an entry's source may be empty too, and
// an unresolvable path would otherwise match it.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (path.empty() || realpath(path.c_str(), resolved) == nullptr)
    {
        return "";
    }
    return resolved;
}

// "major:minor" of a block device node, or "" when the path is not one.
std::string BlockDeviceNumber(const std::string& device)
{
    struct stat info;
    if (stat(device.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
    {
        return "";
    }
    return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
}

// Tries the text as given first, so a folder that can no longer be resolved still matches. Only
// the folder is resolved; the mount point is compared as the table gives it.
bool SameFolder(const std::string& mountPoint, const std::string& folder)
{
    if (folder.empty())
    {
        return false;
    }
    if (mountPoint == folder)
    {
        return true;
    }
    std::string resolved = RealPath(folder);
    return !resolved.empty() && mountPoint == resolved;
}

bool SameDevice(const MountInfoEntry& entry, const std::string& device)
{
    if (device.empty())
    {
        return false;
    }
    if (entry.source == device)
    {
        return true;
    }
    std::string resolved = RealPath(device);
    if (!resolved.empty() && entry.source == resolved)
    {
        return true;
    }
    // The root file system is often listed as /dev/root: the device number still tells.
    std::string number = BlockDeviceNumber(device);
    // A node with major 8 and minor 1 gives "8:1", the form used by the table's third field.
    return !number.empty() && entry.majorMinor == number;
}
}  // namespace

std::string DecodeMountInfoField(const std::string& field)
{
    std::string decoded;
    decoded.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i)
    {
        // The bound makes sure that three digits follow the backslash. A shorter or non-octal
        // sequence, such as "\04" at the end, is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
            IsOctal(field[i + 2]) && IsOctal(field[i + 3]))
        {
            // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Three octal digits reach 511, so the mask keeps the low byte: "\777" becomes 255.
            decoded.push_back(static_cast<char>(value & 0xFF));
            // Skips the digits, and the loop's own step passes the backslash. Decoded characters
            // are not scanned again, so "\134040" gives a backslash followed by "040", not a
            // blank.
            i += 3;
        }
        else
        {
            decoded.push_back(field[i]);
        }
    }
    return decoded;
}

std::vector<MountInfoEntry> ParseMountInfo(const std::string& text)
{
    std::vector<MountInfoEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // Fields are cut at single blanks (blanks inside a name are escaped), so an empty
        // field, such as an empty source, keeps its place.
        std::vector<std::string> fields = SplitString(line, " ");
        // Six fixed fields, optional tagged fields, "-", then type and source (and options).
        std::size_t dash = 6;
        // The search starts after the six fixed fields, so a mount point that is itself "-" cannot
        // be taken for the separator.
        while (dash < fields.size() && fields[dash] != "-")
        {
            ++dash;
        }
        // Without a separator, dash ends at fields.size() or stays at 6, and the second test drops
        // the line. With no optional fields dash is 6, so at least nine fields are needed.
        if (fields.size() < 6 || dash + 2 >= fields.size())
        {
            continue;
        }
        MountInfoEntry entry;
        entry.mountId = fields[0];
        entry.parentId = fields[1];
        entry.majorMinor = fields[2];
        // Decoding has to wait until the line is split, or a decoded blank would cut the name in
        // two.
        entry.root = DecodeMountInfoField(fields[3]);
        entry.mountPoint = DecodeMountInfoField(fields[4]);
        entry.mountOptions = fields[5];
        entry.fileSystemType = DecodeMountInfoField(fields[dash + 1]);
        entry.source = DecodeMountInfoField(fields[dash + 2]);
        if (dash + 3 < fields.size())
        {
            entry.superOptions = fields[dash + 3];
        }
        entries.push_back(entry);
    }
    return entries;
}

std::vector<MountInfoEntry> ReadMountInfo(const std::string& path)
{
    return ParseMountInfo(ReadFileText(path));
}

bool MountEntryNames(const MountInfoEntry& entry, const std::string& text)
{
    if (text.empty())
    {
        return false;
    }
    // The plain comparison comes first because a source need not be a path: "tmpfs" has to match
    // without being resolved.
    if (entry.source == text || entry.mountPoint == text)
    {
        return true;
    }
    std::string resolved = RealPath(text);
    return !resolved.empty() && (entry.source == resolved || entry.mountPoint == resolved);
}

bool IsDeviceMountedOn(const std::vector<MountInfoEntry>& entries, const std::string& device,
                       const std::string& folder)
{
    for (const MountInfoEntry& entry : entries)
    {
        // Both tests must hold for the same entry. The device on another folder, together with
        // another device on this folder, is no match.
        if (SameFolder(entry.mountPoint, folder) && SameDevice(entry, device))
        {
            return true;
        }
    }
    return false;
}

bool IsMountPoint(const std::vector<MountInfoEntry>& entries, const std::string& folder)
{
    for (const MountInfoEntry& entry : entries)
    {
        if (SameFolder(entry.mountPoint, folder))
        {
            return true;
        }
    }
    return false;
}

namespace
{
// The last mount the text names, as a whole field (df lists every mount; the last line won).
bool FindMount(const std::string& text, const std::string& mountInfoPath, MountInfoEntry& found)
{
    bool any = false;
    for (const MountInfoEntry& entry : ReadMountInfo(mountInfoPath))
    {
        if (MountEntryNames(entry, text))
        {
            // The loop runs on, so a later match replaces this one. The entry is copied because
            // the table lives only as long as the loop.
            found = entry;
            any = true;
        }
    }
    return any;
}

// Both figures are in bytes.
struct SpaceFigures
{
    uint64_t used = 0;
    uint64_t available = 0;
};

// Fills the figures only after the lookup and statvfs have both succeeded, which lets the callers
// leave their own result untouched on failure.
bool QuerySpace(const std::string& text, const std::string& mountInfoPath, SpaceFigures& figures)
{
    MountInfoEntry entry;
    if (!FindMount(text, mountInfoPath, entry))
    {
        return false;
    }
    struct statvfs info;
    if (statvfs(entry.mountPoint.c_str(), &info) != 0)
    {
        return false;
    }
    // statvfs counts its blocks in units of f_frsize; f_bsize stands in when that is 0.
    uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    // Capping the free count at the total keeps the unsigned subtraction below from wrapping. With
    // 1000 blocks, 400 free and a unit of 4096, used is 600 * 4096 = 2457600.
    uint64_t freeBlocks = info.f_bfree <= info.f_blocks ? info.f_bfree : info.f_blocks;
    figures.used = (static_cast<uint64_t>(info.f_blocks) - freeBlocks) * unit;
    // f_bavail leaves out blocks reserved for privileged users. They count neither as used nor as
    // available, so the total built from both can be below the file system's size.
    figures.available = static_cast<uint64_t>(info.f_bavail) * unit;
    return true;
}

// Rounds up: 512 gives 1, 513 gives 2 and 0 stays 0.
uint64_t BlocksOf512(uint64_t bytes)
{
    return (bytes + 511) / 512;
}
}  // namespace

bool GetPartitionUsedBytes(const std::string& text, int64_t& bytes, const std::string& mountInfoPath)
{
    SpaceFigures figures;
    if (!QuerySpace(text, mountInfoPath, figures))
    {
        return false;
    }
    bytes = static_cast<int64_t>(figures.used);
    return true;
}

bool GetPartitionFreeBytes(const std::string& text, int64_t& bytes, const std::string& mountInfoPath)
{
    SpaceFigures figures;
    if (!QuerySpace(text, mountInfoPath, figures))
    {
        return false;
    }
    bytes = static_cast<int64_t>(figures.available);
    return true;
}

bool GetPartitionTotalBytes(const std::string& text, int64_t& bytes, const std::string& mountInfoPath)
{
    SpaceFigures figures;
    if (!QuerySpace(text, mountInfoPath, figures))
    {
        return false;
    }
    // Each part is rounded before adding: 1000 used and 1024 available give (2 + 2) * 512 = 2048,
    // not 2024.
    bytes = static_cast<int64_t>((BlocksOf512(figures.used) + BlocksOf512(figures.available)) * 512);
    return true;
}

bool GetPartitionFileSystem(const std::string& text, std::string& fileSystem,
                            const std::string& mountInfoPath)
{
    MountInfoEntry entry;
    // Needs only the table and no statvfs call. A matching entry without a type counts as a
    // failure.
    if (!FindMount(text, mountInfoPath, entry) || entry.fileSystemType.empty())
    {
        return false;
    }
    fileSystem = entry.fileSystemType;
    return true;
}

bool IsListedByDiskFree(const std::string& text, const std::string& mountInfoPath)
{
    MountInfoEntry entry;
    return FindMount(text, mountInfoPath, entry);
}
