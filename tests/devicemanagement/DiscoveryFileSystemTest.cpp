/*
 * Tests how DiscoveryFileSystem maps machine paths into a root folder and reads through that
 * mapping. The first test checks the mapping by itself from a table. The second builds a scratch
 * tree with FakeSysfs and reads directories, links, files and mounts back from it, including
 * entries that are absent or oversized.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicemanagement/DiscoveryFileSystem.h"
#include "tests/support/FakeSysfs.h"

using DeviceManagement::DiscoveryFileSystem;

namespace
{

TEST(DiscoveryFileSystemTest, MachinePathsAreReadUnderTheRoot)
{
    struct Case
    {
        const char* root;
        const char* path;
        const char* host;
    };
    // An empty root and a lone slash both leave the path unchanged. Trailing slashes on the root
    // are dropped, and a path without a leading slash gets one.
    const std::vector<Case> cases = {
        {"", "/dev", "/dev"},
        {"/", "/dev", "/dev"},
        {"/tmp/tree", "/dev/sg0", "/tmp/tree/dev/sg0"},
        {"/tmp/tree//", "/sys/class/block", "/tmp/tree/sys/class/block"},
        {"/tmp/tree", "proc", "/tmp/tree/proc"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(DiscoveryFileSystem(test.root).HostPath(test.path), test.host) << test.root << " " << test.path;
}

TEST(DiscoveryFileSystemTest, ReadsListingsLinksFilesAndTheMountTable)
{
    QuillonTest::FakeSysfs tree;
    const DiscoveryFileSystem fileSystem(tree.Root());
    for (const char* name : {"sg2", "nvme-fabrics", "nvme0", "Sg1", "sg10"})
        tree.AddDeviceNode(name);
    // Names sort by byte value: capitals come before small letters, the hyphen before digits, and
    // sg10 before sg2.
    EXPECT_EQ(fileSystem.ListDirectory("/dev"),
              (std::vector<std::string>{"Sg1", "nvme-fabrics", "nvme0", "sg10", "sg2"}));
    EXPECT_EQ(fileSystem.ListDeviceNodes("nvme"), (std::vector<std::string>{"/dev/nvme-fabrics", "/dev/nvme0"}));

    // The list starts with an entry to show that a failed listing clears it and leaves no old
    // names behind.
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(fileSystem.ListDirectory("/missing", names));
    EXPECT_TRUE(names.empty());

    // A link target longer than the first buffer comes back whole; a dangling link still exists
    // as an entry but not as a file.
    const std::string longTarget = "../../devices/" + std::string(600, 'x') + "/scsi_generic/sg0";
    tree.MakeLink("/sys/class/scsi_generic/sg0", longTarget);
    std::string target;
    ASSERT_TRUE(fileSystem.ReadLink("/sys/class/scsi_generic/sg0", target));
    EXPECT_EQ(target, longTarget);
    EXPECT_TRUE(fileSystem.EntryExists("/sys/class/scsi_generic/sg0"));
    EXPECT_FALSE(fileSystem.Exists("/sys/class/scsi_generic/sg0"));
    // A node that is not a link fails, and the target from the previous call is cleared.
    EXPECT_FALSE(fileSystem.ReadLink("/dev/sg2", target));
    EXPECT_TRUE(target.empty());

    EXPECT_TRUE(fileSystem.CanOpenForReading("/dev/sg2"));
    EXPECT_FALSE(fileSystem.CanOpenForReading("/dev/sg3"));

    // Reading stops at 64 KiB, so 200000 bytes come back as 65536.
    tree.WriteFile("/sys/big", std::string(200000, 'a'));
    EXPECT_EQ(fileSystem.ReadFileText("/sys/big").size(), 64u * 1024u);
    EXPECT_EQ(fileSystem.ReadFileText("/sys/none"), "");

    tree.AddMount("8:1", "/dev/sda1", "/");
    tree.AddMount("8:2", "/dev/sda2", "/boot");
    const std::vector<MountInfoEntry> table = fileSystem.ReadMountTable();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].source, "/dev/sda1");
    EXPECT_EQ(table[0].majorMinor, "8:1");
    EXPECT_EQ(table[1].mountPoint, "/boot");
}

} // namespace
