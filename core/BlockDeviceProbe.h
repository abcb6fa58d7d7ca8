#pragma once

#include <string>
#include <vector>

// What a block device (or an image file) holds, read from its own superblocks with libblkid, the
// library mount(8) uses. Nothing is mounted and nothing is written; the device is opened
// read-only.
class BlockDeviceProbe
{
public:
    enum class Outcome
    {
        Found,     // one file system or other signature, named by Type()
        Nothing,   // no signature was recognised
        Ambiguous, // signatures of several kinds: mount(8) refuses to guess, and so does this
        Failed     // the device cannot be opened or read
    };

    explicit BlockDeviceProbe(const std::string& path);

    Outcome GetOutcome() const { return outcome_; }
    // The signature's name as libblkid gives it ("vfat", "ext4", "swap", "crypto_LUKS", ...).
    const std::string& Type() const { return type_; }
    // "filesystem", "raid", "crypto", "other" (swap, ...); empty when unknown.
    const std::string& Usage() const { return usage_; }
    // A file system that mount(2) can take under Type().
    bool IsFileSystem() const { return outcome_ == Outcome::Found && usage_ == "filesystem" && !type_.empty(); }

    // The file-system types a read-only test mount tries, in order: the probed type alone when
    // the device holds a file system; none when it holds something else (a RAID member, an
    // encrypted volume, swap), which must never be mounted; and when nothing was recognised,
    // every block file system of `procFilesystems` (the text of /proc/filesystems).
    std::vector<std::string> MountTypes(const std::string& procFilesystems) const;

private:
    Outcome outcome_ = Outcome::Failed;
    std::string type_;
    std::string usage_;
};
