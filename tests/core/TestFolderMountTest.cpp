/*
 * Checks that TestFolderMount mounts a device on a folder and later undoes just what it did
 * itself. The constructor already tries the mount and the destructor cleans up, so several tests
 * put the object in an inner scope and compare the recorded calls before and after it closes. What
 * is already mounted comes from a table file written by the test, while FakeMountOperations
 * answers for folders and files. The last test calls the real operations on a temporary folder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "support/TempDirectory.h"
#include "core/FileAccess.h"
#include "core/MountOperations.h"
#include "core/TestFolderMount.h"

namespace
{

// Records every system call the mount object makes and answers from a small model of the
// folder, so no test needs root or touches a real mount.
class FakeMountOperations : public MountOperations
{
public:
    // The result is fixed by the test, and a success changes neither the folder sets nor the mount
    // table.
    bool MountReadOnly(const std::string& device, const std::string& folder) override
    {
        calls.push_back("mount " + device + " " + folder);
        return mountSucceeds;
    }
    bool Unmount(const std::string& folder) override
    {
        calls.push_back("umount " + folder);
        return true;
    }
    // Fails when the path exists as a folder or a file, as mkdir(2) does.
    bool MakeDirectory(const std::string& folder) override
    {
        calls.push_back("mkdir " + folder);
        if (folders.count(folder) != 0 || files.count(folder) != 0)
        {
            return false;
        }
        folders.insert(folder);
        return true;
    }
    // Refuses a folder marked non-empty, and also one the model does not know, because erase then
    // returns 0.
    bool RemoveDirectory(const std::string& folder) override
    {
        calls.push_back("rmdir " + folder);
        if (nonEmpty.count(folder) != 0)
        {
            return false;
        }
        return folders.erase(folder) != 0;
    }
    // The two queries are not recorded, so the expected lists hold attempted changes only.
    bool IsDirectory(const std::string& folder) override { return folders.count(folder) != 0; }
    bool Exists(const std::string& path) override
    {
        return folders.count(path) != 0 || files.count(path) != 0;
    }

    std::vector<std::string> calls;
    std::set<std::string> folders;
    std::set<std::string> nonEmpty;
    std::set<std::string> files;
    bool mountSucceeds = true;
};

const std::string Folder = "/mnt/VexelTestFolder";

class TestFolderMountTest : public ::testing::Test
{
protected:
    std::string Table(const std::string& text) { return dir.Write("mountinfo", text); }

    TempDirectory dir;
    FakeMountOperations operations;
};

TEST_F(TestFolderMountTest, MountsAndUndoesOnlyItsOwnWork)
{
    // In this format the device follows the file system type after the dash. Only the root is
    // mounted here, so the object has work to do.
    const std::string table = Table("1 0 8:3 / / rw - ext4 /dev/sda3 rw\n");
    {
        TestFolderMount mount("/dev/sda1", Folder, table, operations);
        EXPECT_TRUE(mount.MountedHere());
        EXPECT_EQ(operations.calls,
                  (std::vector<std::string>{"mkdir " + Folder, "mount /dev/sda1 " + Folder}));
        EXPECT_EQ(mount.GetNumber64(), 0u);
        EXPECT_EQ(mount.GetNumberA() + mount.GetNumberB() + mount.GetNumberC(), 0);
        // Cleared so that the check after the scope sees the destructor's calls alone.
        operations.calls.clear();
    }
    EXPECT_EQ(operations.calls, (std::vector<std::string>{"umount " + Folder, "rmdir " + Folder}));
}

TEST_F(TestFolderMountTest, AlreadyMountedDeviceIsLeftAlone)
{
    const std::string table = Table("40 1 8:1 / " + Folder + " ro - ext4 /dev/sda1 ro\n");
    operations.folders.insert(Folder);
    {
        TestFolderMount mount("/dev/sda1", Folder, table, operations);
        // Mount reports success for a mount that was already there; MountedHere tells whether this
        // object made it.
        EXPECT_TRUE(mount.Mount());
        EXPECT_TRUE(IsMounted(mount));
        EXPECT_FALSE(mount.MountedHere());
    }
    // No umount, mkdir, mount or rmdir at all: it was not ours.
    EXPECT_TRUE(operations.calls.empty());
}

TEST_F(TestFolderMountTest, SomethingElseOnTheFolderIsNeverUnmounted)
{
    // sda10 is mounted there, not sda1: the look-alike must not count as ours.
    const std::string table = Table("40 1 8:10 / " + Folder + " rw - ext4 /dev/sda10 rw\n");
    operations.folders.insert(Folder);
    {
        TestFolderMount mount("/dev/sda1", Folder, table, operations);
        EXPECT_FALSE(mount.Mount());
        EXPECT_FALSE(IsMounted(mount));
    }
    EXPECT_TRUE(operations.calls.empty());
}

TEST_F(TestFolderMountTest, FolderStatesBeforeMounting)
{
    const std::string table = Table("");
    struct Case
    {
        std::string name;
        bool folderExists;
        bool folderNonEmpty;
        bool isFile;
        bool mountSucceeds;
        bool mounted;
        std::vector<std::string> calls;      // during construction
        std::vector<std::string> cleanup;    // during destruction
    };
    const std::string f = Folder;
    // In the non-empty case rmdir and then mkdir are refused, yet the mount goes ahead; the folder
    // was not made here, so cleanup leaves it. After a failed mount there is nothing to unmount,
    // so cleanup is rmdir alone.
    const std::vector<Case> cases = {
        {"stale empty folder is made afresh", true, false, false, true, true,
         {"rmdir " + f, "mkdir " + f, "mount /dev/sdb2 " + f}, {"umount " + f, "rmdir " + f}},
        {"non-empty folder is kept", true, true, false, true, true,
         {"rmdir " + f, "mkdir " + f, "mount /dev/sdb2 " + f}, {"umount " + f}},
        {"a file in the way stops the mount", false, false, true, true, false, {}, {}},
        {"a failed mount removes the new folder", false, false, false, false, false,
         {"mkdir " + f, "mount /dev/sdb2 " + f}, {"rmdir " + f}},
    };
    for (const Case& c : cases)
    {
        // A fresh model for each case, set up in full before the mount object is built, because
        // its constructor acts at once.
        FakeMountOperations ops;
        if (c.folderExists)
        {
            ops.folders.insert(f);
        }
        if (c.folderNonEmpty)
        {
            ops.nonEmpty.insert(f);
        }
        if (c.isFile)
        {
            ops.files.insert(f);
        }
        ops.mountSucceeds = c.mountSucceeds;
        {
            TestFolderMount mount("/dev/sdb2", f, table, ops);
            EXPECT_EQ(mount.MountedHere(), c.mounted) << c.name;
            EXPECT_EQ(ops.calls, c.calls) << c.name;
            ops.calls.clear();
        }
        EXPECT_EQ(ops.calls, c.cleanup) << c.name;
    }
}

TEST_F(TestFolderMountTest, OpenFileInFolderStaysInside)
{
    const std::string table = Table("");
    TestFolderMount mount("/dev/sdb2", Folder, table, operations);
    // The fake makes the folder in its model alone, so this checks the path the object gets, not
    // an opened file. The pointer is declared after the mount and is thus released before it.
    std::unique_ptr<FileAccess> file(mount.OpenFileInFolder("probe.bin"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetPath(), Folder + "/probe.bin");
    // A plain file name is accepted; an empty name, the folder itself, its parent and names with a
    // slash give null.
    for (const char* bad : {"", ".", "..", "../etc/passwd", "a/b"})
    {
        EXPECT_EQ(mount.OpenFileInFolder(bad), nullptr) << bad;
    }
}

TEST(SystemMountOperations, RefusesWhatIsNotABlockDevice)
{
    // Runs unprivileged: a regular file or a missing node never reaches mount(2).
    TempDirectory dir;
    dir.Write("image", "not a disk");
    MountOperations& system = SystemMountOperations();
    EXPECT_FALSE(system.MountReadOnly(dir.File("image"), dir.Path()));
    EXPECT_FALSE(system.MountReadOnly(dir.File("missing"), dir.Path()));
    EXPECT_TRUE(system.IsDirectory(dir.Path()));
    // The order matters: the folder must be made before it can be removed and then found missing.
    EXPECT_TRUE(system.MakeDirectory(dir.File("sub")));
    EXPECT_TRUE(system.RemoveDirectory(dir.File("sub")));
    EXPECT_FALSE(system.Exists(dir.File("sub")));
}

}  // namespace
