/*
 * Builds a descriptor's /proc/self/fd name and reads the path behind it.
 */
#include "core/DescriptorPath.h"

#include <limits.h>
#include <unistd.h>

std::string DescriptorName(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string HeldPath(int fd)
{
    char target[PATH_MAX + 1];
    const ssize_t length = readlink(DescriptorName(fd).c_str(), target, PATH_MAX);
    // readlink adds no NUL and cuts silently, so a full buffer counts as too long.
    if (length <= 0 || length >= PATH_MAX)
        return "";
    return std::string(target, static_cast<size_t>(length));
}
