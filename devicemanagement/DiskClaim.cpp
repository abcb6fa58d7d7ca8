#include "devicemanagement/DiskClaim.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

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

DiskClaim::Outcome DiskClaim::Take(const std::string& disk, int* error)
{
    if (error != nullptr)
        *error = 0;
    if (HeldByThisProcess(disk))
        return Outcome::Held;
    OsInterface& os = os_ != nullptr ? *os_ : OsInterface::Current();
    const int fd = os.Open(NodeOf(disk), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (fd < 0)
    {
        const int saved = errno;
        if (error != nullptr)
            *error = saved;
        if (saved == EBUSY)
            return Outcome::Busy;
        return saved == ENOENT ? Outcome::NoNode : Outcome::Failed;
    }
    os_ = &os;
    held_.emplace_back(disk, fd);
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry().insert(disk);
    return Outcome::Held;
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
