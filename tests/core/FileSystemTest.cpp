#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/TempDirectory.h"
#include "core/FileSystem.h"

namespace
{

constexpr uid_t OtherUser = 65534;
constexpr uid_t ThirdUser = 65533;

// How a test opens its target: each writer the tool has, in every mode it is used in.
struct Opener
{
    const char* name;
    std::function<int(const std::string&)> open;
};

const Opener Openers[] = {
    {"write replacing", [](const std::string& path) { return OpenFileForWrite(path, false); }},
    {"write appending", [](const std::string& path) { return OpenFileForWrite(path, true); }},
    {"append after truncating", [](const std::string& path) { return OpenFileForAppend(path, true); }},
    {"append", [](const std::string& path) { return OpenFileForAppend(path, false); }},
};

// One target: where the tool is pointed, and a file elsewhere whose bytes must survive.
struct Target
{
    std::string path;
    std::string guarded;          // a file that must keep its bytes ("" when none)
    std::string guardedContent;
    std::string mustNotExist;     // a file a refused open must not create ("" when none)
};

// dir/root: a folder only root may write, holding a root file.
std::string MakeRootFolder(const TempDirectory& dir)
{
    const std::string folder = dir.File("root");
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(folder + "/quillon.log") << "root's own\n";
    return folder;
}

// dir/shared: a world-writable sticky folder, as /tmp is.
std::string MakeSharedFolder(const TempDirectory& dir)
{
    const std::string folder = dir.File("shared");
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(chmod(folder.c_str(), 01777), 0);
    // The scratch folder itself is root's 0700; others must reach the shared one.
    EXPECT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    return folder;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct WriteCase
{
    const char* name;
    std::function<Target(const TempDirectory&)> make;
    bool opens;
};

const WriteCase WriteCases[] = {
    {"another user's file in a shared sticky folder",
     [](const TempDirectory& dir) {
         const std::string file = MakeSharedFolder(dir) + "/u.log";
         std::ofstream(file) << "theirs\n";
         EXPECT_EQ(chown(file.c_str(), OtherUser, OtherUser), 0);
         EXPECT_EQ(chmod(file.c_str(), 0666), 0);
         return Target{file, file, "theirs\n", ""};
     },
     false},
    {"another user's file in root's folder",
     [](const TempDirectory& dir) {
         const std::string file = MakeRootFolder(dir) + "/theirs.log";
         std::ofstream(file) << "theirs\n";
         EXPECT_EQ(chown(file.c_str(), OtherUser, OtherUser), 0);
         return Target{file, file, "theirs\n", ""};
     },
     false},
    {"a root file with a second name",
     [](const TempDirectory& dir) {
         const std::string file = MakeRootFolder(dir) + "/quillon.log";
         const std::string second = dir.File("second.log");
         EXPECT_EQ(link(file.c_str(), second.c_str()), 0);
         return Target{second, file, "root's own\n", ""};
     },
     false},
    {"another user's link in a middle folder, to an existing file",
     [](const TempDirectory& dir) {
         const std::string root = MakeRootFolder(dir);
         const std::string link = MakeSharedFolder(dir) + "/logdir";
         EXPECT_EQ(symlink(root.c_str(), link.c_str()), 0);
         EXPECT_EQ(lchown(link.c_str(), OtherUser, OtherUser), 0);
         return Target{link + "/quillon.log", root + "/quillon.log", "root's own\n", ""};
     },
     false},
    {"another user's link in a middle folder, to a new file",
     [](const TempDirectory& dir) {
         const std::string root = MakeRootFolder(dir);
         const std::string link = MakeSharedFolder(dir) + "/logdir";
         EXPECT_EQ(symlink("../root", link.c_str()), 0);
         EXPECT_EQ(lchown(link.c_str(), OtherUser, OtherUser), 0);
         return Target{link + "/fresh.log", "", "", root + "/fresh.log"};
     },
     false},
    {"another user's link two folders up, behind root's link",
     [](const TempDirectory& dir) {
         const std::string root = MakeRootFolder(dir);
         const std::string theirs = MakeSharedFolder(dir) + "/logdir";
         EXPECT_EQ(symlink(root.c_str(), theirs.c_str()), 0);
         EXPECT_EQ(lchown(theirs.c_str(), OtherUser, OtherUser), 0);
         const std::string ours = dir.File("ours");
         EXPECT_EQ(symlink("shared/logdir", ours.c_str()), 0);
         return Target{ours + "/quillon.log", root + "/quillon.log", "root's own\n", ""};
     },
     false},
    {"a link in the last component",
     [](const TempDirectory& dir) {
         const std::string file = MakeRootFolder(dir) + "/quillon.log";
         const std::string link = dir.File("link.log");
         EXPECT_EQ(symlink(file.c_str(), link.c_str()), 0);
         return Target{link, file, "root's own\n", ""};
     },
     false},
    {"root's link in a middle folder, given a second name in a shared folder, to an existing file",
     [](const TempDirectory& dir) {
         const std::string root = MakeRootFolder(dir);
         const std::string ours = dir.File("var-log");
         EXPECT_EQ(symlink(root.c_str(), ours.c_str()), 0);
         // What another user can do where hard links are not protected: the name is theirs to
         // choose, the link (and so its owner) is still root's.
         const std::string second = MakeSharedFolder(dir) + "/name";
         EXPECT_EQ(link(ours.c_str(), second.c_str()), 0);
         return Target{second + "/quillon.log", root + "/quillon.log", "root's own\n", ""};
     },
     false},
    {"root's link in a middle folder, given a second name in a shared folder, to a new file",
     [](const TempDirectory& dir) {
         const std::string root = MakeRootFolder(dir);
         const std::string ours = dir.File("var-log");
         EXPECT_EQ(symlink("root", ours.c_str()), 0);
         const std::string second = dir.File("second-name");
         EXPECT_EQ(link(ours.c_str(), second.c_str()), 0);
         return Target{second + "/fresh.log", "", "", root + "/fresh.log"};
     },
     false},
    {"links that loop",
     [](const TempDirectory& dir) {
         EXPECT_EQ(symlink("b", dir.File("a").c_str()), 0);
         EXPECT_EQ(symlink("a", dir.File("b").c_str()), 0);
         return Target{dir.File("a/x.log"), "", "", ""};
     },
     false},
    {"a file where a folder should be",
     [](const TempDirectory& dir) {
         const std::string file = MakeRootFolder(dir) + "/quillon.log";
         return Target{file + "/x.log", file, "root's own\n", ""};
     },
     false},
    {"a name ending in a slash",
     [](const TempDirectory& dir) {
         const std::string file = MakeRootFolder(dir) + "/quillon.log";
         return Target{file + "/", file, "root's own\n", ""};
     },
     false},
    // What still works.
    {"root's own file", [](const TempDirectory& dir) { return Target{MakeRootFolder(dir) + "/quillon.log", "", "", ""}; },
     true},
    {"a new file", [](const TempDirectory& dir) { return Target{dir.File("new.log"), "", "", ""}; }, true},
    {"root's link in a middle folder, absolute",
     [](const TempDirectory& dir) {
         const std::string root = MakeRootFolder(dir);
         const std::string link = dir.File("var-log");
         EXPECT_EQ(symlink(root.c_str(), link.c_str()), 0);
         return Target{link + "/quillon.log", "", "", ""};
     },
     true},
    {"root's links in middle folders, relative and chained, with dots",
     [](const TempDirectory& dir) {
         MakeRootFolder(dir);
         EXPECT_EQ(symlink("./root/", dir.File("first").c_str()), 0);
         EXPECT_EQ(symlink("first", dir.File("second").c_str()), 0);
         return Target{dir.Path() + "//second/./../second/quillon.log", "", "", ""};
     },
     true},
    {"a root file in a shared sticky folder",
     [](const TempDirectory& dir) {
         const std::string file = MakeSharedFolder(dir) + "/mine.log";
         std::ofstream(file) << "mine\n";
         return Target{file, "", "", ""};
     },
     true},
};

// The tool runs as root and writes where users point it: an existing file is written only when
// root (or the effective user) owns it and it has one name, and a link in any folder of the
// path is followed only when root (or the effective user) owns it. A refused target keeps its
// bytes and no file is made.
TEST(FileWriteTargets, RefusedTargetsKeepTheirBytes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files and links to another user";
    for (const WriteCase& c : WriteCases)
    {
        for (const Opener& opener : Openers)
        {
            TempDirectory dir;
            const Target target = c.make(dir);
            const int fd = opener.open(target.path);
            EXPECT_EQ(fd >= 0, c.opens) << c.name << ", " << opener.name << ": " << target.path;
            if (fd >= 0)
            {
                EXPECT_EQ(write(fd, "new\n", 4), 4);
                close(fd);
                const std::string written = ReadAll(target.path);
                EXPECT_EQ(written.substr(written.size() >= 4 ? written.size() - 4 : 0), "new\n")
                    << c.name << ", " << opener.name;
            }
            if (!target.guarded.empty())
            {
                EXPECT_EQ(ReadAll(target.guarded), target.guardedContent) << c.name << ", " << opener.name;
            }
            struct stat info{};
            if (!target.mustNotExist.empty())
            {
                EXPECT_NE(lstat(target.mustNotExist.c_str(), &info), 0) << c.name << ", " << opener.name;
            }
        }
    }
}

// The whole-file writers go through the same open.
TEST(FileWriteTargets, WholeFileWritersRefuseTheSame)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files and links to another user";
    const uint8_t bytes[3] = {1, 2, 3};
    for (const WriteCase& c : WriteCases)
    {
        for (bool append : {false, true})
        {
            TempDirectory dir;
            const Target target = c.make(dir);
            EXPECT_EQ(WriteFileText(target.path, "x", append), c.opens) << c.name << " append " << append;
            EXPECT_EQ(WriteFileBytes(target.path, bytes, sizeof bytes, append), c.opens) << c.name;
            if (!target.guarded.empty())
            {
                EXPECT_EQ(ReadAll(target.guarded), target.guardedContent) << c.name << " append " << append;
            }
        }
    }
}

// The null device is written in every mode, whoever owns the node.
TEST(FileWriteTargets, NullDeviceStillWorks)
{
    for (const Opener& opener : Openers)
    {
        const int fd = opener.open("/dev/null");
        EXPECT_GE(fd, 0) << opener.name;
        if (fd >= 0)
            close(fd);
    }
}

// A device node, a FIFO or a terminal under the name is refused before it is opened for writing:
// opening one can act by itself. Each case tells whether the refused open reached the node.
TEST(FileWriteTargets, NodesAreJudgedBeforeTheyAreOpened)
{
    struct NodeCase
    {
        const char* name;
        // Runs the opener on the node; true when the node saw no open.
        std::function<bool(const TempDirectory&, const Opener&)> untouched;
    };
    const NodeCase cases[] = {
        {"a FIFO with a reader",
         [](const TempDirectory& dir, const Opener& opener) {
             const std::string fifo = dir.File("fifo");
             EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
             const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             EXPECT_GE(reader, 0);
             const int fd = opener.open(fifo);
             EXPECT_LT(fd, 0);
             if (fd >= 0)
                 close(fd);
             // A reader is told of a hang-up only once a writer has come and gone.
             pollfd watch{reader, POLLIN, 0};
             const bool hungUp = poll(&watch, 1, 0) == 1 && (watch.revents & POLLHUP) != 0;
             close(reader);
             return !hungUp;
         }},
        {"a terminal",
         [](const TempDirectory&, const Opener& opener) {
             const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
             EXPECT_GE(master, 0);
             EXPECT_EQ(grantpt(master), 0);
             EXPECT_EQ(unlockpt(master), 0);
             const char* terminal = ptsname(master);
             EXPECT_NE(terminal, nullptr);
             const int fd = terminal != nullptr ? opener.open(terminal) : -1;
             EXPECT_LT(fd, 0);
             if (fd >= 0)
                 close(fd);
             // The master side hangs up once its terminal has been opened and closed again.
             pollfd watch{master, POLLIN, 0};
             const bool hungUp = poll(&watch, 1, 0) == 1 && (watch.revents & POLLHUP) != 0;
             close(master);
             return !hungUp;
         }},
    };
    for (const NodeCase& c : cases)
    {
        for (const Opener& opener : Openers)
        {
            TempDirectory dir;
            EXPECT_TRUE(c.untouched(dir, opener)) << c.name << ", " << opener.name;
        }
    }
}

// A relative name is walked from the current folder with the same rule.
TEST(FileWriteTargets, RelativeNamesAreWalkedFromTheCurrentFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    TempDirectory dir;
    const std::string root = MakeRootFolder(dir);
    const std::string theirs = MakeSharedFolder(dir) + "/logdir";
    ASSERT_EQ(symlink(root.c_str(), theirs.c_str()), 0);
    ASSERT_EQ(lchown(theirs.c_str(), OtherUser, OtherUser), 0);
    ASSERT_EQ(symlink("root", dir.File("ours").c_str()), 0);

    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    const int refused = OpenFileForAppend("shared/logdir/quillon.log", false);
    const int followed = OpenFileForAppend("ours/quillon.log", false);
    const int plain = OpenFileForWrite("relative.log", false);
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_LT(refused, 0);
    EXPECT_GE(followed, 0);
    EXPECT_GE(plain, 0);
    for (int fd : {refused, followed, plain})
        if (fd >= 0)
            close(fd);
    EXPECT_EQ(ReadAll(root + "/quillon.log"), "root's own\n");
    EXPECT_TRUE(PathExists(dir.File("relative.log")));
}

// For a tool run by another effective user, that user's own links and files count as root's do,
// and a third user's do not. The child process takes the other user's identity for good.
TEST(FileWriteTargets, TheEffectiveUsersOwnLinksAndFiles)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to take another user's identity";
    TempDirectory dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string home = dir.File("home");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(chown(home.c_str(), OtherUser, OtherUser), 0);
    const std::string mine = home + "/mine.log";
    std::ofstream(mine) << "mine\n";
    ASSERT_EQ(chown(mine.c_str(), OtherUser, OtherUser), 0);
    const std::string third = home + "/third.log";
    std::ofstream(third) << "third\n";
    ASSERT_EQ(chown(third.c_str(), ThirdUser, ThirdUser), 0);
    ASSERT_EQ(chmod(third.c_str(), 0666), 0);
    const std::string myLink = dir.File("my-link");
    ASSERT_EQ(symlink(home.c_str(), myLink.c_str()), 0);
    ASSERT_EQ(lchown(myLink.c_str(), OtherUser, OtherUser), 0);
    const std::string thirdLink = dir.File("third-link");
    ASSERT_EQ(symlink(home.c_str(), thirdLink.c_str()), 0);
    ASSERT_EQ(lchown(thirdLink.c_str(), ThirdUser, ThirdUser), 0);

    const struct
    {
        std::string path;
        bool opens;
    } cases[] = {
        {myLink + "/mine.log", true},
        {myLink + "/new.log", true},
        {mine, true},
        {thirdLink + "/mine.log", false},
        {third, false},
    };
    for (const auto& c : cases)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            if (setgid(OtherUser) != 0 || setuid(OtherUser) != 0)
                _exit(2);
            const int fd = OpenFileForAppend(c.path, false);
            _exit(fd >= 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.opens ? 0 : 1) << c.path;
    }
    EXPECT_EQ(ReadAll(third), "third\n");
}

TEST(FileSystemHelpers, PathsAndFolders)
{
    TempDirectory dir;
    EXPECT_TRUE(PathExists(dir.Path()));
    EXPECT_FALSE(PathExists(dir.File("nothing")));
    // A name with quotes and shell syntax is just a name.
    const std::string odd = dir.File("it's $(x) `y`; z");
    EXPECT_TRUE(MakeDirectory(odd));
    EXPECT_TRUE(PathExists(odd));
    EXPECT_FALSE(MakeDirectory(odd));  // already there
    EXPECT_FALSE(MakeDirectory(dir.File("a/b")));
}

}  // namespace
