/*
 * Wraps another set of mount operations and adds an ownership test on the folder to two of them,
 * mounting and the directory query. Both go through the same lstat test, and the other calls are
 * forwarded as they come.
 */
#include "core/RootFolderMountOperations.h"

#include <sys/stat.h>

// Only the address of `inner` is kept, so it must outlive this object.
RootFolderMountOperations::RootFolderMountOperations(MountOperations& inner, uid_t owner)
    : inner_(&inner), owner_(owner)
{
}

bool RootFolderMountOperations::IsOwnedFolder(const std::string& folder) const
{
    struct stat status
    {
    };
    // lstat reports on a link itself, so a link to a directory fails the S_ISDIR test below. A
    // folder that cannot be examined counts as not owned.
    if (folder.empty() || lstat(folder.c_str(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == owner_;
}

bool RootFolderMountOperations::MountReadOnly(const std::string& device, const std::string& folder)
{
    if (!IsOwnedFolder(folder))
        return false;
    return inner_->MountReadOnly(device, folder);
}

bool RootFolderMountOperations::Unmount(const std::string& folder)
{
    return inner_->Unmount(folder);
}

bool RootFolderMountOperations::MakeDirectory(const std::string& folder)
{
    return inner_->MakeDirectory(folder);
}

bool RootFolderMountOperations::RemoveDirectory(const std::string& folder)
{
    return inner_->RemoveDirectory(folder);
}

bool RootFolderMountOperations::IsDirectory(const std::string& folder)
{
    return inner_->IsDirectory(folder) && IsOwnedFolder(folder);
}

bool RootFolderMountOperations::Exists(const std::string& path)
{
    return inner_->Exists(path);
}

RootFolderMountOperations& RootFolderMountOperations::System()
{
    // Built on the first call and shared by all later ones.
    static RootFolderMountOperations operations(SystemMountOperations(), 0);
    return operations;
}
