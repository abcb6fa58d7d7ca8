#pragma once

#include <cstdint>
#include <string>

class MountOperations;
class TextTable;

namespace XmlMessaging
{
class Object;
}

namespace DeviceManagement
{

class Device;

// One partition the operating system shows on a drive: its block-device path, the file-system
// type on it and whether it holds the running system. The type and the space figures come from
// mounting the partition read-only (nosuid, nodev, noexec) on the test folder for the length of
// one query; only a mount made here is undone. Nothing reaches a shell. The mounting itself and
// the mount-table lookups are core's: TestFolderMount, MountInfo, and MountOperations with its
// RootFolderMountOperations guard.
//
// Owned by the drive whose partition list holds it, or by a selection that holds a clone.
class Partition
{
public:
    // Where and how a partition is mounted for a query. The default is the test folder, the
    // process's mount table and the real system calls behind a guard that refuses a folder that
    // is a symbolic link or is not owned by root. Tests give a temporary folder and fake calls.
    struct MountSetup
    {
        std::string folder;
        std::string mountInfoPath;
        MountOperations* operations = nullptr;

        static MountSetup Default();
    };

    // Sets the path, number -1, flags false, then detects the file system.
    explicit Partition(const std::string& path);
    Partition(const std::string& path, const MountSetup& setup);
    ~Partition();
    Partition(const Partition&) = delete;
    Partition& operator=(const Partition&) = delete;

    // A new partition on the same path and mount setup (detected again), then the file-system
    // text, both flags and the number copied over it. The caller owns it.
    Partition* Clone() const;

    std::string GetPath() const { return path_; }
    std::string GetDevicePath() const { return path_; }
    std::string GetFileSystem() const { return fileSystem_; }
    void SetFileSystem(const std::string& fileSystem) { fileSystem_ = fileSystem; }
    // Exact, case-sensitive comparisons with "RAW" and "NTFS".
    bool IsRaw() const { return fileSystem_ == "RAW"; }
    bool IsNtfs() const { return fileSystem_ == "NTFS"; }
    bool IsOSPartition() const { return osPartition_; }
    void SetOSPartition(bool os) { osPartition_ = os; }
    bool GetState() const { return state_; }
    void SetState(bool state) { state_ = state; }
    int64_t GetNumber() const { return number_; }
    void SetNumber(int64_t number) { number_ = number; }
    const MountSetup& GetMountSetup() const { return setup_; }

    // Whether `path` names this partition's device: the whole path, never a prefix
    // (/dev/sda1 is not /dev/sda10).
    bool IsPath(const std::string& path) const;

    // Mounts, reads the file-system type of the folder's mount, unmounts; empty when nothing
    // was found. Clears the state flag.
    void DetectFileSystem();

    // Byte counts of the mounted file system, -1 when not available.
    int64_t GetFreeSpace() const;
    // Used plus available.
    int64_t GetLogicalSize() const;
    int64_t GetUsedSpace() const;
    // free x 100 / total; 0 when either is not available or the total is 0.
    double GetFreePercentage() const;
    int64_t GetFreePercentageInteger() const;
    // The test-folder record's counters; always 0.
    int64_t GetNumber64() const;
    int32_t GetNumberA() const;
    int32_t GetNumberB() const;
    int32_t GetNumberC() const;

    // One data row: "", path (+ "*" for the OS partition), "free / total" (each "Unknown" when
    // not available, else a size in base 1024 with two decimals), file system; then the header
    // row "Index", "Partition", "Free / Total", "Type". The caller owns the table.
    TextTable* GetInformationTable() const;
    std::string ToDelimitedText(const std::string& separator, bool includeHeaders = true) const;
    std::string ToDelimitedText(const char* separator, bool includeHeaders = true) const;
    std::string ToDelimitedText(bool includeHeaders) const;
    std::string ToDelimitedText() const;
    std::string ToText(bool indent = false, bool boxed = true) const;
    bool WriteText(const std::string& path, bool indent, bool append = false, bool boxed = true) const;
    bool WriteDelimited(const std::string& path, const std::string& separator, bool append = false,
                        bool includeHeaders = true) const;

    // The message form: Object "Partition" ("direction" "io") with Path, LogicalSize, FreeSpace,
    // UsedSpace, FreePercentage, Type and Id (the identifier of this path on the drive). The
    // caller owns it.
    XmlMessaging::Object* ToXmlObject(const Device* drive) const;
    // The identifier of a partition on a drive: the hash of the drive's serial number, model
    // number and the partition path.
    static uint64_t MakeIdentifier(const std::string& serialNumber, const std::string& modelNumber,
                                   const std::string& path);

private:
    enum class Counter
    {
        Free,
        Total,
        Used,
    };
    int64_t QuerySpace(Counter counter) const;

    std::string path_;
    std::string fileSystem_;
    bool state_ = false;
    bool osPartition_ = false;
    int64_t number_ = -1;
    MountSetup setup_;
};

} // namespace DeviceManagement

// Callers outside the device layer name the partition without its namespace.
using DeviceManagement::Partition;
