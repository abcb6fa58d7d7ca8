#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/MountOperations.h"

namespace QuillonTest
{

// A mount layer for tests whose folder calls are the real ones (so the folders under a scratch
// folder decide), with the mounts themselves left to the test: nothing needs root.
class ScratchFolderMounts : public MountOperations
{
public:
    bool MakeDirectory(const std::string& folder) override { return mkdir(folder.c_str(), 0700) == 0; }
    bool RemoveDirectory(const std::string& folder) override { return rmdir(folder.c_str()) == 0; }
    bool IsDirectory(const std::string& folder) override
    {
        struct stat status
        {
        };
        return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }
    bool Exists(const std::string& path) override
    {
        struct stat status
        {
        };
        return lstat(path.c_str(), &status) == 0;
    }
};

} // namespace QuillonTest
