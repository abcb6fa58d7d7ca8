/*
 * Checks the guard that stands in front of a set of mount calls: a mount goes through only when
 * its target is a real folder, not a link, owned by the uid the guard was built with.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/TempDirectory.h"
#include "core/MountOperations.h"
#include "core/RootFolderMountOperations.h"
#include "tests/support/ScratchFolderMounts.h"

namespace
{

// Calls that answer from the real folders of the scratch folder and only count the mounts, so
// the guard's own checks are what decide.
class FolderMounts : public QuillonTest::ScratchFolderMounts
{
public:
    bool MountReadOnly(const std::string&, const std::string&) override
    {
        ++mounts;
        return true;
    }
    bool Unmount(const std::string&) override { return true; }

    int mounts = 0;
};

TEST(RootFolderMountOperationsTest, MountsOnlyOnARealFolderOfTheOwner)
{
    TempDirectory scratch;
    FolderMounts inner;
    const std::string owned = scratch.File("owned");
    ASSERT_EQ(mkdir(owned.c_str(), 0700), 0);
    const std::string link = scratch.File("link");
    ASSERT_EQ(symlink(owned.c_str(), link.c_str()), 0);

    RootFolderMountOperations mine(inner, getuid());
    // Expecting a uid one above the folder's real owner makes the ownership check fail without a
    // chown, which would need root.
    RootFolderMountOperations someoneElses(inner, getuid() + 1);
    EXPECT_TRUE(mine.IsDirectory(owned));
    EXPECT_FALSE(mine.IsDirectory(link));
    EXPECT_FALSE(someoneElses.IsDirectory(owned));
    EXPECT_FALSE(mine.MountReadOnly("/dev/sda1", link));
    EXPECT_FALSE(someoneElses.MountReadOnly("/dev/sda1", owned));
    EXPECT_FALSE(mine.MountReadOnly("/dev/sda1", scratch.File("missing")));
    // A false result alone could also come from the inner call; the zero count shows the three
    // refusals never reached it.
    EXPECT_EQ(inner.mounts, 0);
    EXPECT_TRUE(mine.MountReadOnly("/dev/sda1", owned));
    EXPECT_EQ(inner.mounts, 1);
}

} // namespace
