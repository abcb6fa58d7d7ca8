#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The kernel's mount table, read by whole fields. Devices and folders are always compared as
// whole fields, never as substrings (/dev/sda1 must not match /dev/sda10).

inline const std::string MountInfoPath = "/proc/self/mountinfo";

// One line of /proc/self/mountinfo, escapes (\040 and friends) decoded.
struct MountInfoEntry
{
    std::string mountId;
    std::string parentId;
    std::string majorMinor;      // "8:1"
    std::string root;            // root of the mount within the file system
    std::string mountPoint;
    std::string mountOptions;
    std::string fileSystemType;  // "ext4"
    std::string source;          // "/dev/sda1"
    std::string superOptions;
};

// Decodes the kernel's octal escapes (\ooo) of one field.
std::string DecodeMountInfoField(const std::string& field);
// Every well-formed line of the text, in order; malformed lines are skipped.
std::vector<MountInfoEntry> ParseMountInfo(const std::string& text);
// ParseMountInfo of the file; empty when it cannot be read.
std::vector<MountInfoEntry> ReadMountInfo(const std::string& path = MountInfoPath);

// True when the entry's source or mount point equals the text as a whole field. A path that
// resolves (realpath) to such a field matches as well.
bool MountEntryNames(const MountInfoEntry& entry, const std::string& text);
// True when an entry has this device as its source and this folder as its mount point.
bool IsDeviceMountedOn(const std::vector<MountInfoEntry>& entries, const std::string& device,
                       const std::string& folder);
// True when anything is mounted on the folder.
bool IsMountPoint(const std::vector<MountInfoEntry>& entries, const std::string& folder);

// The text names a partition by its device or its mount point, compared as a whole field of
// the mount table (the last matching mount wins). Each is false when nothing matches or the
// file system cannot be asked, and the result is then left unchanged.
bool GetPartitionUsedBytes(const std::string& text, int64_t& bytes,
                           const std::string& mountInfoPath = MountInfoPath);
bool GetPartitionFreeBytes(const std::string& text, int64_t& bytes,
                           const std::string& mountInfoPath = MountInfoPath);
// Used plus available, each counted in 512-byte blocks (rounded up), times 512.
bool GetPartitionTotalBytes(const std::string& text, int64_t& bytes,
                            const std::string& mountInfoPath = MountInfoPath);
bool GetPartitionFileSystem(const std::string& text, std::string& fileSystem,
                            const std::string& mountInfoPath = MountInfoPath);
// Whether the mount table names the text as a device or a mount point.
bool IsListedByDiskFree(const std::string& text, const std::string& mountInfoPath = MountInfoPath);
