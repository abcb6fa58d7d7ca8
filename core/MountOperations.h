#pragma once

#include <string>

// The system calls behind the test-folder mount, behind an interface so that tests can run
// without root. Every call takes its paths as plain arguments: no shell is involved.
class MountOperations
{
public:
    virtual ~MountOperations() = default;

    // Mounts the block device on the folder read-only, nosuid, nodev and noexec, with the type
    // its superblock names (BlockDeviceProbe::MountTypes). False when the device is not a block
    // device, holds no file system or none of the types takes it.
    virtual bool MountReadOnly(const std::string& device, const std::string& folder) = 0;
    // Unmounts what this program mounted on the folder (lazily only when it is busy).
    virtual bool Unmount(const std::string& folder) = 0;
    virtual bool MakeDirectory(const std::string& folder) = 0;
    virtual bool RemoveDirectory(const std::string& folder) = 0;
    // True for a real directory (a symbolic link is not one).
    virtual bool IsDirectory(const std::string& folder) = 0;
    // True when the path can be stat'ed (lstat: a dangling link exists).
    virtual bool Exists(const std::string& path) = 0;
};

// The real system calls: mount(2), umount2(2), mkdir(2), rmdir(2), lstat(2).
MountOperations& SystemMountOperations();
