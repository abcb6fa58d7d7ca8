/*
 * Mounts a device on a folder for the lifetime of an object and undoes only its own steps. The
 * constructor calls Mount, which checks the mount table, prepares the folder and then mounts. Two
 * flags record what succeeded, and the destructor acts on those alone.
 */
#include "core/TestFolderMount.h"

#include "core/FileAccess.h"
#include "core/MountInfo.h"
#include "core/MountOperations.h"
#include "core/Platform.h"

TestFolderMount::TestFolderMount(const std::string& devicePath)
    : TestFolderMount(devicePath, TestFolderPath, MountInfoPath, SystemMountOperations())
{
}

// Only the address of the operations is kept, and the destructor calls through it, so they must
// outlive this object.
TestFolderMount::TestFolderMount(const std::string& devicePath, const std::string& folder,
                                 const std::string& mountInfoPath, MountOperations& operations)
    : devicePath_(devicePath), folder_(folder), mountInfoPath_(mountInfoPath), operations_(&operations)
{
    Mount();
}

TestFolderMount::~TestFolderMount()
{
    // Unmounting comes first because a directory can't be removed while it is a mount point.
    if (mountedHere_)
    {
        operations_->Unmount(folder_);
    }
    if (folderMadeHere_)
    {
        operations_->RemoveDirectory(folder_);
    }
}

bool TestFolderMount::Mount()
{
    std::vector<MountInfoEntry> entries = ReadMountInfo(mountInfoPath_);
    // Returns without touching the flags, so a device mounted beforehand isn't claimed, and a
    // repeated call after a successful mount keeps the claim.
    if (IsDeviceMountedOn(entries, devicePath_, folder_))
    {
        return true;
    }
    if (devicePath_.empty())
    {
        return false;
    }
    // Something else is mounted on the folder: it is not ours to unmount.
    if (IsMountPoint(entries, folder_))
    {
        return false;
    }
    if (operations_->Exists(folder_))
    {
        // Never mount through a symbolic link or onto a file.
        if (!operations_->IsDirectory(folder_))
        {
            return false;
        }
        // An empty folder left by an earlier run is made afresh; a non-empty one is kept.
        operations_->RemoveDirectory(folder_);
    }
    if (operations_->MakeDirectory(folder_))
    {
        // Set before the mount is tried, so the destructor also removes the folder when mounting
        // fails.
        folderMadeHere_ = true;
    }
    else if (!operations_->IsDirectory(folder_))
    {
        return false;
    }
    mountedHere_ = operations_->MountReadOnly(devicePath_, folder_);
    return mountedHere_;
}

FileAccess* TestFolderMount::OpenFileInFolder(const std::string& fileName) const
{
    // The name must stay inside the folder.
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find('/') != std::string::npos)
    {
        return nullptr;
    }
    return new FileAccess(folder_ + "/" + fileName);
}

const std::string& TestFolderMount::GetDevicePath() const
{
    return devicePath_;
}

const std::string& TestFolderMount::GetFolder() const
{
    return folder_;
}

const std::string& TestFolderMount::GetMountInfoPath() const
{
    return mountInfoPath_;
}

bool TestFolderMount::MountedHere() const
{
    return mountedHere_;
}

uint64_t TestFolderMount::GetNumber64() const
{
    return number64_;
}

int32_t TestFolderMount::GetNumberA() const
{
    return numberA_;
}

int32_t TestFolderMount::GetNumberB() const
{
    return numberB_;
}

int32_t TestFolderMount::GetNumberC() const
{
    return numberC_;
}

// Reads the mount table afresh on each call, so it reflects the present state and not the flags.
bool IsMounted(const TestFolderMount& mount)
{
    return IsDeviceMountedOn(ReadMountInfo(mount.GetMountInfoPath()), mount.GetDevicePath(),
                             mount.GetFolder());
}
