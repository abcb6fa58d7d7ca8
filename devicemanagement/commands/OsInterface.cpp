#include "devicemanagement/commands/OsInterface.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace DeviceManagement
{

namespace
{
OsInterface* g_current = nullptr;
}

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
