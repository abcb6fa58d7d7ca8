#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/TempDirectory.h"
#include "core/MountInfo.h"

namespace
{

// A mount table with look-alike names: sda1 next to sda10, and a folder whose name holds
// another folder's name.
std::string SampleTable(const std::string& realFolder)
{
    return "22 1 8:10 / /data10 rw,relatime shared:2 - ext4 /dev/sda10 rw\n"
           "23 1 8:2 / /mnt/VexelTestFolderOld rw - xfs /dev/sda2 rw\n"
           "24 1 0:5 / /media/my\\040disk rw master:1 shared:7 - vfat /dev/sdb1 rw,fmask=0022\n"
           "not a mount line\n"
           "25 1 8:1 / " + realFolder + " ro,nosuid - ext4 /dev/sda1 ro\n"
           "26 1 0:40 / /empty-source rw - tmpfs  rw\n";
}

TEST(MountInfoParse, ReadsWholeFields)
{
    std::vector<MountInfoEntry> entries = ParseMountInfo(SampleTable("/srv/real"));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].source, "/dev/sda10");
    EXPECT_EQ(entries[0].majorMinor, "8:10");
    EXPECT_EQ(entries[0].fileSystemType, "ext4");
    EXPECT_EQ(entries[2].mountPoint, "/media/my disk");  // escapes decoded
    EXPECT_EQ(entries[2].fileSystemType, "vfat");       // after optional fields
    EXPECT_EQ(entries[2].source, "/dev/sdb1");
    EXPECT_EQ(entries[2].superOptions, "rw,fmask=0022");
    EXPECT_EQ(entries[4].source, "");  // an empty source keeps its place
    EXPECT_EQ(entries[4].superOptions, "rw");

    EXPECT_EQ(DecodeMountInfoField("a\\040b\\011c\\134d\\12x\\"), "a b\tc\\d\\12x\\");
    EXPECT_TRUE(ParseMountInfo("").empty());
    EXPECT_TRUE(ParseMountInfo("1 2 3 4 5 6 7 -\n1 2 3 4 5 - ext4 /dev/x\n").empty());
}

// An escape decodes alike wherever it stands in a field, the field's last characters included;
// a backslash not followed by three octal digits stays as it is. Each text is tried as the root,
// the mount point and the source of a line.
TEST(MountInfoParse, EscapesDecodeAtEveryPlaceOfAField)
{
    struct Case
    {
        const char* field;
        std::string decoded;
    };
    const Case cases[] = {
        {"/mnt/a\\040", "/mnt/a "},
        {"/mnt/a\\011", "/mnt/a\t"},
        {"/mnt/a\\012", "/mnt/a\n"},
        {"/mnt/a\\134", "/mnt/a\\"},
        {"/mnt/a\\040\\040", "/mnt/a  "},
        {"\\040mnt", " mnt"},
        {"\\134", "\\"},
        {"/mnt/my\\040disk", "/mnt/my disk"},
        {"/mnt/a\\1340", "/mnt/a\\0"},
        // incomplete or not octal: kept
        {"/mnt/a\\04", "/mnt/a\\04"},
        {"/mnt/a\\0", "/mnt/a\\0"},
        {"/mnt/a\\", "/mnt/a\\"},
        {"/mnt/a\\048", "/mnt/a\\048"},
        {"/mnt/a\\x40", "/mnt/a\\x40"},
    };
    for (const Case& c : cases)
    {
        const std::string field = c.field;
        EXPECT_EQ(DecodeMountInfoField(field), c.decoded) << field;
        const std::vector<MountInfoEntry> entries =
            ParseMountInfo("30 1 8:1 " + field + " " + field + " rw - ext4 " + field + " rw\n");
        ASSERT_EQ(entries.size(), 1u) << field;
        EXPECT_EQ(entries[0].root, c.decoded) << field;
        EXPECT_EQ(entries[0].mountPoint, c.decoded) << field;
        EXPECT_EQ(entries[0].source, c.decoded) << field;
        EXPECT_EQ(entries[0].superOptions, "rw") << field;
    }
}

TEST(MountInfoParse, DevicesAndFoldersMatchOnlyWhole)
{
    std::vector<MountInfoEntry> entries = ParseMountInfo(SampleTable("/srv/real"));
    struct Case
    {
        std::string device;
        std::string folder;
        bool mounted;
    };
    const std::vector<Case> cases = {
        {"/dev/sda1", "/srv/real", true},
        {"/dev/sda1", "/data10", false},                   // sda1 is not sda10
        {"/dev/sda", "/data10", false},
        {"/dev/sda10", "/data10", true},
        {"/dev/sda2", "/mnt/VexelTestFolder", false},      // not the ...Old folder
        {"sda2", "/mnt/VexelTestFolderOld", false},
        {"/dev/sdb1", "/media/my disk", true},
        {"", "/empty-source", false},
        {"/dev/sda1", "", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsDeviceMountedOn(entries, c.device, c.folder), c.mounted)
            << c.device << " on " << c.folder;
    }
    EXPECT_TRUE(IsMountPoint(entries, "/mnt/VexelTestFolderOld"));
    EXPECT_FALSE(IsMountPoint(entries, "/mnt/VexelTestFolder"));
    EXPECT_FALSE(IsMountPoint(entries, "/mnt"));
}

class PartitionQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table = dir.Write("mountinfo", SampleTable(dir.Path()));
    }
    TempDirectory dir;
    std::string table;
};

TEST_F(PartitionQueryTest, AsksTheMatchingMountOnly)
{
    // The fixture maps /dev/sda1 to the scratch folder, which statvfs can answer for.
    int64_t used = -1;
    int64_t available = -1;
    int64_t total = -1;
    for (const std::string& name : {std::string("/dev/sda1"), dir.Path()})
    {
        ASSERT_TRUE(GetPartitionUsedBytes(name, used, table)) << name;
        ASSERT_TRUE(GetPartitionFreeBytes(name, available, table)) << name;
        ASSERT_TRUE(GetPartitionTotalBytes(name, total, table)) << name;
        EXPECT_GE(used, 0);
        EXPECT_GT(available, 0);
        EXPECT_EQ(total % 512, 0);
        // Three separate queries of a live file system: others may write in between, so
        // only a unit mistake (blocks for bytes) has to show.
        const int64_t slack = 64LL * 1024 * 1024;
        EXPECT_LT(std::llabs(total - (used + available)), slack);
        std::string fileSystem;
        ASSERT_TRUE(GetPartitionFileSystem(name, fileSystem, table));
        EXPECT_EQ(fileSystem, "ext4");
        EXPECT_TRUE(IsListedByDiskFree(name, table));
    }

    // Look-alike and partial names leave the results unchanged.
    for (const std::string& name : {std::string("/dev/sda"), std::string("sda1"), std::string("/dev/sda100"),
                                    std::string("/dev/sda1 "), std::string("")})
    {
        int64_t value = -1;
        EXPECT_FALSE(GetPartitionUsedBytes(name, value, table)) << name;
        EXPECT_FALSE(GetPartitionFreeBytes(name, value, table)) << name;
        EXPECT_FALSE(GetPartitionTotalBytes(name, value, table)) << name;
        EXPECT_EQ(value, -1);
        std::string fileSystem = "unchanged";
        EXPECT_FALSE(GetPartitionFileSystem(name, fileSystem, table)) << name;
        EXPECT_EQ(fileSystem, "unchanged");
        EXPECT_FALSE(IsListedByDiskFree(name, table)) << name;
    }

    // sda10's mount point does not exist here: statvfs fails and the result stays.
    int64_t value = -1;
    EXPECT_FALSE(GetPartitionUsedBytes("/dev/sda10", value, table));
    EXPECT_EQ(value, -1);
    std::string fileSystem;
    EXPECT_TRUE(GetPartitionFileSystem("/dev/sda10", fileSystem, table));
    EXPECT_EQ(fileSystem, "ext4");
    EXPECT_FALSE(GetPartitionFileSystem("/dev/sda1", fileSystem, dir.File("no-table")));
}

TEST_F(PartitionQueryTest, TheLastMatchingMountWins)
{
    dir.Write("two", "30 1 8:1 / /first rw - xfs /dev/sdc1 rw\n"
                     "31 1 8:1 / /second rw - btrfs /dev/sdc1 rw\n");
    std::string fileSystem;
    ASSERT_TRUE(GetPartitionFileSystem("/dev/sdc1", fileSystem, dir.File("two")));
    EXPECT_EQ(fileSystem, "btrfs");
}

}  // namespace
