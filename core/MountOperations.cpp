#include "core/MountOperations.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/BlockDeviceProbe.h"
#include "core/FileSystem.h"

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
        // The type comes from the partition itself, as mount(8) reads it: the kernel then loads
        // the file system's module when it is not loaded yet (vfat, exfat, xfs, ...), which a
        // walk over /proc/filesystems would never try. A test mount never writes, runs or
        // trusts anything on the partition.
        const unsigned long flags = MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_SILENT;
        const BlockDeviceProbe probe(device);
        for (const std::string& type : probe.MountTypes(ReadFileText("/proc/filesystems")))
        {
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
