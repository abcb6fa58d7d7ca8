/*
 * Checks the rule that accepts or refuses a file and the folders above it by their owners and
 * write bits. The rule is first applied to made-up stat values, then to real files in a temporary
 * folder, both through an open descriptor and through a path. Changes of mode and owner are undone
 * before the next case, so that one cause of refusal can't hide another.
 */
#include "core/TrustedPath.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// An owner that is neither root nor, normally, the user running the tests; the table below still
// allows for running under this very id.
constexpr uid_t OtherUser = 65534;

// Keeps a descriptor open for one scope. A failed open leaves -1, which the destructor must not
// close.
struct Opened
{
    explicit Opened(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Opened()
    {
        if (fd >= 0)
            close(fd);
    }
    int fd;
};

// Every case that hands a file to another user needs the right to do so.
bool CanChown()
{
    return geteuid() == 0;
}

} // namespace

TEST(TrustedPath, StatusRule)
{
    struct Case
    {
        uid_t owner;
        mode_t mode;
        bool folder;
        bool trusted;
    };
    // Root and the effective user both count as good owners, so some expected results are
    // comparisons with this id and not constants.
    const uid_t me = geteuid();
    const Case cases[] = {
        {me, S_IFREG | 0755, false, true},
        {0, S_IFREG | 0644, false, true},
        {me, S_IFREG | 0775, false, false},
        {me, S_IFREG | 0757, false, false},
        {OtherUser, S_IFREG | 0755, false, me == OtherUser},
        {0, S_IFDIR | 01777, true, true},    // /tmp
        {me, S_IFDIR | 01777, true, me == 0}, // sticky helps only when root owns the folder
        {0, S_IFDIR | 0777, true, false},    // writable by all, not sticky
        {0, S_IFREG | 01777, false, false},  // sticky means nothing on a file
        {OtherUser, S_IFDIR | 0755, true, me == OtherUser},
    };
    for (const Case& c : cases)
    {
        // The braces zero the whole structure, so the cases differ in owner and mode alone.
        struct stat status
        {
        };
        status.st_uid = c.owner;
        status.st_mode = c.mode;
        EXPECT_EQ(IsTrustedStatus(status, c.folder), c.trusted)
            << "owner " << c.owner << " mode " << std::oct << c.mode;
    }
}

TEST(TrustedPath, OpenFileInOwnFolderPasses)
{
    TempDirectory dir;
    const std::string file = dir.Write("module.so", "content");
    // The mode is set outright because the umask might otherwise leave group write on the new
    // file, which would be refused.
    chmod(file.c_str(), 0644);
    Opened opened(file);
    std::string why;
    EXPECT_TRUE(IsTrustedOpenFile(opened.fd, &why)) << why;
    EXPECT_TRUE(AreFoldersAboveTrusted(file));
}

TEST(TrustedPath, OpenFileRefusals)
{
    TempDirectory dir;
    const std::string file = dir.Write("module.so", "content");

    {
        // Group write is the one thing wrong here, so the reason text has to speak of it.
        chmod(file.c_str(), 0664);
        Opened opened(file);
        std::string why;
        EXPECT_FALSE(IsTrustedOpenFile(opened.fd, &why));
        EXPECT_NE(why.find("writable by group or others"), std::string::npos) << why;
        chmod(file.c_str(), 0644);
    }
    {
        // The file itself is back at 0644; a folder above it that anyone can write to is enough
        // for a refusal, and the reason must name that folder.
        chmod(dir.Path().c_str(), 0777);
        Opened opened(file);
        std::string why;
        EXPECT_FALSE(IsTrustedOpenFile(opened.fd, &why));
        EXPECT_NE(why.find(dir.Path()), std::string::npos) << why;
        chmod(dir.Path().c_str(), 0700);
    }
    {
        // Removed after it was opened: the folders checked no longer hold it.
        const std::string gone = dir.Write("gone.so", "content");
        Opened opened(gone);
        unlink(gone.c_str());
        EXPECT_FALSE(IsTrustedOpenFile(opened.fd));
    }
    {
        // A folder can be opened read-only, so this is a valid descriptor that is refused all the
        // same, unlike the -1 below.
        Opened folder(dir.Path());
        EXPECT_FALSE(IsTrustedOpenFile(folder.fd));
    }
    EXPECT_FALSE(IsTrustedOpenFile(-1));
    EXPECT_FALSE(AreFoldersAboveTrusted("relative/path"));
}

TEST(TrustedPath, AnotherUsersFileOrFolderIsRefused)
{
    if (!CanChown())
        GTEST_SKIP() << "handing a file to another user needs root";
    TempDirectory dir;
    const std::string inner = dir.File("inner");
    mkdir(inner.c_str(), 0755);
    const std::string file = inner + "/module.so";
    dir.Write("inner/module.so", "content");
    chmod(file.c_str(), 0644);

    // Mode bits alone look fine in both cases: only the owner tells.
    ASSERT_EQ(chown(file.c_str(), OtherUser, OtherUser), 0);
    {
        Opened opened(file);
        EXPECT_FALSE(IsTrustedOpenFile(opened.fd));
    }
    // With the file back in root's hands, the next refusal can only come from the folder directly
    // above it.
    ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(chown(inner.c_str(), OtherUser, OtherUser), 0);
    {
        Opened opened(file);
        std::string why;
        EXPECT_FALSE(IsTrustedOpenFile(opened.fd, &why));
        EXPECT_NE(why.find(inner), std::string::npos) << why;
        std::string failing;
        EXPECT_FALSE(AreFoldersAboveTrusted(file, &failing));
        EXPECT_EQ(failing, inner);
    }
    // A folder two levels up owned by another user refuses as well.
    ASSERT_EQ(chown(inner.c_str(), 0, 0), 0);
    // The inner folder passes again, so the check has to go on upwards and name the temporary
    // folder instead.
    ASSERT_EQ(chown(dir.Path().c_str(), OtherUser, OtherUser), 0);
    {
        std::string failing;
        EXPECT_FALSE(AreFoldersAboveTrusted(file, &failing));
        EXPECT_EQ(failing, dir.Path());
    }
    chown(dir.Path().c_str(), 0, 0);
}
