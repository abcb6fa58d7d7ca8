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
// A disk is opened through /dev/<disk> when that node is the disk (a block device of the number
// sysfs gives it); when the node is missing (a container handed only the SCSI generic nodes, a
// static or chroot /dev) or is something else (a file, a FIFO, another disk after a renumbering),
// through a node of the tool's own made from that number. The nodes are opened through the
// operating-system interface that is current when taken.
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
        Held,     // now held (by this claim, or already by another claim of this process)
        Busy,     // the kernel has given the disk to another claimant (EBUSY)
        NoNumber, // sysfs does not give the disk's device number, so no node can be trusted
        Failed,   // the disk could not be opened for another reason (`error` holds errno)
    };
    // What /dev/<disk> turned out to be.
    enum class DevNode
    {
        Unknown,    // not looked at (already held, or no number)
        ThatDisk,   // a block node of the disk's number
        Missing,    // no node of that name
        OtherThing, // a node of something else: a file, a FIFO, another device
    };
    struct Result
    {
        Outcome outcome = Outcome::Failed;
        DevNode devNode = DevNode::Unknown;
        bool privateNode = false; // the answer came through a node of the tool's own
        int error = 0;            // errno of a failure
    };
    // Opens the disk read-only and exclusively and keeps it. A disk some claim of this process
    // already holds is not opened again (the kernel would refuse the second exclusive open).
    Result Take(const std::string& disk);
    // Closes every node this claim opened.
    void Release();
    // The disks this claim opened itself.
    std::vector<std::string> Disks() const;

    // True while some claim of this process holds the disk: nobody else can have claimed it
    // since, so an exclusive probe of it would only meet the tool's own hold.
    static bool HeldByThisProcess(const std::string& disk);
    // The disk's node under /dev, as a dynamic /dev names it.
    static std::string DevNodeOf(const std::string& disk) { return "/dev/" + disk; }

private:
    void Keep(OsInterface& os, const std::string& disk, int fd);

    OsInterface* os_ = nullptr;
    std::vector<std::pair<std::string, int>> held_; // disk, descriptor
};

} // namespace DeviceManagement
