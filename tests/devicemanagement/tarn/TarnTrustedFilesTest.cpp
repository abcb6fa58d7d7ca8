/*
 * Table-driven checks of the rules for which files and folders Tarn code will resolve, open,
 * create or run through. Each case builds its files in a new scratch folder and returns or implies
 * a path; the function under test then either succeeds or fills `why`, which is matched against a
 * piece of expected text. The common rule is that every folder and link on the way must be one
 * that no other user can change. Cases that give something to another user need root and are
 * skipped with a message otherwise. The last two tests cover the parsing of script heads and a
 * work folder reached through a link.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "core/TrustedPath.h"
#include "devicemanagement/tarn/TarnTrustedFiles.h"
#include "devicemanagement/tarn/TarnWorkDirectory.h"
#include "../DeviceTestHelpers.h"

namespace
{

using namespace DeviceManagement;

// One path to resolve. `expected` has two meanings: the resolved path when the case succeeds, a
// fragment of the reason when `refused` is set.
struct StablePathCase
{
    const char* name;
    // Makes what the case needs below the scratch folder and gives the path to resolve.
    std::function<std::string(const DeviceTest::ScratchFolder&)> arrange;
    // The resolved path, or (when `refused`) a text the reason must hold; both below the
    // scratch folder unless absolute.
    std::string expected;
    bool refused = false;
    // Giving a file or link to another user needs root, so such a case cannot be arranged by an
    // ordinary user.
    bool needsRoot = false;
};

// Makes the folder with exactly the given mode and returns its full path, so a call can be nested
// inside the creation of a link or a chown.
std::string Folder(const DeviceTest::ScratchFolder& scratch, const char* name, mode_t mode = 0755)
{
    std::filesystem::create_directories(scratch.File(name));
    // The mode is set separately because creation is subject to the umask: with a umask of 022 a
    // folder asked for as 0777 would come out as 0755, and the cases for folders others can write
    // would test nothing.
    chmod(scratch.File(name).c_str(), mode);
    return scratch.File(name);
}

TEST(TarnTrustedFiles, ANameIsResolvedOnlyAlongFoldersAndLinksNoOtherUserControls)
{
    // /bin/sh is itself a link on many systems, so the final target is worked out first. Being
    // absolute, it is compared without the scratch folder in front.
    const std::string systemShell = std::filesystem::canonical("/bin/sh").string();
    const StablePathCase cases[] = {
        {"the root folder", [](const DeviceTest::ScratchFolder&) { return std::string("/"); }, "/"},
        {"a dot-dot on the way",
         [](const DeviceTest::ScratchFolder& s) {
             // Both folders must exist: the walk goes into `a`, back up through the dot-dot and
             // then into `b`.
             Folder(s, "a");
             Folder(s, "b");
             return s.File("a/../b");
         },
         "b"},
        {"a link of the user's own",
         [](const DeviceTest::ScratchFolder& s) {
             std::filesystem::create_directory_symlink(Folder(s, "b"), s.File("l"));
             return s.File("l");
         },
         "b"},
        {"a relative link",
         [](const DeviceTest::ScratchFolder& s) {
             Folder(s, "b");
             // The target is the bare name `b`, which has to be looked up from the folder holding
             // the link, not from the current directory. The trailing dot in the returned path
             // must add nothing to the result.
             std::filesystem::create_directory_symlink("b", s.File("rl"));
             return s.File("rl/.");
         },
         "b"},
        {"a link to a system program", [](const DeviceTest::ScratchFolder& s) {
             std::filesystem::create_symlink("/bin/sh", s.File("sh"));
             return s.File("sh");
         },
         systemShell},
        {"a relative name", [](const DeviceTest::ScratchFolder&) { return std::string("x/y"); },
         "x/y is not an absolute path", true},
        {"a missing folder", [](const DeviceTest::ScratchFolder& s) { return s.File("none/x"); }, "none cannot be found",
         true},
        {"a folder others can write",
         [](const DeviceTest::ScratchFolder& s) {
             // The file `f` is never made, so the refusal has to come from the folder itself,
             // before the missing name is looked up.
             Folder(s, "open", 0777);
             return s.File("open/f");
         },
         "open belongs to another user or is writable by group or others", true},
        {"a file taken for a folder",
         [](const DeviceTest::ScratchFolder& s) {
             s.Write("file", "x");
             return s.File("file/x");
         },
         "file is not a folder", true},
        {"a link that leads to itself",
         [](const DeviceTest::ScratchFolder& s) {
             // Following this link leads straight back to it, so resolving ends only because the
             // number of links followed is bounded.
             std::filesystem::create_symlink(s.File("loop"), s.File("loop"));
             return s.File("loop");
         },
         "loop leads through too many links", true},
        {"a link of another user",
         [](const DeviceTest::ScratchFolder& s) {
             std::filesystem::create_directory_symlink(Folder(s, "b"), s.File("theirs"));
             // lchown changes the link and not its target. The folder `b` stays the user's own, so
             // the owner of the link is the only ground for refusal.
             lchown(s.File("theirs").c_str(), 65534, 65534);
             return s.File("theirs");
         },
         "theirs is a link of another user", true, true},
    };
    for (const StablePathCase& c : cases)
    {
        if (c.needsRoot && geteuid() != 0)
        {
            std::cerr << c.name << ": not run, only root can give a link to another user\n";
            continue;
        }
        DeviceTest::ScratchFolder scratch;
        const std::string path = c.arrange(scratch);
        std::string resolved;
        std::string why;
        const bool stable = TarnTrustedFiles::ResolveStablePath(path, resolved, why);
        EXPECT_EQ(stable, !c.refused) << c.name << ": " << why;
        if (c.refused)
        {
            // The reason names the place by its full path, which differs for each scratch folder,
            // so only a fragment is searched for.
            EXPECT_NE(why.find(c.expected), std::string::npos) << c.name << ": " << why;
        }
        else
        {
            // The expected path goes through canonical as well, because the scratch folder may
            // itself lie below a link while a resolved path contains none.
            const std::string expected = c.expected[0] == '/' ? c.expected : scratch.File(c.expected);
            EXPECT_EQ(resolved, std::filesystem::canonical(expected).string()) << c.name;
        }
    }
}

// One file to open. An empty `refusal` marks success, so no separate flag is needed.
struct StableOpenCase
{
    const char* name;
    // Makes what the case needs and gives the path to open.
    std::function<std::string(const DeviceTest::ScratchFolder&)> arrange;
    // Empty when the open must succeed; otherwise a text the reason must hold.
    std::string refusal;
    bool needsRoot = false;
};

// The way to the file is judged as in the test above; these cases add the file itself, which must
// be a regular file, owned acceptably and not writable by group or others.
TEST(TarnTrustedFiles, AFileToRunOrReadOpensOnlyWhenItAndTheWayToItAreOurs)
{
    const StableOpenCase cases[] = {
        {"a file of the user's own", [](const DeviceTest::ScratchFolder& s) { return s.Write("f", "x"); }, ""},
        {"through a link of the user's own",
         [](const DeviceTest::ScratchFolder& s) {
             std::filesystem::create_symlink(s.Write("f", "x"), s.File("l"));
             return s.File("l");
         },
         ""},
        {"a FIFO, which must not hold the open",
         [](const DeviceTest::ScratchFolder& s) {
             // A plain open of a FIFO for reading waits until a writer appears, and none ever does
             // here. A blocking open would hang the test instead of failing it.
             mkfifo(s.File("fifo").c_str(), 0644);
             return s.File("fifo");
         },
         "is not a regular file"},
        {"a folder", [](const DeviceTest::ScratchFolder& s) { return Folder(s, "d"); }, "is not a regular file"},
        {"a file others can write",
         [](const DeviceTest::ScratchFolder& s) {
             const std::string file = s.Write("f", "x");
             // Set after the write, since the umask would normally strip the write bits for group
             // and others from a new file.
             chmod(file.c_str(), 0666);
             return file;
         },
         "belongs to another user or is writable by group or others"},
        {"a file of another user",
         [](const DeviceTest::ScratchFolder& s) {
             const std::string file = s.Write("f", "x");
             chown(file.c_str(), 65534, 65534);
             return file;
         },
         "belongs to another user or is writable by group or others", true},
        {"a missing file", [](const DeviceTest::ScratchFolder& s) { return s.File("none"); }, "none cannot be found"},
    };
    for (const StableOpenCase& c : cases)
    {
        if (c.needsRoot && geteuid() != 0)
        {
            std::cerr << c.name << ": not run, only root can give a file to another user\n";
            continue;
        }
        DeviceTest::ScratchFolder scratch;
        const std::string path = c.arrange(scratch);
        std::string resolved;
        std::string why;
        // The result is a descriptor the caller must close, or a negative value with the reason in
        // `why`.
        const int fd = TarnTrustedFiles::OpenStableFile(path, resolved, why);
        EXPECT_EQ(fd >= 0, c.refusal.empty()) << c.name << ": " << why;
        if (fd >= 0)
        {
            // Blocking again for whoever reads it.
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
            EXPECT_EQ(resolved, std::filesystem::canonical(path).string()) << c.name;
            close(fd);
        }
        else
        {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": " << why;
        }
    }
}

// One entry placed in folder `d`. A refusal is matched in two parts: `place` must open the reason
// and `holds` must occur somewhere in it. An empty `holds` is found in every string, so it asks
// for nothing more.
struct FolderEntryCase
{
    const char* name;
    // Makes one entry in the folder `d` below the scratch folder.
    std::function<void(const DeviceTest::ScratchFolder&)> arrange;
    // Empty when every entry passes; otherwise the text the reason starts with (below the scratch
    // folder) and a text it holds.
    std::string place;
    std::string holds;
    bool needsRoot = false;
};

// Links are judged by their own owner and by where they lead, other entries by owner and write
// bits. A refusal caused by a link's target starts with the place at fault and also names the link
// that led there.
TEST(TarnTrustedFiles, EveryEntryOfAFolderIsOursWhateverItIs)
{
    // Joined directly to a path below, with no space put in between.
    const std::string untrusted = UntrustedText;
    const FolderEntryCase cases[] = {
        {"a file, a folder and a link of the user's own",
         [](const DeviceTest::ScratchFolder& s) {
             s.Write("d/f", "x");
             Folder(s, "d/sub");
             std::filesystem::create_symlink("f", s.File("d/l"));
             // The target lies outside `d` and is accepted, because it and the way to it belong to
             // the user.
             std::filesystem::create_directory_symlink(Folder(s, "elsewhere"), s.File("d/to-folder"));
         },
         "", ""},
        {"a link to a system file", [](const DeviceTest::ScratchFolder& s) {
             std::filesystem::create_symlink("/bin/sh", s.File("d/sh"));
         }, "", ""},
        {"a folder others can write, sticky",
         [](const DeviceTest::ScratchFolder& s) { Folder(s, "d/shared", 01777); }, "d/shared", untrusted},
        {"a folder of another user",
         [](const DeviceTest::ScratchFolder& s) { chown(Folder(s, "d/theirs").c_str(), 65534, 65534); }, "d/theirs",
         untrusted, true},
        {"a FIFO others can write",
         [](const DeviceTest::ScratchFolder& s) {
             mkfifo(s.File("d/fifo").c_str(), 0600);
             // As with folders, the umask would mask these bits at creation, so they are set
             // afterwards. chmod does not open the FIFO and so cannot block.
             chmod(s.File("d/fifo").c_str(), 0666);
         },
         "d/fifo", untrusted},
        {"a link that leads nowhere",
         [](const DeviceTest::ScratchFolder& s) { std::filesystem::create_symlink("none", s.File("d/l")); },
         "d/none cannot be found", "/d/l leads"},
        {"a link through a folder others can write",
         [](const DeviceTest::ScratchFolder& s) {
             // This folder is beside `d`, not in it. The only entry of `d` is the link, so the
             // refusal proves that the way to a link's target is examined too.
             Folder(s, "open", 0777);
             s.Write("open/f", "x");
             std::filesystem::create_symlink(s.File("open/f"), s.File("d/l"));
         },
         "open" + untrusted, "/d/l leads"},
        {"a link to a folder others can write",
         [](const DeviceTest::ScratchFolder& s) {
             std::filesystem::create_directory_symlink(Folder(s, "open", 0777), s.File("d/l"));
         },
         "open" + untrusted, "/d/l leads"},
        {"a link of another user",
         [](const DeviceTest::ScratchFolder& s) {
             std::filesystem::create_symlink(s.Write("f", "x"), s.File("d/l"));
             // Both the target file and the folder `d` remain the user's own, which leaves the
             // link's owner as the only thing to refuse.
             lchown(s.File("d/l").c_str(), 65534, 65534);
         },
         "d/l is a link of another user", "", true},
    };
    for (const FolderEntryCase& c : cases)
    {
        if (c.needsRoot && geteuid() != 0)
        {
            std::cerr << c.name << ": not run, only root can give a file or link to another user\n";
            continue;
        }
        DeviceTest::ScratchFolder scratch;
        // Has to come before arrange, which puts its entry inside `d`.
        Folder(scratch, "d");
        c.arrange(scratch);
        std::string resolved;
        std::string why;
        // With false the folder must already exist. The assert that follows is needed because the
        // entry check works on this descriptor.
        const int fd = TarnTrustedFiles::OpenStableFolder(scratch.File("d"), false, resolved, why);
        ASSERT_GE(fd, 0) << c.name << ": " << why;
        const bool passed = TarnTrustedFiles::CheckFolderEntries(fd, resolved, why);
        close(fd);
        EXPECT_EQ(passed, c.place.empty()) << c.name << ": " << why;
        if (!c.place.empty())
        {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(why.rfind(scratch.File(c.place), 0), 0u) << c.name << ": " << why;
            EXPECT_NE(why.find(c.holds), std::string::npos) << c.name << ": " << why;
        }
    }
}

// One folder path to open with creation allowed; an empty `refusal` means the missing folders must
// be made.
struct MakeFoldersCase
{
    const char* name;
    // Makes what the case needs and gives the folder to open, and the folder that must not be
    // made when the open is refused.
    std::function<std::string(const DeviceTest::ScratchFolder&)> arrange;
    std::string refusal;
    bool needsRoot = false;
};

// Starting from the path wanted, the parts that exist are checked before anything is made below
// them, so a refusal must leave the disk as it was.
TEST(TarnTrustedFiles, MissingFoldersAreMadeOnlyBelowFoldersNoOtherUserControls)
{
    const MakeFoldersCase cases[] = {
        {"below the user's own folder", [](const DeviceTest::ScratchFolder& s) { return s.File("a/b/c"); }, ""},
        {"below a folder others can write",
         [](const DeviceTest::ScratchFolder& s) { return Folder(s, "open", 0777) + "/a/b"; },
         "open belongs to another user or is writable by group or others"},
        {"below another user's folder",
         [](const DeviceTest::ScratchFolder& s) {
             // This case runs as root, which file permissions would not stop from creating a
             // folder here. Only the ownership check can prevent it.
             const std::string theirs = Folder(s, "theirs");
             chown(theirs.c_str(), 65534, 65534);
             return theirs + "/a";
         },
         "theirs belongs to another user or is writable by group or others", true},
        {"through another user's link",
         [](const DeviceTest::ScratchFolder& s) {
             std::filesystem::create_directory_symlink(Folder(s, "mine"), s.File("link"));
             lchown(s.File("link").c_str(), 65534, 65534);
             return s.File("link/a");
         },
         "link is a link of another user", true},
    };
    for (const MakeFoldersCase& c : cases)
    {
        if (c.needsRoot && geteuid() != 0)
        {
            std::cerr << c.name << ": not run, only root can give a folder to another user\n";
            continue;
        }
        DeviceTest::ScratchFolder scratch;
        const std::string path = c.arrange(scratch);
        std::string resolved;
        std::string why;
        // With true, missing folders are made on the way: for a/b/c all three are missing, and the
        // descriptor refers to the last.
        const int fd = TarnTrustedFiles::OpenStableFolder(path, true, resolved, why);
        EXPECT_EQ(fd >= 0, c.refusal.empty()) << c.name << ": " << why;
        if (fd >= 0)
        {
            struct stat status
            {
            };
            ASSERT_EQ(fstat(fd, &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode)) << c.name;
            // The new folder is private to the user. The Folder helper gives 0755 by default, so
            // 0700 also shows that the function made this one.
            EXPECT_EQ(status.st_mode & 0777, 0700u) << c.name;
            EXPECT_EQ(resolved, path) << c.name;
            close(fd);
        }
        else
        {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": " << why;
            // Nothing was made where the walk stopped, nor through the link.
            EXPECT_FALSE(std::filesystem::exists(scratch.File("open/a"))) << c.name;
            EXPECT_FALSE(std::filesystem::exists(scratch.File("theirs/a"))) << c.name;
            // `mine` is the target of the other user's link, so a folder here would mean the link
            // had been followed before its owner was checked.
            EXPECT_FALSE(std::filesystem::exists(scratch.File("mine/a"))) << c.name;
        }
    }
}

// The first bytes of a file, whether they mark a script, and the interpreter and argument to be
// read from them.
struct ScriptHeadCase
{
    const char* name;
    std::string head;
    bool script;
    std::string interpreter;
    std::string argument;
};

// Blanks after the mark are skipped, the interpreter runs to the next blank, and the rest of the
// line, trimmed at both ends, is a single argument: "lua -x" stays whole and is not split in two.
TEST(TarnTrustedFiles, AScriptHeadIsReadAsTheKernelReadsIt)
{
    // Explicit lengths keep the embedded NUL: the head has 14 bytes, of which "/bin/sh", the NUL
    // and "lua" make the 11 expected. In the last row only 256 bytes count; the mark and the slash
    // take 3, which leaves 253 letters, and the argument beyond them is lost.
    const ScriptHeadCase cases[] = {
        {"plain interpreter", "#!/bin/sh\necho hi\n", true, "/bin/sh", ""},
        {"blanks and one argument", "#! \t/usr/bin/env  lua -x \t\nrest", true, "/usr/bin/env", "lua -x"},
        {"no newline", "#!/bin/sh -e", true, "/bin/sh", "-e"},
        {"carriage return kept", "#!/bin/sh\r\n", true, "/bin/sh\r", ""},
        {"empty line", "#!\n", true, "", ""},
        {"only the mark", "#!", true, "", ""},
        {"no mark", "\177ELF\2\1\1", false, "", ""},
        {"one byte", "#", false, "", ""},
        {"NUL kept for the check", std::string("#!/bin/sh\0lua\n", 14), true, std::string("/bin/sh\0lua", 11), ""},
        {"past the first 256 bytes", "#!/" + std::string(300, 'a') + " arg\n", true, "/" + std::string(253, 'a'), ""},
    };
    for (const ScriptHeadCase& c : cases)
    {
        // Both outputs start with old text, so a row expecting empty strings proves they are
        // cleared, even when the head is no script and the result is false.
        std::string interpreter = "stale";
        std::string argument = "stale";
        EXPECT_EQ(TarnTrustedFiles::ParseScriptHead(c.head.data(), c.head.size(), interpreter, argument), c.script)
            << c.name;
        EXPECT_EQ(interpreter, c.interpreter) << c.name;
        EXPECT_EQ(argument, c.argument) << c.name;
    }
}

// The work folder keeps two names: the one it was asked for by, and the one without links that
// says where it really is.
TEST(TarnTrustedFiles, TheWorkFolderReachedThroughALinkIsKnownByWhereItIs)
{
    DeviceTest::ScratchFolder scratch;
    std::filesystem::create_directories(scratch.File("real"));
    // `home` is only a link to `real`, and no `tmp` exists in either yet; Open has to make it.
    std::filesystem::create_directory_symlink(scratch.File("real"), scratch.File("home"));
    TarnWorkDirectory work;
    std::string why;
    ASSERT_TRUE(work.Open(scratch.File("home"), why)) << why;
    EXPECT_EQ(work.GetPath(), scratch.File("home/tmp"));
    // canonical throws for a path that does not exist, so this also proves that `tmp` was made
    // below `real`.
    EXPECT_EQ(work.GetResolvedPath(), std::filesystem::canonical(scratch.File("real/tmp")).string());
    EXPECT_GE(work.GetDescriptor(), 0);
}

} // namespace
