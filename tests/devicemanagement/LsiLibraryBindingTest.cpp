/*
 * Tests how a sealed adapter library is checked, loaded, shared and released, using copies of a
 * stub library that records the calls made to it. LoadDll checks the file, loads it, looks up its
 * entry point and runs a self-test, seen here as call (0, 0); the last UnloadDll sends the
 * shutdown call (0, 9). Loaded libraries are kept by path with a use count, in one set that the
 * free functions share, so a test must release each handle it gets. The refusal tests change one
 * thing about a file and check that nothing stays loaded and no code in it ran.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/PrintableText.h"
#include "devicemanagement/LsiLibraryBinding.h"
#include "devicemanagement/LsiLibraryCommand.h"
#include "LsiStubEnvironment.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/ElfImage.h"

namespace
{

using namespace DeviceManagement;
using LsiTest::LsiStubTest;

// Path of a library built without the entry point, given by the build through a macro. It is empty
// when the build defines none, and the test that needs it checks for that first.
std::string NoEntryLibrary()
{
#ifdef QUILLON_LSI_STUB_NOENTRY
    return QUILLON_LSI_STUB_NOENTRY;
#else
    return "";
#endif
}

class LsiLibraryBindingTest : public LsiStubTest
{
};

TEST_F(LsiLibraryBindingTest, LoadsVerifiedLibraryOnceAndSelfTestsIt)
{
    const std::string path = stub.SealedCopy();
    void* first = LoadDll(path);
    ASSERT_NE(first, nullptr);
    void* second = LoadDll(path);
    // The second load of a path gives the same handle and adds a use. LoadedDllCount counts
    // libraries, not uses, so it stays at 1 while UseCount is 2.
    EXPECT_EQ(second, first);
    const DllStruct* record = FindLoadedDll(path);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->UseCount, 2);
    EXPECT_EQ(GetDllEntry(first), record->Entry);
    EXPECT_EQ(LoadedDllCount(), 1u);

    // One self-test for the one load, with the zeroed 68-byte buffer.
    ASSERT_EQ(stub.CountCalls(0, 0), 1u);
    const LsiTest::LibraryCall selfTest = stub.LastCall(0, 0);
    EXPECT_EQ(selfTest.length, 68u);
    EXPECT_EQ(selfTest.input, std::vector<uint8_t>(68, 0));
    EXPECT_EQ(selfTest.controller, 0u);

    // Both variables hold the same handle, so what counts is the number of releases: the first
    // lowers the count from 2 to 1, the second ends the binding.
    UnloadDll(first);
    EXPECT_EQ(stub.CountCalls(0, 9), 0u) << "a use is still held";
    EXPECT_NE(FindLoadedDll(path), nullptr);
    UnloadDll(second);
    EXPECT_EQ(stub.CountCalls(0, 9), 1u);
    EXPECT_EQ(stub.LastCall(0, 9).length, 0u);
    EXPECT_EQ(FindLoadedDll(path), nullptr);
    // The old handle is now only a value to look up, and one that is no longer known gives null.
    // The record read above is not touched after this point either.
    EXPECT_EQ(GetDllEntry(first), nullptr);
}

TEST_F(LsiLibraryBindingTest, UnknownHandlesAreIgnored)
{
    const std::string path = stub.SealedCopy();
    void* handle = LoadDll(path);
    ASSERT_NE(handle, nullptr);
    // The address of a local gives a handle that is not null but that no load returned. Releasing
    // it must not take a use from the library that is loaded.
    int other = 0;
    UnloadDll(&other);
    UnloadDll(nullptr);
    EXPECT_EQ(FindLoadedDll(path)->UseCount, 1);
    EXPECT_EQ(GetDllEntry(nullptr), nullptr);
    UnloadDll(handle);
}

TEST_F(LsiLibraryBindingTest, ReloadsAfterTheLastRelease)
{
    const std::string path = stub.SealedCopy();
    // Loads and releases at once. Should the load fail, UnloadDll gets null, which it ignores, and
    // the call counts below show the failure.
    UnloadDll(LoadDll(path));
    void* again = LoadDll(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(stub.CountCalls(0, 0), 2u);
    UnloadDll(again);
    EXPECT_EQ(stub.CountCalls(0, 9), 2u);
}

// Every way a candidate file can fail the binding; none may leave a library loaded.
TEST_F(LsiLibraryBindingTest, RefusesFilesThatAreNotTrusted)
{
    // The maker is a plain function pointer, so its lambdas can capture nothing and get the stub
    // as an argument. The flag is what IsTrustedLibraryFile should answer; it is true only for the
    // case that fails later, in the loader.
    struct Case
    {
        const char* name;
        std::string (*make)(const LsiTest::LsiStubEnvironment&);
        bool passesFileCheck = false;
    };
    const Case cases[] = {
        {"unsealed", [](const LsiTest::LsiStubEnvironment& s) { return s.UnsealedCopy("plain.so"); }},
        {"one payload byte changed",
         [](const LsiTest::LsiStubEnvironment& s) {
             const std::string path = s.SealedCopy("tampered.so");
             std::vector<uint8_t> bytes = s.ReadBytes(path);
             // Flips one bit in the middle of the file and keeps its length, so only the seal can
             // show the change.
             bytes[bytes.size() / 2] ^= 0x01;
             s.WriteBytes(path, bytes);
             return path;
         }},
        {"sealed with another key",
         [](const LsiTest::LsiStubEnvironment& s) {
             const std::string path = s.Folder() + "/otherkey.so";
             ModuleKey other = TestModuleKey();
             // Differs from the test key in its first byte. The library bytes and the way of
             // sealing stay the same, which leaves the key as the one reason to refuse.
             other[0] ^= 0xFF;
             EXPECT_TRUE(WriteSealedFile(path, s.LibraryBytes(), other));
             return path;
         }},
        {"file writable by group",
         [](const LsiTest::LsiStubEnvironment& s) {
             const std::string path = s.SealedCopy("groupwrite.so");
             chmod(path.c_str(), 0664);
             return path;
         }},
        {"file writable by others",
         [](const LsiTest::LsiStubEnvironment& s) {
             const std::string path = s.SealedCopy("otherwrite.so");
             // Mode 0646 lets others write but not the group, so this case rests on a different
             // bit from the 0664 one above.
             chmod(path.c_str(), 0646);
             return path;
         }},
        {"folder writable by others",
         [](const LsiTest::LsiStubEnvironment& s) {
             return s.SealedCopy("libLSI.AdapterAPI.so.4.02", s.MakeFolder("open", 0777));
         }},
        {"folder writable by group",
         [](const LsiTest::LsiStubEnvironment& s) {
             // Mode 0775 sets the group's write bit alone, while 0777 above sets it for group and
             // others.
             return s.SealedCopy("libLSI.AdapterAPI.so.4.02", s.MakeFolder("group", 0775));
         }},
        {"missing", [](const LsiTest::LsiStubEnvironment& s) { return s.Folder() + "/absent.so"; }},
        {"relative path", [](const LsiTest::LsiStubEnvironment& s) {
             s.SealedCopy();
             // The name has no folder, so which file it means would depend on the current folder
             // or on the loader's search.
             return std::string("libLSI.AdapterAPI.so.4.02");
         }},
        {"sealed but not a library",
         [](const LsiTest::LsiStubEnvironment& s) {
             // The seal is valid over 4096 bytes of plain text. The file check passes and the
             // loader is the one to refuse, which shows the two steps apart.
             return s.SealedBytes("text.so", std::vector<uint8_t>(4096, 'x'));
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = c.make(stub);
        EXPECT_EQ(IsTrustedLibraryFile(path), c.passesFileCheck);
        EXPECT_EQ(LoadDll(path), nullptr);
        EXPECT_EQ(FindLoadedDll(path), nullptr);
        // Checked after each case, so a library left loaded is reported under the case that caused
        // it.
        EXPECT_EQ(LoadedDllCount(), 0u);
    }
    EXPECT_EQ(stub.CountCalls(0, 0), 0u) << "no refused file may run";
}

// A refused library is named with its reason in the log at error level and in one warning on
// standard error, however often the scan meets it; an absent candidate is no refusal.
TEST_F(LsiLibraryBindingTest, EveryRefusalSaysWhichFileAndWhy)
{
    // Uses std::function because some of the reason lambdas capture the two locals below. Cases
    // marked rootOnly give a file or link to another user, which takes root.
    struct Case
    {
        const char* name;
        std::function<std::string(const LsiTest::LsiStubEnvironment&)> make;
        std::function<std::string(const std::string& path)> reason; // "" for no report at all
        bool rootOnly = false;
    };
    const std::string othersMayWrite = " belongs to another user or is writable by group or others";
    // For "/a/b/x.so" this gives "/a/b". A fault of the folder is reported with the folder's name,
    // not the file's.
    auto folderOf = [](const std::string& path) { return path.substr(0, path.find_last_of('/')); };
    const std::vector<Case> cases = {
        // What an install under umask 002 leaves behind.
        {"folder writable by group (0775)",
         [](const LsiTest::LsiStubEnvironment& s) {
             return s.SealedCopy("libLSI.AdapterAPI.so.4.02", s.MakeFolder("sbin", 0775));
         },
         [&](const std::string& path) { return folderOf(path) + othersMayWrite; }},
        {"file owned by another user",
         [](const LsiTest::LsiStubEnvironment& s) {
             const std::string path = s.SealedCopy("owned.so");
             EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
             return path;
         },
         [&](const std::string& path) { return path + othersMayWrite; }, true},
        {"unsealed", [](const LsiTest::LsiStubEnvironment& s) { return s.UnsealedCopy("plain.so"); },
         [](const std::string&) { return std::string("its seal does not verify"); }},
        {"sealed but not a library",
         [](const LsiTest::LsiStubEnvironment& s) { return s.SealedBytes("text.so", std::vector<uint8_t>(4096, 'x')); },
         [](const std::string&) { return std::string("the loader refused it: "); }},
        // A folder name with a line feed and an escape code, in the file's name and the reason.
        {"folder with control characters in its name, writable by group",
         [](const LsiTest::LsiStubEnvironment& s) {
             return s.SealedCopy("libLSI.AdapterAPI.so.4.02", s.MakeFolder("sbin\n\x1b[2J", 0775));
         },
         [&](const std::string& path) { return folderOf(path) + othersMayWrite; }},
        {"missing", [](const LsiTest::LsiStubEnvironment& s) { return s.Folder() + "/absent.so"; },
         [](const std::string&) { return std::string(); }},
        // A library that would have the loader fetch what it needs from another user's folder.
        {"sealed with a RUNPATH",
         [](const LsiTest::LsiStubEnvironment& s) {
             // Its needed library is named without a path, so the RUNPATH entry is the one thing
             // to object to. The next case has no RUNPATH and a needed library with a slash in its
             // name.
             QuillonTest::ElfImage image;
             image.needed = {"libc.so.6"};
             image.runPaths = {"/var/tmp/quillon-others"};
             return s.SealedBytes("runpath.so", image.Bytes());
         },
         [](const std::string&) {
             return std::string("its RUNPATH entry /var/tmp/quillon-others has the loader search a folder of its "
                                "own for the libraries it needs");
         }},
        {"sealed, needing a library by path",
         [](const LsiTest::LsiStubEnvironment& s) {
             QuillonTest::ElfImage image;
             image.needed = {"/var/tmp/quillon-others/libhelper.so"};
             return s.SealedBytes("needed.so", image.Bytes());
         },
         [](const std::string&) {
             return std::string("its needed library /var/tmp/quillon-others/libhelper.so is named by a path");
         }},
        // Another user's name for root's sealed library, in a folder all may write to: refused
        // as the other user's, before the library it names is opened.
        {"another user's link in a sticky folder",
         [](const LsiTest::LsiStubEnvironment& s) {
             // The sticky bit stops users from removing or renaming each other's entries, but all
             // of them may still add a link of their own.
             const std::string shared = s.MakeFolder("shared", 01777);
             const std::string link = shared + "/libLSI.AdapterAPI.so.4.02";
             EXPECT_EQ(symlink(s.SealedCopy().c_str(), link.c_str()), 0);
             // Changes the owner of the link itself. A plain chown would follow it and give away
             // the library, and the case would then be refused for another reason.
             EXPECT_EQ(lchown(link.c_str(), 65534, 65534), 0);
             return link;
         },
         [&](const std::string& path) { return path + othersMayWrite; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Passes over this case only; GTEST_SKIP would end the test and lose the cases after it.
        if (c.rootOnly && geteuid() != 0)
            continue;
        const std::string path = c.make(stub);
        const std::string reason = c.reason(path);
        // Created anew for each case, so the errors found below belong to this file alone.
        QuillonTest::CapturedLog log;
        testing::internal::CaptureStderr();
        // Together with the two loads the file is met three times, to show that the warning is not
        // repeated.
        IsTrustedLibraryFile(path);
        EXPECT_EQ(LoadDll(path), nullptr);
        EXPECT_EQ(LoadDll(path), nullptr);
        const std::string warnings = testing::internal::GetCapturedStderr();
        const std::vector<LogRecord> errors = log.ErrorsFrom("LsiLibraryBinding");
        if (reason.empty())
        {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(warnings, "");
            continue;
        }
        ASSERT_FALSE(errors.empty());
        // Names as the file system gave them are printed escaped, in the log and the warning.
        const std::string refusal = PrintableText(path) + " was not loaded: " + PrintableText(reason);
        // Searching backwards from position 0 tests whether the text starts with the refusal. More
        // may follow it, such as the loader's own message, whose wording is not fixed here.
        for (const LogRecord& error : errors)
            EXPECT_EQ(error.message.rfind(refusal, 0), 0u) << error.message;
        EXPECT_EQ(warnings.rfind("Warning: " + refusal, 0), 0u) << warnings;
        // One line feed in all means one warning, and also that the line feed in the folder's name
        // was not printed as it is.
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
        EXPECT_EQ(warnings.find('\x1b'), std::string::npos) << warnings;
    }
    EXPECT_EQ(stub.CountCalls(0, 0), 0u) << "no refused file may run";
}

// The key that seals the library is no secret: a copy another user owns, or one in a folder
// another user owns, is refused though its modes let nobody else write it.
TEST_F(LsiLibraryBindingTest, RefusesALibraryWithinAnotherUsersReach)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    constexpr uid_t OtherUser = 65534;
    const std::string folder = stub.MakeFolder("owned");
    const std::string path = stub.SealedCopy("libLSI.AdapterAPI.so.4.02", folder);
    // The file passes before any owner is changed, so the refusals below come from the owner and
    // not from its modes or seal.
    ASSERT_TRUE(IsTrustedLibraryFile(path));
    // The library is handed over first, then its folder. Each is given back to root at the end of
    // its round, or the second round would still be refused because of the first.
    for (const std::string& owned : {path, folder})
    {
        SCOPED_TRACE(owned);
        ASSERT_EQ(chown(owned.c_str(), OtherUser, OtherUser), 0);
        EXPECT_FALSE(IsTrustedLibraryFile(path));
        EXPECT_EQ(LoadDll(path), nullptr);
        EXPECT_EQ(LoadedDllCount(), 0u);
        ASSERT_EQ(chown(owned.c_str(), 0, 0), 0);
    }
    EXPECT_EQ(stub.CountCalls(0, 0), 0u) << "no refused file may run";
}

TEST_F(LsiLibraryBindingTest, RefusesALibraryWithoutTheEntryPoint)
{
    // Stops here if the build named no such library, before an empty path is read.
    ASSERT_FALSE(NoEntryLibrary().empty());
    const std::string path = stub.SealedBytes("libLSI.AdapterAPI.so.4.02", stub.ReadBytes(NoEntryLibrary()));
    // The seal and the modes are in order, so the refusal that follows comes from the missing
    // entry point. The library has to be dropped again, hence the count of 0.
    ASSERT_TRUE(IsTrustedLibraryFile(path));
    EXPECT_EQ(LoadDll(path), nullptr);
    EXPECT_EQ(LoadedDllCount(), 0u);
}

TEST_F(LsiLibraryBindingTest, ASelfTestThatFailsUnloadsTheLibrary)
{
    // Has to come before the load, since the self-test runs inside LoadDll.
    stub.Script("selftest 7");
    const std::string path = stub.SealedCopy();
    EXPECT_EQ(LoadDll(path), nullptr);
    EXPECT_EQ(FindLoadedDll(path), nullptr);
    // The self-test ran once and was not tried again after failing.
    EXPECT_EQ(stub.CountCalls(0, 0), 1u);
    EXPECT_EQ(stub.CountCalls(0, 9), 0u) << "a library that never bound is not shut down";
}

TEST_F(LsiLibraryBindingTest, ALoadedLibraryIsCheckedAgainOnEveryLoad)
{
    const std::string path = stub.SealedCopy();
    void* handle = LoadDll(path);
    ASSERT_NE(handle, nullptr);

    // The file on disk is made writable by others: a further user is refused, the first keeps
    // its use.
    chmod(path.c_str(), 0666);
    // The check comes before the lookup of loaded libraries has any effect: a refused load neither
    // adds a use nor takes away the one still held.
    EXPECT_EQ(LoadDll(path), nullptr);
    EXPECT_EQ(FindLoadedDll(path)->UseCount, 1);

    // Replaced on disk by a damaged copy (a new file: the loaded one stays mapped): refused the
    // same way.
    std::vector<uint8_t> bytes = stub.ReadBytes(path);
    bytes[100] ^= 0xFF;
    // Written beside the library and then renamed over it, because writing into the file itself
    // would change pages the loaded library is mapped from. Mode 0644 undoes the 0666 set above,
    // so the damaged content alone is the reason to refuse.
    stub.WriteBytes(path + ".new", bytes);
    chmod((path + ".new").c_str(), 0644);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    EXPECT_EQ(LoadDll(path), nullptr);
    EXPECT_EQ(FindLoadedDll(path)->UseCount, 1);

    // The handle can still be released although the file it was loaded from is no longer at that
    // path.
    UnloadDll(handle);
}

// Both files hold the same sealed library, so a binding that told libraries apart by content would
// find one. The path decides: each has its own handle, and releasing one leaves the other with its
// entry point.
TEST_F(LsiLibraryBindingTest, TwoPathsAreTwoLibraries)
{
    const std::string a = stub.SealedCopy("a.so");
    const std::string b = stub.SealedCopy("b.so");
    void* ha = LoadDll(a);
    void* hb = LoadDll(b);
    ASSERT_NE(ha, nullptr);
    ASSERT_NE(hb, nullptr);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(LoadedDllCount(), 2u);
    UnloadDll(ha);
    EXPECT_EQ(FindLoadedDll(a), nullptr);
    EXPECT_NE(FindLoadedDll(b), nullptr);
    EXPECT_NE(GetDllEntry(hb), nullptr);
    UnloadDll(hb);
}

} // namespace
