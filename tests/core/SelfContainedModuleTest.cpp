/*
 * Tests two rules about what a module may have the dynamic loader bring in. The first test lays
 * out real files, links and owners in two search folders and asks whether a needed library found
 * there counts as a system library; it needs root and a parent folder that only root can change.
 * The second builds small ELF images in memory, each asking for one thing, and checks how the
 * refusal is worded. In both, an empty expected reason means the case passes, so one text drives
 * both the result check and the message check.
 */
#include "core/SelfContainedModule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "tests/support/ElfImage.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

namespace
{

// Files are handed over by number, so no account with this uid has to exist; it only has to differ
// from 0.
constexpr uid_t OtherUser = 65534;

// Walks from the folder up to the root and fails at the first step that is missing, not owned by
// root, or writable by group or others. The path must be absolute, because the walk ends only at
// "/".
bool IsRootOnlyChain(std::string folder)
{
    for (;;)
    {
        struct stat status
        {
        };
        // lstat judges a link itself instead of what it leads to. The mask 022 picks the write
        // bits of group and others: 0755 gives 0 and passes, 0775 gives 020 and fails.
        if (lstat(folder.c_str(), &status) != 0 || status.st_uid != 0 || (status.st_mode & 022) != 0)
            return false;
        if (folder == "/")
            return true;
        const size_t slash = folder.find_last_of('/');
        // Keeps the leading slash when it is the last one left: "/run/x" becomes "/run", then "/",
        // where the loop ends. Erasing from 0 would leave an empty path.
        folder.erase(slash == 0 ? 1 : slash);
    }
}

// The temporary stream closes at the end of its statement, so the content is written before the
// mode changes. The chmod is needed because the umask would otherwise decide the mode, and a case
// that wants 0646 could silently get 0644.
void Write(const std::string& path, mode_t mode = 0644)
{
    std::ofstream(path) << "a library";
    chmod(path.c_str(), mode);
}

// Sets the mode in a second step for the same reason as Write: mkdir's own mode is cut by the
// umask. Returns the path so that a caller can create and name a folder in one expression.
std::string MakeFolder(const std::string& path, mode_t mode = 0755)
{
    mkdir(path.c_str(), 0700);
    chmod(path.c_str(), mode);
    return path;
}

} // namespace

// A bare needed name is taken from the first folder that holds it, as the loader takes it, and
// only a root file that only root can change, in folders that only root can change, passes.
TEST(SelfContainedModuleTest, ANeededLibraryIsTheFirstOneTheLoaderWouldFind)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing files to another user needs root";
    // Not under /tmp: a folder everyone may write to is no system folder, so the fixture goes in
    // a folder of its own under one that only root can change.
    std::string program = GetExecutableDirectory();
    // A program directory of just "/" becomes empty here and is passed over in the loop below.
    if (!program.empty() && program.back() == '/')
        program.pop_back();
    std::unique_ptr<TempDirectory> base;
    for (const std::string& parent : {program, std::string("/run"), std::string("/var/lib"), std::string("/opt"),
                                      std::string("/var/cache")})
    {
        if (parent.empty() || !IsRootOnlyChain(parent))
            continue;
        base = std::make_unique<TempDirectory>(parent);
        // The new folder gets a known mode and then the whole chain is checked again, this time
        // with the folder itself in it. Only a base that passes ends the search.
        if (!base->Path().empty() && chmod(base->Path().c_str(), 0755) == 0 && IsRootOnlyChain(base->Path()))
            break;
        // Leaves the pointer null when the last candidate fails too, which is what the skip below
        // looks for.
        base.reset();
    }
    if (base == nullptr)
        GTEST_SKIP() << "no folder only root can change could be made for the fixture (tried the test program's "
                        "folder, /run, /var/lib, /opt and /var/cache)";
    const std::string othersMayWrite = " belongs to another user or is writable by group or others";
    const std::string name = "libquillon-probe.so.1";
    struct Case
    {
        const char* name;
        // Fills the two folders searched, in order; returns the reason ("" when it passes).
        std::function<std::string(const std::string& first, const std::string& second)> make;
    };
    // The lambdas hold references to the two strings above, so those must outlive the table. They
    // use EXPECT and not ASSERT because a fatal assertion returns without a value, which a
    // function returning a string cannot do.
    const std::vector<Case> cases = {
        {"in the second folder only",
         [&](const std::string&, const std::string& second) {
             Write(second + "/" + name);
             return std::string();
         }},
        {"a link to a root file beside it",
         [&](const std::string& first, const std::string&) {
             Write(first + "/" + name + ".0");
             // The link's target is a bare name, so it resolves inside the folder that holds the
             // link.
             EXPECT_EQ(symlink((name + ".0").c_str(), (first + "/" + name).c_str()), 0);
             return std::string();
         }},
        {"a link to a root file in the other folder",
         [&](const std::string& first, const std::string& second) {
             Write(second + "/" + name + ".0");
             EXPECT_EQ(symlink((second + "/" + name + ".0").c_str(), (first + "/" + name).c_str()), 0);
             return std::string();
         }},
        {"in neither folder",
         [&](const std::string&, const std::string&) {
             return "its needed library " + name + " is not in the system's library folders";
         }},
        // The loader takes the first one it finds; a sound copy further on does not help.
        {"another user's file in the first folder",
         [&](const std::string& first, const std::string& second) {
             Write(first + "/" + name);
             // Only the owner changes and the mode stays 0644, so ownership alone has to cause the
             // refusal.
             EXPECT_EQ(chown((first + "/" + name).c_str(), OtherUser, OtherUser), 0);
             Write(second + "/" + name);
             return "its needed library " + name + " is found as " + first + "/" + name + ", which" + othersMayWrite;
         }},
        {"a file others may write",
         [&](const std::string& first, const std::string&) {
             // 0646 leaves the group bit clear and sets the one for others, so this case fails on
             // that bit alone.
             Write(first + "/" + name, 0646);
             return "its needed library " + name + " is found as " + first + "/" + name + ", which" + othersMayWrite;
         }},
        {"a folder its group may write",
         [&](const std::string& first, const std::string&) {
             // Here the file is sound and only its folder is not, so the message names the file
             // first and blames the folder after "and".
             chmod(first.c_str(), 0775);
             Write(first + "/" + name);
             return "its needed library " + name + " is found as " + first + "/" + name + ", and " + first +
                    othersMayWrite;
         }},
        // Whoever may change the name may point it elsewhere: the folder that holds the name is
        // judged, not only those of the sound file it leads to now.
        {"a link in a folder its group may write, to a root file in a sound folder",
         [&](const std::string& first, const std::string& second) {
             chmod(first.c_str(), 0775);
             Write(second + "/" + name + ".0");
             EXPECT_EQ(symlink((second + "/" + name + ".0").c_str(), (first + "/" + name).c_str()), 0);
             // The path reported is the one the link leads to, while the folder blamed is the one
             // that holds the link.
             return "its needed library " + name + " is found as " + second + "/" + name + ".0, and " + first +
                    othersMayWrite;
         }},
        {"a link in a folder others may write, to a root file in a sound folder",
         [&](const std::string& first, const std::string& second) {
             // 0757 is the counterpart of the 0775 above: others may write, the group may not.
             chmod(first.c_str(), 0757);
             Write(second + "/" + name + ".0");
             EXPECT_EQ(symlink((second + "/" + name + ".0").c_str(), (first + "/" + name).c_str()), 0);
             return "its needed library " + name + " is found as " + second + "/" + name + ".0, and " + first +
                    othersMayWrite;
         }},
        {"a folder another user owns",
         [&](const std::string&, const std::string& second) {
             Write(second + "/" + name);
             EXPECT_EQ(chown(second.c_str(), OtherUser, OtherUser), 0);
             return "its needed library " + name + " is found as " + second + "/" + name + ", and " + second +
                    othersMayWrite;
         }},
        {"a root link into another user's folder",
         [&](const std::string& first, const std::string& second) {
             const std::string theirs = MakeFolder(second + "/theirs");
             Write(theirs + "/lib.so");
             EXPECT_EQ(chown(theirs.c_str(), OtherUser, OtherUser), 0);
             // The link and its folder are sound, so the refusal has to come from following the
             // link and judging the folder at its end.
             EXPECT_EQ(symlink((theirs + "/lib.so").c_str(), (first + "/" + name).c_str()), 0);
             return "its needed library " + name + " is found as " + theirs + "/lib.so, and " + theirs +
                    othersMayWrite;
         }},
        {"a folder under the name",
         [&](const std::string& first, const std::string&) {
             // A folder of that name counts as found: the search must stop and refuse it, not
             // report the library as absent.
             MakeFolder(first + "/" + name);
             return "its needed library " + name + " is found as " + first + "/" + name +
                    ", which is not a regular file";
         }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case gets a fresh folder, since the cases change owners and modes that would
        // otherwise carry over to the next one.
        TempDirectory scratch(base->Path());
        ASSERT_FALSE(scratch.Path().empty());
        ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
        const std::string first = MakeFolder(scratch.File("lib"));
        const std::string second = MakeFolder(scratch.File("usr-lib"));
        const std::string reason = test.make(first, second);
        std::string why;
        // The first folder searched is never created, so each case also shows that an absent
        // folder is passed over without ending the search.
        EXPECT_EQ(SelfContainedModule::IsSystemLibrary(name, {scratch.File("missing"), first, second}, why),
                  reason.empty());
        EXPECT_EQ(why, reason);
    }
}

// The rule on whole images: no search path, auditing or filter library, and needed names only
// from the system's folders; bytes that are no ELF file are the loader's to refuse.
TEST(SelfContainedModuleTest, WhatAnImageMayAskTheLoaderFor)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string reason; // how the refusal starts; "" when it passes
    };
    // Most images below are copies of this one with a single field changed, so a refusal can be
    // traced to that field.
    QuillonTest::ElfImage plain;
    plain.needed = {"libc.so.6"};
    QuillonTest::ElfImage none;
    QuillonTest::ElfImage runPath = plain;
    runPath.runPaths = {"$ORIGIN/../lib"};
    QuillonTest::ElfImage emptyRunPath = plain;
    emptyRunPath.runPaths = {""};
    QuillonTest::ElfImage rPath = plain;
    rPath.rPaths = {"/home/other/lib"};
    QuillonTest::ElfImage audit = plain;
    audit.audits = {"libaudit.so"};
    QuillonTest::ElfImage depAudit = plain;
    depAudit.depAudits = {"/tmp/depaudit.so"};
    QuillonTest::ElfImage empty;
    empty.needed = {""};
    // Joined to a library folder, ".." names something that exists but is a folder. The expected
    // text stops at "found as /" because the rest depends on where the machine's library folders
    // lie.
    QuillonTest::ElfImage dotDot;
    dotDot.needed = {".."};
    // The same kind of request with the byte order swapped: the entry must still be found, so the
    // reader has to follow the order the image declares.
    QuillonTest::ElfImage bigEndian = plain;
    bigEndian.bigEndian = true;
    bigEndian.runPaths = {"/opt/lib"};
    QuillonTest::ElfImage cut = plain;
    cut.dynamicOutsideLoad = true;
    // The plain image passes only where the C library really is in a system folder, so its case is
    // added only when one of these two paths exists. The refusals need no such test, as their
    // expected texts name another entry.
    const bool haveLibc = access("/lib/x86_64-linux-gnu/libc.so.6", F_OK) == 0 ||
                          access("/usr/lib/x86_64-linux-gnu/libc.so.6", F_OK) == 0;
    std::vector<Case> cases = {
        {"no dynamic entries at all", none.Bytes(), ""},
        {"not an ELF file", std::vector<uint8_t>(64, 'x'), ""},
        {"a RUNPATH", runPath.Bytes(), "its RUNPATH entry $ORIGIN/../lib has the loader search"},
        {"an empty RUNPATH", emptyRunPath.Bytes(), "its RUNPATH entry  has the loader search"},
        {"an RPATH", rPath.Bytes(), "its RPATH entry /home/other/lib has the loader search"},
        {"a DT_AUDIT", audit.Bytes(), "its DT_AUDIT or DT_DEPAUDIT entry libaudit.so has the loader run"},
        {"a DT_DEPAUDIT", depAudit.Bytes(), "its DT_AUDIT or DT_DEPAUDIT entry /tmp/depaudit.so"},
        {"an empty needed name", empty.Bytes(), "it needs a library with an empty name"},
        {"a needed name that is a folder", dotDot.Bytes(), "its needed library .. is found as /"},
        {"a big-endian image's RUNPATH", bigEndian.Bytes(), "its RUNPATH entry /opt/lib"},
        {"a dynamic section outside the loads", cut.Bytes(),
         "its ELF headers cannot be read: the dynamic section lies outside the file's loads"},
    };
    if (haveLibc)
        cases.push_back({"only the C library", plain.Bytes(), ""});
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::string why;
        EXPECT_EQ(SelfContainedModule::Check(test.bytes.data(), test.bytes.size(), why), test.reason.empty());
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" test. An empty reason matches any text, which is why passing cases get the
        // stricter check below.
        EXPECT_EQ(why.rfind(test.reason, 0), 0u) << why;
        if (test.reason.empty())
        {
            EXPECT_EQ(why, "");
        }
    }
}
