#pragma once

#include <string>
#include <utility>
#include <vector>

namespace DeviceManagement
{

class OsInterface;

// An exclusive open (O_EXCL) of block disks, held until it is released or destroyed. While this
// process holds a disk so, the kernel refuses it to every other exclusive claimant: a mount of
// it or of one of its partitions, swap, md, device-mapper, another file system's member list.
// That keeps a disk that was found free from coming into use while an erase runs on it. Plain
// opens (the tool's own command paths, a reader) are not affected.
//
// The nodes are opened through the operating-system interface that is current when taken.
class DiskClaim
{
public:
    DiskClaim() = default;
    ~DiskClaim();
    DiskClaim(DiskClaim&& other) noexcept;
    DiskClaim& operator=(DiskClaim&& other) noexcept;
    DiskClaim(const DiskClaim&) = delete;
    DiskClaim& operator=(const DiskClaim&) = delete;

    enum class Outcome
    {
        Held,   // now held (by this claim, or already by another claim of this process)
        Busy,   // the kernel has given the disk to another claimant (EBUSY)
        NoNode, // /dev has no node of that name (ENOENT)
        Failed, // the node could not be opened for another reason (`error` holds errno)
    };
    // Opens /dev/<disk> read-only and exclusively and keeps it. A disk some claim of this process
    // already holds is not opened again (the kernel would refuse the second exclusive open).
    Outcome Take(const std::string& disk, int* error = nullptr);
    // Closes every node this claim opened.
    void Release();
    // The disks this claim opened itself.
    std::vector<std::string> Disks() const;

    // True while some claim of this process holds /dev/<disk>: nobody else can have claimed it
    // since, so an exclusive probe of it would only meet the tool's own hold.
    static bool HeldByThisProcess(const std::string& disk);
    static std::string NodeOf(const std::string& disk) { return "/dev/" + disk; }

private:
    OsInterface* os_ = nullptr;
    std::vector<std::pair<std::string, int>> held_; // disk, descriptor
};

} // namespace DeviceManagement
