#include "core/MountOperations.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <list>

#include "core/FileSystem.h"
#include "core/StringConversions.h"

namespace
{
class SystemOperations : public MountOperations
{
public:
    bool MountReadOnly(const std::string& device, const std::string& folder) override
    {
        struct stat info;
        if (stat(device.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
        {
            return false;
        }
        // Try every block file system the kernel knows, as mount(8) does when it cannot
        // tell the type; a test mount never writes, runs or trusts anything on the partition.
        const unsigned long flags = MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_SILENT;
        std::list<std::string> lines;
        SplitString(ReadFileText("/proc/filesystems"), lines, "\n");
        for (const std::string& line : lines)
        {
            if (line.empty() || line.compare(0, 5, "nodev") == 0)
            {
                continue;
            }
            std::string type = line;
            CleanText(type);
            if (type.empty())
            {
                continue;
            }
            if (mount(device.c_str(), folder.c_str(), type.c_str(), flags, nullptr) == 0)
            {
                return true;
            }
        }
        return false;
    }

    bool Unmount(const std::string& folder) override
    {
        if (umount2(folder.c_str(), UMOUNT_NOFOLLOW) == 0)
        {
            return true;
        }
        // Only ever called for a mount this program made, so detaching a busy one is safe.
        return errno == EBUSY && umount2(folder.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) == 0;
    }

    bool MakeDirectory(const std::string& folder) override
    {
        return mkdir(folder.c_str(), 0755) == 0;
    }

    bool RemoveDirectory(const std::string& folder) override
    {
        return rmdir(folder.c_str()) == 0;
    }

    bool IsDirectory(const std::string& folder) override
    {
        struct stat info;
        return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    bool Exists(const std::string& path) override
    {
        struct stat info;
        return lstat(path.c_str(), &info) == 0;
    }
};
}  // namespace

MountOperations& SystemMountOperations()
{
    static SystemOperations operations;
    return operations;
}
