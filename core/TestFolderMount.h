#pragma once

#include <cstdint>
#include <string>

class FileAccess;
class MountOperations;

// A partition mounted on the test folder for the object's lifetime (read-only, nosuid, nodev,
// noexec). Only what this object mounted is unmounted, and only a folder it made is removed:
// a device that was already mounted on the folder stays mounted, and something else mounted
// there is left alone (the mount then fails).
class TestFolderMount
{
public:
    // Mounts the device on TestFolderPath (the result of Mount is not kept).
    explicit TestFolderMount(const std::string& devicePath);
    // The same on another folder, mount table and set of system calls (the test seam).
    TestFolderMount(const std::string& devicePath, const std::string& folder,
                    const std::string& mountInfoPath, MountOperations& operations);
    ~TestFolderMount();

    TestFolderMount(const TestFolderMount&) = delete;
    TestFolderMount& operator=(const TestFolderMount&) = delete;

    // True when the device is (or already was) mounted on the folder.
    bool Mount();
    // A new FileAccess (owned by the caller) on folder + "/" + fileName; null for a name that
    // is empty, holds "/" or is "." or "..".
    FileAccess* OpenFileInFolder(const std::string& fileName) const;

    const std::string& GetDevicePath() const;
    const std::string& GetFolder() const;
    const std::string& GetMountInfoPath() const;
    // Whether this object mounted the device itself (and so will unmount it).
    bool MountedHere() const;

    // Never written; always 0.
    uint64_t GetNumber64() const;
    int32_t GetNumberA() const;
    int32_t GetNumberB() const;
    int32_t GetNumberC() const;

private:
    std::string devicePath_;
    std::string folder_;
    uint64_t number64_ = 0;
    int32_t numberA_ = 0;
    int32_t numberB_ = 0;
    int32_t numberC_ = 0;
    std::string mountInfoPath_;
    MountOperations* operations_;
    bool mountedHere_ = false;
    bool folderMadeHere_ = false;
};

// Whether the mount table shows the object's device on its folder.
bool IsMounted(const TestFolderMount& mount);
