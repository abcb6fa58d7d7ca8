#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devicemanagement/commands/OsInterface.h"
#include "tests/support/TempDirectory.h"

namespace
{

using DeviceManagement::OsInterface;

// The entries of a folder.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Some block device of this machine, by its number, or none.
bool AnyBlockDevice(dev_t& number)
{
    for (const auto& entry : std::filesystem::directory_iterator("/dev"))
    {
        struct stat status
        {
        };
        if (::lstat(entry.path().c_str(), &status) == 0 && S_ISBLK(status.st_mode))
        {
            number = status.st_rdev;
            return true;
        }
    }
    return false;
}

// The real kernel: the node is made, opened and removed with its folder at once, in the first
// folder that nobody else can change; the descriptor that remains is the device.
class PrivateBlockNode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "making device nodes needs root; this run is not root";
        ASSERT_FALSE(base.Path().empty());
        struct statvfs mount
        {
        };
        ASSERT_EQ(::statvfs(base.Path().c_str(), &mount), 0);
        if ((mount.f_flag & ST_NODEV) != 0)
            GTEST_SKIP() << base.Path() << " is on a nodev mount, where no device node opens";
    }

    TempDirectory base;
};

TEST_F(PrivateBlockNode, TheDescriptorIsTheDeviceAndNothingStaysBehind)
{
    dev_t number = 0;
    if (!AnyBlockDevice(number))
        GTEST_SKIP() << "this machine shows no block device under /dev to open";
    // Read-only and not exclusive: the machine's device is only looked at, never claimed.
    const int fd = OsInterface::OpenPrivateBlockNodeIn({base.Path()}, number, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == EPERM)
        GTEST_SKIP() << "this machine refuses device nodes to root (no CAP_MKNOD or a device cgroup)";
    ASSERT_GE(fd, 0) << std::strerror(errno);
    struct stat status
    {
    };
    EXPECT_EQ(OsInterface::Linux().Fstat(fd, status), 0);
    EXPECT_TRUE(S_ISBLK(status.st_mode));
    EXPECT_EQ(status.st_rdev, number);
    EXPECT_TRUE(Entries(base.Path()).empty());
    ::close(fd);
}

// A device number no driver serves: the node is made and opened (ENXIO from the open, not a
// refusal of the folder), and removed again with its folder.
TEST_F(PrivateBlockNode, ANodeThatDoesNotOpenIsRemovedToo)
{
    const dev_t nobody = makedev(240, 77); // local/experimental use: nothing registers it
    errno = 0;
    EXPECT_LT(OsInterface::OpenPrivateBlockNodeIn({base.Path()}, nobody, O_RDONLY | O_EXCL | O_NONBLOCK), 0);
    if (errno == EPERM)
        GTEST_SKIP() << "this machine refuses device nodes to root (no CAP_MKNOD or a device cgroup)";
    EXPECT_EQ(errno, ENXIO);
    EXPECT_TRUE(Entries(base.Path()).empty());
}

// A folder another user could change is never used: one writable by others without the sticky
// bit, a link another user owns (even to a good folder). One that is not there is passed over.
TEST_F(PrivateBlockNode, FoldersOthersCanChangeAreNotUsed)
{
    const std::string open = base.File("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string good = base.File("good");
    ASSERT_EQ(::mkdir(good.c_str(), 0700), 0);
    const std::string link = base.File("link");
    ASSERT_EQ(::symlink(good.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    const std::string ownLink = base.File("own-link");
    ASSERT_EQ(::symlink(good.c_str(), ownLink.c_str()), 0);
    const dev_t nobody = makedev(240, 77);

    errno = 0;
    EXPECT_LT(OsInterface::OpenPrivateBlockNodeIn({base.File("missing"), open, link}, nobody, O_RDONLY), 0);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(Entries(open).empty());
    EXPECT_TRUE(Entries(good).empty());

    // The folders are tried in order; a link root or this user owns is followed.
    errno = 0;
    EXPECT_LT(OsInterface::OpenPrivateBlockNodeIn({open, link, ownLink}, nobody, O_RDONLY), 0);
    if (errno == EPERM)
        GTEST_SKIP() << "this machine refuses device nodes to root (no CAP_MKNOD or a device cgroup)";
    EXPECT_EQ(errno, ENXIO);
    EXPECT_TRUE(Entries(open).empty());
    EXPECT_TRUE(Entries(good).empty());
}

} // namespace
