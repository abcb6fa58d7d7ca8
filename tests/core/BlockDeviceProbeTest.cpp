#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/BlockDeviceProbe.h"
#include "support/TempDirectory.h"

namespace
{

using Bytes = std::vector<uint8_t>;

void Put(Bytes& image, size_t offset, const Bytes& bytes)
{
    std::memcpy(image.data() + offset, bytes.data(), bytes.size());
}
void PutText(Bytes& image, size_t offset, const char* text)
{
    std::memcpy(image.data() + offset, text, std::strlen(text));
}

// The boot sector of a 2 MiB FAT12 volume (512-byte sectors, 4 per cluster, one reserved, two
// FATs of 3 sectors, 512 root entries) and the start of its first FAT; the rest stays zero.
Bytes FatImage()
{
    Bytes image(8192, 0);
    Put(image, 0, {0xEB, 0x3C, 0x90});
    PutText(image, 3, "mkfs.fat");
    Put(image, 11, {0x00, 0x02, 0x04, 0x01, 0x00, 0x02, 0x00, 0x02, 0x00, 0x10, 0xF8, 0x03, 0x00, 0x10, 0x00, 0x02});
    Put(image, 36, {0x80, 0x00, 0x29, 0x69, 0xA8, 0xC7, 0xD4});
    PutText(image, 43, "QVFAT      FAT12   ");
    Put(image, 510, {0x55, 0xAA});
    Put(image, 512, {0xF8, 0xFF, 0xFF});
    return image;
}
// An ext superblock at 1024: the magic, and for ext4 a journal and extents.
Bytes ExtImage(bool ext4)
{
    Bytes image(65536, 0);
    Put(image, 1024 + 0x38, {0x53, 0xEF});
    if (ext4)
    {
        image[1024 + 0x5C] = 0x04; // has_journal
        image[1024 + 0x60] = 0x40; // extents
    }
    return image;
}
// A swap area: version 1, last page 15, the signature at the end of the first 4 KiB page.
Bytes SwapImage()
{
    Bytes image(65536, 0);
    image[1024] = 1;
    image[1028] = 15;
    PutText(image, 4086, "SWAPSPACE2");
    return image;
}

std::string AsText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(BlockDeviceProbeTest, ReadsTheTypeFromTheSuperblock)
{
    TempDirectory folder;
    const struct
    {
        const char* name;
        std::string bytes;
        BlockDeviceProbe::Outcome outcome;
        const char* type;
        const char* usage;
        bool fileSystem;
    } cases[] = {
        {"vfat", AsText(FatImage()), BlockDeviceProbe::Outcome::Found, "vfat", "filesystem", true},
        {"ext2", AsText(ExtImage(false)), BlockDeviceProbe::Outcome::Found, "ext2", "filesystem", true},
        {"ext4", AsText(ExtImage(true)), BlockDeviceProbe::Outcome::Found, "ext4", "filesystem", true},
        {"swap", AsText(SwapImage()), BlockDeviceProbe::Outcome::Found, "swap", "other", false},
        {"zeros", std::string(65536, '\0'), BlockDeviceProbe::Outcome::Nothing, "", "", false},
        {"short", std::string(100, '\x55'), BlockDeviceProbe::Outcome::Nothing, "", "", false},
        {"empty", std::string(), BlockDeviceProbe::Outcome::Nothing, "", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BlockDeviceProbe probe(folder.Write(c.name, c.bytes));
        EXPECT_EQ(probe.GetOutcome(), c.outcome);
        EXPECT_EQ(probe.Type(), c.type);
        EXPECT_EQ(probe.Usage(), c.usage);
        EXPECT_EQ(probe.IsFileSystem(), c.fileSystem);
    }

    const BlockDeviceProbe missing(folder.File("not-there"));
    EXPECT_EQ(missing.GetOutcome(), BlockDeviceProbe::Outcome::Failed);
    EXPECT_FALSE(missing.IsFileSystem());
}

TEST(BlockDeviceProbeTest, MountsOnlyWithTheProbedTypeOrWhenNothingWasRecognised)
{
    TempDirectory folder;
    const std::string procFilesystems = "nodev\tsysfs\nnodev\ttmpfs\n\text4\n\tiso9660\nnodev\tproc\n\tbtrfs\n";
    const struct
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> types;
    } cases[] = {
        // vfat is not in the kernel's list yet: only the probed type lets its module load.
        {"vfat", AsText(FatImage()), {"vfat"}},
        {"ext4", AsText(ExtImage(true)), {"ext4"}},
        // Swap, RAID members and encrypted volumes are never mounted under any type.
        {"swap", AsText(SwapImage()), {}},
        // Nothing recognised: the kernel's block file systems in turn, never a nodev one.
        {"zeros", std::string(65536, '\0'), {"ext4", "iso9660", "btrfs"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BlockDeviceProbe(folder.Write(c.name, c.bytes)).MountTypes(procFilesystems), c.types);
    }
    EXPECT_TRUE(BlockDeviceProbe(folder.File("not-there")).MountTypes(procFilesystems).empty());
}

}  // namespace
