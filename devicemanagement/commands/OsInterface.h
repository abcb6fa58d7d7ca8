#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace DeviceManagement
{

// The few operating-system calls the command paths make: device nodes (open, close, ioctl, what
// a node or descriptor is) and sysfs (small files, directory listings, link resolution). The
// base class is the real Linux kernel; tests install a fake kernel that answers the same way,
// failure forms included.
// Calls follow the Linux conventions: -1 with errno set on failure.
class OsInterface
{
public:
    virtual ~OsInterface();

    virtual int Open(const std::string& path, int flags);
    virtual int Close(int fd);
    virtual int Ioctl(int fd, unsigned long request, void* argument);
    // The whole of a small file such as a sysfs attribute; false when it cannot be read.
    virtual bool ReadFile(const std::string& path, std::string& contents);
    // Entry names without "." and ".."; false when the directory cannot be read.
    virtual bool ListDirectory(const std::string& path, std::vector<std::string>& names);
    // The canonical absolute path with every link resolved; false when it does not exist.
    virtual bool ResolvePath(const std::string& path, std::string& resolved);
    // What a descriptor refers to (fstat), and what a path names, links followed (stat).
    virtual int Fstat(int fd, struct stat& status);
    virtual int Stat(const std::string& path, struct stat& status);
    // Opens the block device `number` through a node of this process's own: made in a new folder
    // only the effective user can enter, opened with `flags`, then node and folder removed at once
    // (the descriptor stays open). For a disk that has no right node under /dev. EBUSY from the
    // open is given back as soon as it is met; otherwise the error of the step that got furthest.
    virtual int OpenPrivateBlockNode(dev_t number, int flags);

    // The folders such a node is made in, tried in order (why, at the definition).
    static const std::vector<std::string>& PrivateNodeBases();
    // As OpenPrivateBlockNode on the real kernel, in the given folders.
    static int OpenPrivateBlockNodeIn(const std::vector<std::string>& bases, dev_t number, int flags);

    // The real kernel.
    static OsInterface& Linux();
    // What new paths use: the real kernel unless a test installed another.
    static OsInterface& Current();
    // Null restores the real kernel. Not thread-safe: tests install before they build paths.
    static void SetCurrent(OsInterface* os);

    // Installs an interface for the life of the object and restores the previous one after.
    class Scope
    {
    public:
        explicit Scope(OsInterface& os);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        OsInterface* previous_;
    };
};

} // namespace DeviceManagement
