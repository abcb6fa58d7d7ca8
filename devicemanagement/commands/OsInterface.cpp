#include "devicemanagement/commands/OsInterface.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "core/TrustedPath.h"

namespace DeviceManagement
{

namespace
{
OsInterface* g_current = nullptr;

// Where `base` really is, when nobody but root or the effective user can change what the folder
// made in it leads to: a link is followed only when root or this user owns it, and the folder it
// leads to and every folder above must pass the trusted-folder rule (a folder writable by all,
// such as /tmp, only when root owns it and it is sticky, so the folder made there cannot be
// renamed or swapped by anyone else).
bool UsableBase(const std::string& base, std::string& resolved)
{
    struct stat status
    {
    };
    if (::lstat(base.c_str(), &status) != 0)
        return false;
    if (S_ISLNK(status.st_mode) && !IsOwnedByRootOrUs(status))
        return false;
    std::unique_ptr<char, void (*)(void*)> real(::realpath(base.c_str(), nullptr), ::free);
    if (!real)
        return false;
    resolved = real.get();
    return ::lstat(resolved.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && IsTrustedStatus(status, true) &&
           AreFoldersAboveTrusted(resolved);
}

// Keeps the error of the step that got furthest among the folders tried.
struct FurthestError
{
    int step = -1;
    int error = ENOENT;
    void Note(int at, int value)
    {
        if (at > step)
        {
            step = at;
            error = value;
        }
    }
};
} // namespace

OsInterface::~OsInterface() = default;

int OsInterface::Open(const std::string& path, int flags)
{
    return ::open(path.c_str(), flags | O_CLOEXEC);
}

int OsInterface::Close(int fd)
{
    return ::close(fd);
}

int OsInterface::Ioctl(int fd, unsigned long request, void* argument)
{
    return ::ioctl(fd, request, argument);
}

bool OsInterface::ReadFile(const std::string& path, std::string& contents)
{
    contents.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    bool ok = true;
    for (;;)
    {
        ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (got == 0)
            break;
        contents.append(buffer, static_cast<size_t>(got));
        // sysfs attributes are small; a runaway file is not one.
        if (contents.size() > (1u << 20))
        {
            ok = false;
            break;
        }
    }
    int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool OsInterface::ListDirectory(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir)
        return false;
    errno = 0;
    while (dirent* entry = ::readdir(dir.get()))
    {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return errno == 0;
}

bool OsInterface::ResolvePath(const std::string& path, std::string& resolved)
{
    resolved.clear();
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), ::free);
    if (!real)
        return false;
    resolved = real.get();
    return true;
}

int OsInterface::Fstat(int fd, struct stat& status)
{
    return ::fstat(fd, &status);
}

int OsInterface::Stat(const std::string& path, struct stat& status)
{
    return ::stat(path.c_str(), &status);
}

int OsInterface::OpenPrivateBlockNode(dev_t number, int flags)
{
    return OpenPrivateBlockNodeIn(PrivateNodeBases(), number, flags);
}

const std::vector<std::string>& OsInterface::PrivateNodeBases()
{
    // A device node opens only on a file system mounted without "nodev" (otherwise EACCES).
    // /dev comes first: devtmpfs on a host, and in a container or chroot the folder made for
    // its nodes; only root writes there. /run is root's own but often nodev; /var/tmp is most
    // often on the root file system, which allows nodes; /tmp last, as it is often a nodev tmpfs.
    static const std::vector<std::string> bases{"/dev", "/run", "/var/tmp", "/tmp"};
    return bases;
}

int OsInterface::OpenPrivateBlockNodeIn(const std::vector<std::string>& bases, dev_t number, int flags)
{
    FurthestError failure;
    for (const std::string& base : bases)
    {
        std::string resolved;
        if (!UsableBase(base, resolved))
        {
            failure.Note(0, EACCES);
            continue;
        }
        // mkdtemp makes the folder 0700: nobody but the effective user (root) enters it.
        std::string folder = (resolved == "/" ? "" : resolved) + "/.quillon-node.XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
        {
            failure.Note(1, errno);
            continue;
        }
        const std::string node = folder + "/disk";
        int fd = -1;
        int openError = 0;
        if (::mknod(node.c_str(), S_IFBLK | S_IRUSR | S_IWUSR, number) != 0)
            failure.Note(2, errno);
        else
        {
            fd = ::open(node.c_str(), flags | O_CLOEXEC);
            openError = fd < 0 ? errno : 0;
            ::unlink(node.c_str());
        }
        ::rmdir(folder.c_str());
        if (fd >= 0)
            return fd;
        // The disk is claimed: every other folder would say the same.
        if (openError == EBUSY)
        {
            errno = EBUSY;
            return -1;
        }
        if (openError != 0)
            failure.Note(3, openError);
    }
    errno = failure.error;
    return -1;
}

OsInterface& OsInterface::Linux()
{
    static OsInterface linuxKernel;
    return linuxKernel;
}

OsInterface& OsInterface::Current()
{
    return g_current ? *g_current : Linux();
}

void OsInterface::SetCurrent(OsInterface* os)
{
    g_current = os;
}

OsInterface::Scope::Scope(OsInterface& os) : previous_(g_current)
{
    g_current = &os;
}

OsInterface::Scope::~Scope()
{
    g_current = previous_;
}

} // namespace DeviceManagement
