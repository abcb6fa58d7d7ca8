/*
 * Reads directories, links, file status and small files, either from the machine's own tree or
 * from a copy of it under a root folder. Each path passes through HostPath just before the system
 * call, while the names returned to callers stay free of the root. The root and the mount setup
 * are set at construction, and no method here changes them. Failures come back as false or as an
 * empty result, not as exceptions.
 */
#include "devicemanagement/DiscoveryFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace DeviceManagement
{

namespace
{

// sysfs attributes are a page at most; the mount table of a busy machine is a few KiB.
constexpr size_t MaximumFileBytes = 64 * 1024;

// Removes trailing slashes so that HostPath can append an absolute path directly: "/rig//" becomes
// "/rig". A root of "/" becomes empty, which HostPath takes as the machine's own tree.
std::string NormaliseRoot(const std::string& root)
{
    std::string normalised = root;
    while (!normalised.empty() && normalised.back() == '/')
        normalised.pop_back();
    return normalised;
}

} // namespace

DiscoveryFileSystem::DiscoveryFileSystem() : partitionSetup_(Partition::MountSetup::Default())
{
}

DiscoveryFileSystem::DiscoveryFileSystem(const std::string& root)
    : root_(NormaliseRoot(root)), partitionSetup_(Partition::MountSetup::Default())
{
}

DiscoveryFileSystem::DiscoveryFileSystem(const std::string& root, const Partition::MountSetup& partitionSetup)
    : root_(NormaliseRoot(root)), partitionSetup_(partitionSetup)
{
}

std::string DiscoveryFileSystem::HostPath(const std::string& path) const
{
    if (root_.empty())
        return path;
    // With root "/rig", both "/dev/sg0" and "dev/sg0" become "/rig/dev/sg0".
    if (!path.empty() && path.front() == '/')
        return root_ + path;
    return root_ + "/" + path;
}

bool DiscoveryFileSystem::ListDirectory(const std::string& path, std::vector<std::string>& names) const
{
    // Clearing first means a failed open leaves no stale names; the return value tells an
    // unreadable folder from an empty one.
    names.clear();
    DIR* folder = opendir(HostPath(path).c_str());
    if (folder == nullptr)
        return false;
    while (const dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(folder);
    // std::string compares bytes as unsigned characters: "sg10" before "sg2", "nvme-fabrics"
    // before "nvme0", whatever LC_COLLATE says.
    std::sort(names.begin(), names.end());
    return true;
}

std::vector<std::string> DiscoveryFileSystem::ListDirectory(const std::string& path) const
{
    std::vector<std::string> names;
    ListDirectory(path, names);
    return names;
}

std::vector<std::string> DiscoveryFileSystem::ListDeviceNodes(const std::string& prefix) const
{
    std::vector<std::string> nodes;
    for (const std::string& name : ListDirectory("/dev"))
    {
        // A name shorter than the prefix compares unequal, so "sg" does not match "sg1"; an empty
        // prefix matches every entry.
        if (name.compare(0, prefix.size(), prefix) == 0)
            nodes.push_back("/dev/" + name);
    }
    return nodes;
}

bool DiscoveryFileSystem::ReadLink(const std::string& path, std::string& target) const
{
    target.clear();
    std::vector<char> buffer(256);
    for (;;)
    {
        const ssize_t length = readlink(HostPath(path).c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        // readlink cuts a long text without an error and adds no terminating zero. Only a length
        // below the buffer size proves the text is whole: a 256-byte link fills the first buffer
        // exactly and is read again with 512.
        if (static_cast<size_t>(length) < buffer.size())
        {
            target.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        // Doubling stops at 65536 bytes; a link that fills even that buffer is reported as
        // unreadable.
        if (buffer.size() >= 65536)
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

bool DiscoveryFileSystem::EntryExists(const std::string& path) const
{
    struct stat status{};
    return lstat(HostPath(path).c_str(), &status) == 0;
}

bool DiscoveryFileSystem::Exists(const std::string& path) const
{
    struct stat status{};
    return stat(HostPath(path).c_str(), &status) == 0;
}

bool DiscoveryFileSystem::CanOpenForReading(const std::string& path) const
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = open(HostPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

std::string DiscoveryFileSystem::ReadFileText(const std::string& path) const
{
    const int fd = open(HostPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return "";
    std::string text;
    char buffer[4096];
    while (text.size() < MaximumFileBytes)
    {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        // A read interrupted by a signal is repeated; any other error ends the loop and keeps the
        // text read so far.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    // Short reads can carry the text past the limit, since the loop tests the size only before a
    // read: 65535 bytes plus a full 4096 makes 69631, cut back to 65536.
    if (text.size() > MaximumFileBytes)
        text.resize(MaximumFileBytes);
    return text;
}

std::vector<MountInfoEntry> DiscoveryFileSystem::ReadMountTable() const
{
    // Reading through ReadFileText applies the root and the size limit to the mount table too.
    return ParseMountInfo(ReadFileText(MountInfoPath));
}

Partition* DiscoveryFileSystem::CreatePartition(const std::string& path) const
{
    return new Partition(path, partitionSetup_);
}

} // namespace DeviceManagement
