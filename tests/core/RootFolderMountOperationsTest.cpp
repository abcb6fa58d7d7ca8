#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/TempDirectory.h"
#include "core/MountOperations.h"
#include "core/RootFolderMountOperations.h"

namespace
{

// Calls that answer from the real folders of the scratch folder and only count the mounts, so
// the guard's own checks are what decide.
class FolderMounts : public MountOperations
{
public:
    bool MountReadOnly(const std::string&, const std::string&) override
    {
        ++mounts;
        return true;
    }
    bool Unmount(const std::string&) override { return true; }
    bool MakeDirectory(const std::string& folder) override { return mkdir(folder.c_str(), 0700) == 0; }
    bool RemoveDirectory(const std::string& folder) override { return rmdir(folder.c_str()) == 0; }
    bool IsDirectory(const std::string& folder) override
    {
        struct stat status
        {
        };
        return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }
    bool Exists(const std::string& path) override
    {
        struct stat status
        {
        };
        return lstat(path.c_str(), &status) == 0;
    }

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
    RootFolderMountOperations someoneElses(inner, getuid() + 1);
    EXPECT_TRUE(mine.IsDirectory(owned));
    EXPECT_FALSE(mine.IsDirectory(link));
    EXPECT_FALSE(someoneElses.IsDirectory(owned));
    EXPECT_FALSE(mine.MountReadOnly("/dev/sda1", link));
    EXPECT_FALSE(someoneElses.MountReadOnly("/dev/sda1", owned));
    EXPECT_FALSE(mine.MountReadOnly("/dev/sda1", scratch.File("missing")));
    EXPECT_EQ(inner.mounts, 0);
    EXPECT_TRUE(mine.MountReadOnly("/dev/sda1", owned));
    EXPECT_EQ(inner.mounts, 1);
}

} // namespace
