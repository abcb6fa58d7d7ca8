#pragma once

#include <sys/types.h>

#include <string>

#include "core/MountOperations.h"

// The mount calls of a partition query behind one more guard: the folder a partition is mounted
// on must be a real directory (never a symbolic link) owned by root, so that nobody else can
// place the mount or reach into it. Everything else is passed to the wrapped calls.
class RootFolderMountOperations : public MountOperations
{
public:
    // `owner` is the user the folder must belong to (root outside tests).
    explicit RootFolderMountOperations(MountOperations& inner, uid_t owner = 0);

    // Refuses (false, nothing mounted) when the folder is not a directory owned by the owner.
    bool MountReadOnly(const std::string& device, const std::string& folder) override;
    bool Unmount(const std::string& folder) override;
    bool MakeDirectory(const std::string& folder) override;
    bool RemoveDirectory(const std::string& folder) override;
    // A real directory owned by the owner.
    bool IsDirectory(const std::string& folder) override;
    bool Exists(const std::string& path) override;

    // Whether the folder is a directory, not a link, and belongs to the owner (lstat).
    bool IsOwnedFolder(const std::string& folder) const;

    // The guard around the real system calls, owner root.
    static RootFolderMountOperations& System();

private:
    MountOperations* inner_;
    uid_t owner_;
};
