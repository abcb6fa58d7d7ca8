#include "devicemanagement/DiskClaim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include "core/StringConversions.h"
#include "devicemanagement/commands/OsInterface.h"

namespace DeviceManagement
{

namespace
{
// The disks every claim of this process holds. Claims may be taken from several threads.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::multiset<std::string>& Registry()
{
    static std::multiset<std::string> held;
    return held;
}

// A FIFO or a tty put where the disk's node should be neither blocks the open nor becomes the
// controlling terminal; block devices honour the exclusive claim with O_NONBLOCK all the same.
constexpr int ClaimFlags = O_RDONLY | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// One decimal number of at most nine digits (a device number part fits in 32 bits).
bool ReadNumber(const std::string& part, unsigned& value)
{
    if (part.empty() || part.size() > 9 || !IsDigits(part))
        return false;
    value = static_cast<unsigned>(std::stoul(part));
    return true;
}

// The disk's device number from /sys/class/block/<disk>/dev ("major:minor" and a newline).
bool NumberOf(OsInterface& os, const std::string& disk, dev_t& number)
{
    std::string text;
    if (!os.ReadFile("/sys/class/block/" + disk + "/dev", text))
        return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    const size_t colon = text.find(':');
    unsigned major = 0;
    unsigned minor = 0;
    if (colon == std::string::npos || !ReadNumber(text.substr(0, colon), major) ||
        !ReadNumber(text.substr(colon + 1), minor))
        return false;
    number = makedev(major, minor);
    return true;
}

bool IsBlockOf(const struct stat& status, dev_t number)
{
    return S_ISBLK(status.st_mode) && status.st_rdev == number;
}

// Whether an open descriptor is the disk itself.
bool OpenedThatDisk(OsInterface& os, int fd, dev_t number)
{
    struct stat status
    {
    };
    return os.Fstat(fd, status) == 0 && IsBlockOf(status, number);
}
} // namespace

DiskClaim::~DiskClaim()
{
    Release();
}

DiskClaim::DiskClaim(DiskClaim&& other) noexcept : os_(other.os_), held_(std::move(other.held_))
{
    other.held_.clear();
}

DiskClaim& DiskClaim::operator=(DiskClaim&& other) noexcept
{
    if (this != &other)
    {
        Release();
        os_ = other.os_;
        held_ = std::move(other.held_);
        other.held_.clear();
    }
    return *this;
}

DiskClaim::Result DiskClaim::Take(const std::string& disk)
{
    Result result;
    if (HeldByThisProcess(disk))
    {
        result.outcome = Outcome::Held;
        return result;
    }
    OsInterface& os = os_ != nullptr ? *os_ : OsInterface::Current();
    dev_t number = 0;
    if (!NumberOf(os, disk, number))
    {
        result.outcome = Outcome::NoNumber;
        return result;
    }
    // The node under /dev, when it is the disk: checked on the descriptor, so what was checked is
    // what is held.
    const std::string node = DevNodeOf(disk);
    int fd = os.Open(node, ClaimFlags);
    if (fd >= 0)
    {
        if (OpenedThatDisk(os, fd, number))
        {
            result.devNode = DevNode::ThatDisk;
            Keep(os, disk, fd);
            result.outcome = Outcome::Held;
            return result;
        }
        os.Close(fd);
        result.devNode = DevNode::OtherThing;
    }
    else
    {
        const int saved = errno;
        struct stat status
        {
        };
        if (os.Stat(node, status) == 0 && IsBlockOf(status, number))
        {
            // The disk's own node refused: that is the disk's answer.
            result.devNode = DevNode::ThatDisk;
            result.error = saved;
            result.outcome = saved == EBUSY ? Outcome::Busy : Outcome::Failed;
            return result;
        }
        result.devNode = saved == ENOENT ? DevNode::Missing : DevNode::OtherThing;
    }

    result.privateNode = true;
    fd = os.OpenPrivateBlockNode(number, ClaimFlags);
    if (fd < 0)
    {
        result.error = errno;
        result.outcome = result.error == EBUSY ? Outcome::Busy : Outcome::Failed;
        return result;
    }
    if (!OpenedThatDisk(os, fd, number))
    {
        os.Close(fd);
        result.error = ENXIO;
        return result;
    }
    Keep(os, disk, fd);
    result.outcome = Outcome::Held;
    return result;
}

void DiskClaim::Keep(OsInterface& os, const std::string& disk, int fd)
{
    os_ = &os;
    held_.emplace_back(disk, fd);
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry().insert(disk);
}

void DiskClaim::Release()
{
    for (const auto& [disk, fd] : held_)
    {
        os_->Close(fd);
        std::lock_guard<std::mutex> lock(RegistryLock());
        auto it = Registry().find(disk);
        if (it != Registry().end())
            Registry().erase(it);
    }
    held_.clear();
}

std::vector<std::string> DiskClaim::Disks() const
{
    std::vector<std::string> disks;
    for (const auto& entry : held_)
        disks.push_back(entry.first);
    return disks;
}

bool DiskClaim::HeldByThisProcess(const std::string& disk)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    return Registry().count(disk) != 0;
}

} // namespace DeviceManagement
