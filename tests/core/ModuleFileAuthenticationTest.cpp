#include "core/ModuleFileAuthentication.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <iostream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/TrustedPath.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/TempDirectory.h"

#include <cryptopp/keccak.h>
#include <gtest/gtest.h>

namespace
{

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

ModuleKey SequenceKey(uint8_t first)
{
    ModuleKey key{};
    for (size_t i = 0; i < key.size(); ++i)
    {
        key[i] = static_cast<uint8_t>(first + i);
    }
    return key;
}

const ModuleKey TestKey = SequenceKey(0x20);
const std::array<uint8_t, ModuleIvSize> TestIv = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
                                                  0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB,
                                                  0xAC, 0xAD, 0xAE, 0xAF};

std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Seal(const std::vector<uint8_t>& content, const ModuleKey& key = TestKey)
{
    return SealModuleBytes(content.data(), content.size(), key, TestIv);
}

bool Verify(const std::vector<uint8_t>& image, const ModuleKey& key = TestKey)
{
    return VerifyModuleBytes(image.data(), image.size(), key);
}

using TempFolder = TempDirectory;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode = 0644)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    chmod(path.c_str(), mode);
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Restores the process key whatever a test sets.
class ProcessKeyGuard
{
public:
    ProcessKeyGuard() : saved_(GetModuleKey())
    {
    }
    ~ProcessKeyGuard()
    {
        SetModuleKey(saved_);
    }

private:
    ModuleKey saved_;
};

} // namespace

TEST(ModuleFileAuthenticationTest, DigestIsTheOriginalKeccak512)
{
    struct Case
    {
        std::string message;
        std::string digestPrefix;
    };
    const Case cases[] = {
        {"", "0eab42de4c3ceb9235fc91acffe746b29c29a8c366b7c60e4e67c466f36a4304c00fa9caf9d87976ba"
             "469bcbe06713b435f091ef2769fb160cdab33d3670680e"},
        {"abc", "18587dc2ea106b9a"},
    };
    for (const Case& c : cases)
    {
        uint8_t digest[ModuleDigestSize];
        CryptoPP::Keccak_512 hash;
        hash.CalculateDigest(digest, reinterpret_cast<const uint8_t*>(c.message.data()),
                             c.message.size());
        EXPECT_EQ(ToHex(digest, sizeof(digest)).substr(0, c.digestPrefix.size()), c.digestPrefix);
    }
}

TEST(ModuleFileAuthenticationTest, SealedImagesMatchIndependentlyComputedTrailers)
{
    // Digests computed outside this program: AES-256-CBC over the whole blocks, the partial
    // block in the clear, then Keccak-512 with the 01h padding.
    const std::vector<uint8_t> sealed = Seal(Text("ABCDEFGHIJKLMNOPQRST"));
    ASSERT_EQ(sealed.size(), 20u + 4u + 80u);
    EXPECT_EQ(ToHex(sealed.data(), 24), "4142434445464748494a4b4c4d4e4f505152535400000000");
    EXPECT_EQ(ToHex(sealed.data() + 24, 16), ToHex(TestIv.data(), TestIv.size()));
    EXPECT_EQ(ToHex(sealed.data() + 40, 64),
              "6c509a0283128cf610c9b5b05dd3a197c4848626625cec64d8dd15869d3eceb4067281eb128d29e4"
              "62d38dc2f16d94c1af5a0542ac0e59f5d4283bd1f98d283e");
    EXPECT_TRUE(Verify(sealed));

    // A 40-byte payload sealed elsewhere: two whole blocks and eight bytes hashed as stored.
    std::vector<uint8_t> image;
    for (int i = 0; i < 40; ++i)
    {
        image.push_back(static_cast<uint8_t>(i * 7 + 3));
    }
    image.insert(image.end(), TestIv.begin(), TestIv.end());
    const std::vector<uint8_t> digest =
        FromHex("a7064ac8491d42f55131d931a5e34fbb8b3d67a259305e07196c1a6e4d72d1a6c203b222f778d5f7"
                "d371ae9005c9d80e3c67e9da831b54ab383e599e65a02e74");
    image.insert(image.end(), digest.begin(), digest.end());
    EXPECT_TRUE(Verify(image));
}

TEST(ModuleFileAuthenticationTest, AnyChangedByteOrKeyIsRefused)
{
    const std::vector<uint8_t> sealed = Seal(Text("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    ASSERT_TRUE(Verify(sealed));
    for (size_t i = 0; i < sealed.size(); ++i)
    {
        std::vector<uint8_t> changed = sealed;
        changed[i] ^= 0x01;
        EXPECT_FALSE(Verify(changed)) << "byte " << i;
    }
    EXPECT_FALSE(Verify(sealed, SequenceKey(0x21)));
    std::vector<uint8_t> longer = sealed;
    longer.push_back(0);
    EXPECT_FALSE(Verify(longer));
}

TEST(ModuleFileAuthenticationTest, ShortImagesAreRefused)
{
    // A payload needs at least one cipher block; shorter images never verify, whatever they
    // hold.
    for (size_t size : {size_t(0), size_t(1), size_t(80), size_t(81), size_t(95)})
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> image(size, 0);
        EXPECT_FALSE(Verify(image));
    }
    EXPECT_FALSE(VerifyModuleBytes(nullptr, 200, TestKey));

    EXPECT_TRUE(Seal(Text("fifteen bytes..")).empty());
    const std::vector<uint8_t> exactBlock = Seal(Text("sixteen bytes..."));
    EXPECT_EQ(exactBlock.size(), 96u);
    EXPECT_TRUE(Verify(exactBlock));
}

TEST(ModuleFileAuthenticationTest, FilesAreCheckedFromDiskAndFromOpenDescriptors)
{
    TempFolder folder;
    const std::string sealed = folder.File("sealed.bin");
    const std::string plain = folder.File("plain.bin");
    const std::string empty = folder.File("empty.bin");
    const std::string trailerOnly = folder.File("trailer.bin");
    WriteFile(sealed, Seal(Text("a module payload that is long enough")));
    WriteFile(plain, Text("a module payload that is long enough, and no trailer at all, but long"
                          " enough to hold one: ................................................"));
    WriteFile(empty, {});
    WriteFile(trailerOnly, std::vector<uint8_t>(80, 0x5A));

    EXPECT_TRUE(VerifyModuleFile(sealed, TestKey));
    EXPECT_FALSE(VerifyModuleFile(sealed, SequenceKey(1)));
    EXPECT_FALSE(VerifyModuleFile(plain, TestKey));
    EXPECT_FALSE(VerifyModuleFile(empty, TestKey));
    EXPECT_FALSE(VerifyModuleFile(trailerOnly, TestKey));
    EXPECT_FALSE(VerifyModuleFile(folder.File("missing"), TestKey));
    EXPECT_FALSE(VerifyModuleFile(folder.Path(), TestKey));
    // Devices and pipes are not files: reading them could block or never end.
    EXPECT_FALSE(VerifyModuleFile("/dev/zero", TestKey));
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(VerifyModuleFile(fifo, TestKey));

    std::vector<uint8_t> content;
    EXPECT_TRUE(ReadVerifiedModuleFile(sealed, TestKey, content));
    EXPECT_EQ(content, ReadFile(sealed));
    EXPECT_FALSE(ReadVerifiedModuleFile(plain, TestKey, content));
    EXPECT_TRUE(content.empty());

    // The descriptor's position neither matters nor moves.
    const int fd = open(sealed.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 17, SEEK_SET), 17);
    EXPECT_TRUE(VerifyModuleFileDescriptor(fd, TestKey));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 17);
    close(fd);
    EXPECT_FALSE(VerifyModuleFileDescriptor(-1, TestKey));
}

TEST(ModuleFileAuthenticationTest, FindFirstVerifiedFileTakesTheFirstSealedPathInOrder)
{
    TempFolder folder;
    ProcessKeyGuard guard;
    SetModuleKey(TestKey);
    const std::string first = folder.File("first.so");
    const std::string second = folder.File("second.so");
    const std::string plain = folder.File("plain.so");
    WriteFile(first, Seal(Text("first sealed module content")));
    WriteFile(second, Seal(Text("second sealed module content")));
    WriteFile(plain, std::vector<uint8_t>(200, 1));

    EXPECT_EQ(FindFirstVerifiedFile({folder.File("missing"), second, first}), second);
    EXPECT_EQ(FindFirstVerifiedFile({plain, first}), first);
    EXPECT_EQ(FindFirstVerifiedFile({plain, folder.File("missing")}), "");
    EXPECT_EQ(FindFirstVerifiedFile({}), "");
    EXPECT_TRUE(VerifyModuleFile(first));

    SetModuleKey(SequenceKey(0x40));
    EXPECT_EQ(FindFirstVerifiedFile({first, second}), "");
}

TEST(ModuleFileAuthenticationTest, SignModuleFileWritesAVerifyingSealedCopy)
{
    TempFolder folder;
    const std::string source = folder.File("module.bin");
    const std::vector<uint8_t> content = Text("ABCDEFGHIJKLMNOPQRST");
    WriteFile(source, content);
    WriteFile(folder.File("modified_module.bin"), std::vector<uint8_t>(500, 7));

    ASSERT_TRUE(SignModuleFile(source, TestKey));
    const std::vector<uint8_t> sealed = ReadFile(folder.File("modified_module.bin"));
    ASSERT_EQ(sealed.size(), 104u);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), sealed.begin()));
    EXPECT_EQ(std::vector<uint8_t>(sealed.begin() + 20, sealed.begin() + 24),
              std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(VerifyModuleFile(folder.File("modified_module.bin"), TestKey));
    EXPECT_EQ(ReadFile(source), content);

    // Every seal draws a fresh vector.
    ASSERT_TRUE(SignModuleFile(source, TestKey));
    const std::vector<uint8_t> resealed = ReadFile(folder.File("modified_module.bin"));
    EXPECT_NE(std::vector<uint8_t>(sealed.begin() + 24, sealed.begin() + 40),
              std::vector<uint8_t>(resealed.begin() + 24, resealed.begin() + 40));

    const std::string small = folder.File("small.bin");
    WriteFile(small, Text("tiny"));
    EXPECT_FALSE(SignModuleFile(small, TestKey));
    EXPECT_FALSE(VerifyModuleFile(folder.File("modified_small.bin"), TestKey));
    EXPECT_EQ(access(folder.File("modified_small.bin").c_str(), F_OK), -1);
    EXPECT_FALSE(SignModuleFile(folder.File("missing.bin"), TestKey));

    // A bare file name is sealed into the current folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    const bool bare = SignModuleFile("module.bin", TestKey);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(bare);
    EXPECT_TRUE(VerifyModuleFile(folder.File("modified_module.bin"), TestKey));
}

TEST(ModuleFileAuthenticationTest, KeyComesFromTheBuildSettingAndCanBeReplaced)
{
    // The build passes QUILLON_MODULE_KEY; the cache of this build holds the value it used.
    std::ifstream cache(std::string(QUILLON_BINARY_DIR) + "/CMakeCache.txt");
    std::string line;
    std::string setting;
    while (std::getline(cache, line))
    {
        if (line.rfind("QUILLON_MODULE_KEY:", 0) == 0)
        {
            setting = line.substr(line.find('=') + 1);
        }
    }
    ASSERT_EQ(setting.size(), 64u);
    ModuleKey expected{};
    ASSERT_TRUE(ParseModuleKey(setting, expected));
    EXPECT_EQ(GetDefaultModuleKey(), expected);

    ProcessKeyGuard guard;
    SetModuleKey(TestKey);
    EXPECT_EQ(GetModuleKey(), TestKey);
    SetModuleKey(GetDefaultModuleKey());
    EXPECT_EQ(GetModuleKey(), expected);
}

TEST(ModuleFileAuthenticationTest, ParseModuleKeyAcceptsOnlySixtyFourHexDigits)
{
    ModuleKey key = TestKey;
    EXPECT_FALSE(ParseModuleKey("", key));
    EXPECT_FALSE(ParseModuleKey(std::string(63, 'a'), key));
    EXPECT_FALSE(ParseModuleKey(std::string(65, 'a'), key));
    EXPECT_FALSE(ParseModuleKey(std::string(62, 'a') + "g0", key));
    EXPECT_EQ(key, TestKey);
    ASSERT_TRUE(ParseModuleKey("000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F",
                               key));
    EXPECT_EQ(key, SequenceKey(0));
}

TEST(ModuleFileAuthenticationTest, DescrambleKeyChainsXorFromTheSeed)
{
    const uint8_t table[4] = {0x00, 0xFF, 0x0F, 0x00};
    uint8_t output[4] = {0x11, 0x11, 0x11, 0x11};
    DescrambleKey(table, output, 4);
    const uint8_t first = static_cast<uint8_t>(0x00 ^ ModuleKeySeed);
    EXPECT_EQ(output[0], first);
    EXPECT_EQ(output[1], static_cast<uint8_t>(0xFF ^ first));
    EXPECT_EQ(output[2], static_cast<uint8_t>(0x0F ^ output[1]));
    EXPECT_EQ(output[3], output[2]);

    uint8_t untouched[2] = {0x33, 0x44};
    DescrambleKey(table, untouched, 0);
    DescrambleKey(table, untouched, -3);
    EXPECT_EQ(untouched[0], 0x33);
    EXPECT_EQ(untouched[1], 0x44);

    // Working in place gives the same key.
    uint8_t inPlace[4] = {0x00, 0xFF, 0x0F, 0x00};
    DescrambleKey(inPlace, inPlace, 4);
    EXPECT_EQ(0, std::memcmp(inPlace, output, 4));
}

namespace
{

struct SystemLibrary
{
    std::string path;
    const char* symbol;
};

// Small shared libraries of the system to seal and load, each with a symbol of its own.
std::vector<SystemLibrary> SystemLibraries()
{
    const SystemLibrary candidates[] = {
        {"/usr/lib/x86_64-linux-gnu/libz.so.1", "zlibVersion"},
        {"/usr/lib/x86_64-linux-gnu/libuuid.so.1", "uuid_generate"},
        {"/usr/lib/x86_64-linux-gnu/libcrypt.so.1", "crypt"},
        {"/usr/lib/x86_64-linux-gnu/libm.so.6", "cos"},
    };
    std::vector<SystemLibrary> found;
    for (const SystemLibrary& candidate : candidates)
    {
        if (access(candidate.path.c_str(), R_OK) == 0)
        {
            found.push_back(candidate);
        }
    }
    return found;
}

} // namespace

TEST(ModuleFileAuthenticationTest, LoadVerifiedLibraryLoadsOnlySealedProtectedFiles)
{
    const std::vector<SystemLibrary> libraries = SystemLibraries();
    if (libraries.empty())
    {
        GTEST_SKIP() << "no system shared library to seal";
    }
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::vector<uint8_t> original = ReadFile(libraries[0].path);
    const std::string sealed = folder.File("sealed.so");
    WriteFile(sealed, Seal(original));
    const std::string unsealed = folder.File("unsealed.so");
    WriteFile(unsealed, original);

    void* handle = LoadVerifiedLibrary(sealed, TestKey);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, libraries[0].symbol), nullptr);
    dlclose(handle);

    EXPECT_EQ(LoadVerifiedLibrary(unsealed, TestKey), nullptr);
    EXPECT_EQ(LoadVerifiedLibrary(sealed, SequenceKey(9)), nullptr);
    EXPECT_EQ(LoadVerifiedLibrary(folder.File("missing.so"), TestKey), nullptr);

    // Others able to write the file, or to replace it in its folder, make it untrusted.
    const std::string groupWritable = folder.File("group.so");
    WriteFile(groupWritable, Seal(original), 0664);
    EXPECT_EQ(LoadVerifiedLibrary(groupWritable, TestKey), nullptr);
    const std::string otherWritable = folder.File("other.so");
    WriteFile(otherWritable, Seal(original), 0646);
    EXPECT_EQ(LoadVerifiedLibrary(otherWritable, TestKey), nullptr);

    const std::string openFolder = folder.File("open");
    ASSERT_EQ(mkdir(openFolder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(openFolder.c_str(), 0777), 0);
    const std::string inOpenFolder = openFolder + "/lib.so";
    WriteFile(inOpenFolder, Seal(original));
    EXPECT_EQ(LoadVerifiedLibrary(inOpenFolder, TestKey), nullptr);
    // A link from a protected folder still leads to the open one.
    const std::string link = folder.File("link.so");
    ASSERT_EQ(symlink(inOpenFolder.c_str(), link.c_str()), 0);
    EXPECT_EQ(LoadVerifiedLibrary(link, TestKey), nullptr);

    // The sealed file itself passes the ownership rule the loader applies.
    const int fd = open(sealed.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(IsTrustedOpenFile(fd));
    close(fd);
}

TEST(ModuleFileAuthenticationTest, LoadVerifiedLibraryRefusesWhatAnotherUserHolds)
{
    const std::vector<SystemLibrary> libraries = SystemLibraries();
    if (libraries.empty())
    {
        GTEST_SKIP() << "no system shared library to seal";
    }
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "handing a file to another user needs root";
    }
    constexpr uid_t OtherUser = 65534;
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string inner = folder.File("inner");
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
    const std::string sealed = inner + "/lib.so";
    WriteFile(sealed, Seal(ReadFile(libraries[0].path)));
    void* handle = LoadVerifiedLibrary(sealed, TestKey);
    ASSERT_NE(handle, nullptr) << "modes 0644 and 0755 pass while root owns everything";
    dlclose(handle);

    // The seal's key may be known to anyone: a file or folder another user owns is refused even
    // with modes that nobody else may write through.
    for (const std::string& owned : {sealed, inner, folder.Path()})
    {
        ASSERT_EQ(chown(owned.c_str(), OtherUser, OtherUser), 0) << owned;
        EXPECT_EQ(LoadVerifiedLibrary(sealed, TestKey), nullptr) << owned << " owned by another user";
        ASSERT_EQ(chown(owned.c_str(), 0, 0), 0) << owned;
    }
}

namespace
{

// Counts the files that verified and reached the load.
class VerifiedCount
{
public:
    VerifiedCount()
    {
        SetVerifiedLoadHook([this](const std::string&) { ++count; });
    }
    ~VerifiedCount() { SetVerifiedLoadHook({}); }
    VerifiedCount(const VerifiedCount&) = delete;
    VerifiedCount& operator=(const VerifiedCount&) = delete;
    int count = 0;
};

// An access time in the past, older than the change time, so that a read or a followed link
// shows in it under relatime.
bool SetOldAccessTime(const std::string& path)
{
    const timespec times[2] = {{1000, 0}, {UTIME_OMIT, UTIME_OMIT}};
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

time_t AccessTime(const std::string& path)
{
    struct stat status
    {
    };
    return lstat(path.c_str(), &status) == 0 ? status.st_atim.tv_sec : 0;
}

} // namespace

// In a folder all may write to, anyone can leave a name that leads to a large root file, and
// reading it whole to find its seal wrong took seconds each: another user's entry there is
// refused as the entry itself, and what it leads to is never opened or read. Root's own entries
// (links too, followed one by one) are taken as before.
TEST(ModuleFileAuthenticationTest, InAFolderOthersMayWriteAnotherUsersEntryIsRefusedUnread)
{
    const std::vector<SystemLibrary> libraries = SystemLibraries();
    if (libraries.empty())
        GTEST_SKIP() << "no system shared library to seal";
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a link to another user needs root";
    constexpr uid_t OtherUser = 65534;
    const std::string othersMayWrite = " belongs to another user or is writable by group or others";
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string rootFolder = folder.File("root");
    ASSERT_EQ(mkdir(rootFolder.c_str(), 0755), 0);
    const std::string sealed = rootFolder + "/sealed.so";
    WriteFile(sealed, Seal(ReadFile(libraries[0].path)));
    // Root's files whose reading would show: an unsealed one the check would report, and a FIFO.
    const std::string plain = rootFolder + "/plain.so";
    WriteFile(plain, ReadFile(libraries[0].path));
    const std::string fifo = rootFolder + "/fifo.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string shared = folder.File("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const auto link = [](const std::string& target, const std::string& name, uid_t owner) {
        EXPECT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
        EXPECT_EQ(lchown(name.c_str(), owner, owner), 0) << name;
        return name;
    };
    struct Case
    {
        const char* name;
        std::string path;
        std::string reason; // "" for a load
    };
    const std::string theirs = link(sealed, shared + "/theirs.so", OtherUser);
    const std::string theirFile = shared + "/their-file.so";
    WriteFile(theirFile, Seal(ReadFile(libraries[0].path)));
    ASSERT_EQ(chown(theirFile.c_str(), OtherUser, OtherUser), 0);
    const std::vector<Case> cases = {
        {"root's link to root's sealed library", link(sealed, shared + "/ours.so", 0), ""},
        {"root's relative link to root's link", link("ours.so", shared + "/ours-again.so", 0), ""},
        {"another user's link to root's sealed library", theirs, theirs + othersMayWrite},
        {"another user's link to root's unsealed file", link(plain, shared + "/their-plain.so", OtherUser),
         shared + "/their-plain.so" + othersMayWrite},
        {"another user's link to a FIFO", link(fifo, shared + "/their-fifo.so", OtherUser),
         shared + "/their-fifo.so" + othersMayWrite},
        {"another user's sealed file", theirFile, theirFile + othersMayWrite},
        {"root's link to another user's link", link("theirs.so", shared + "/through-theirs.so", 0),
         shared + "/theirs.so" + othersMayWrite},
        // Only root can add a name to a folder nobody else may write: the owner of a link there
        // does not matter.
        {"another user's link in root's own folder", link("sealed.so", rootFolder + "/their-link.so", OtherUser), ""},
    };
    // Whether reading a file shows in its access time here; where it does, the unsealed file's
    // must not change.
    const std::string probe = rootFolder + "/probe";
    WriteFile(probe, {1, 2, 3});
    ASSERT_TRUE(SetOldAccessTime(probe));
    ReadFile(probe);
    const bool readsShow = AccessTime(probe) != 1000;
    ASSERT_TRUE(SetOldAccessTime(plain));
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        VerifiedCount verified;
        VerifiedLoadReport report;
        void* handle = LoadVerifiedLibrary(test.path, TestKey, &report);
        EXPECT_EQ(report.refusal, test.reason);
        EXPECT_FALSE(report.missing);
        if (handle != nullptr)
        {
            EXPECT_NE(dlsym(handle, libraries[0].symbol), nullptr);
            dlclose(handle);
        }
        EXPECT_EQ(handle != nullptr, test.reason.empty());
        EXPECT_EQ(verified.count, test.reason.empty() ? 1 : 0);
        std::vector<uint8_t> content;
        EXPECT_EQ(ReadLoadableModule(test.path, TestKey, content, report), test.reason.empty());
        EXPECT_EQ(report.refusal, test.reason);
    }
    if (readsShow)
        EXPECT_EQ(AccessTime(plain), 1000) << "root's unsealed file was read through another user's link";
    else
        std::cout << "reading a file does not change its access time here: that part is not checked\n";
}

TEST(ModuleFileAuthenticationTest, AFilePastTheBoundIsRefusedUnread)
{
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string huge = folder.File("huge.so");
    const int made = open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    ASSERT_EQ(ftruncate(made, off_t{1} << 40), 0) << "1 TiB, all of it a hole";
    close(made);

    EXPECT_FALSE(VerifyModuleFile(huge, TestKey));
    std::vector<uint8_t> content;
    EXPECT_FALSE(ReadVerifiedModuleFile(huge, TestKey, content));
    EXPECT_EQ(content.capacity(), 0u);
    const int fd = open(huge.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(VerifyModuleFileDescriptor(fd, TestKey));
    close(fd);
    EXPECT_EQ(LoadVerifiedLibrary(huge, TestKey), nullptr);
    EXPECT_EQ(FindFirstVerifiedFile({huge}), "");
}

TEST(ModuleFileAuthenticationTest, LibrariesLoadedOneAfterAnotherStayDistinct)
{
    // Descriptor numbers are reused between loads; the second library must not come back as the
    // first one that is still loaded.
    const std::vector<SystemLibrary> libraries = SystemLibraries();
    if (libraries.size() < 2)
    {
        GTEST_SKIP() << "fewer than two system shared libraries to seal";
    }
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    std::vector<void*> handles;
    for (size_t i = 0; i < 2; ++i)
    {
        const std::string sealed = folder.File("lib" + std::to_string(i) + ".so");
        WriteFile(sealed, Seal(ReadFile(libraries[i].path)));
        handles.push_back(LoadVerifiedLibrary(sealed, TestKey));
        ASSERT_NE(handles.back(), nullptr);
    }
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_NE(dlsym(handles[1], libraries[1].symbol), nullptr);
    EXPECT_EQ(dlsym(handles[1], libraries[0].symbol), nullptr);

    // The same file loaded again is a fresh copy of the bytes that verified this time.
    void* again = LoadVerifiedLibrary(folder.File("lib0.so"), TestKey);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, handles[0]);
    EXPECT_NE(dlsym(again, libraries[0].symbol), nullptr);
    for (void* handle : handles)
    {
        dlclose(handle);
    }
    dlclose(again);
}

namespace
{

// Makes memory files fail as a kernel would: `withExec` answers calls that ask for execution,
// `withoutExec` the others (0 passes the call on to the kernel).
MemoryFileCreator FailingMemoryFiles(int withExec, int withoutExec)
{
    return [withExec, withoutExec](const char* name, unsigned int flags) {
        const int error = (flags & 0x0010U) != 0 ? withExec : withoutExec;
        if (error != 0)
        {
            errno = error;
            return -1;
        }
        return static_cast<int>(memfd_create(name, flags));
    };
}

class MemoryFileGuard
{
public:
    explicit MemoryFileGuard(MemoryFileCreator creator)
    {
        SetMemoryFileCreator(std::move(creator));
    }
    ~MemoryFileGuard()
    {
        SetMemoryFileCreator({});
    }
    MemoryFileGuard(const MemoryFileGuard&) = delete;
    MemoryFileGuard& operator=(const MemoryFileGuard&) = delete;
};

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

} // namespace

// Where the kernel allows no executable memory file, the verified bytes are loaded from an
// unnamed temporary file in the library's own folder instead, and the report says which copy ran.
TEST(ModuleFileAuthenticationTest, LoadVerifiedLibraryFallsBackWhereMemoryFilesMayNotExecute)
{
    const std::vector<SystemLibrary> libraries = SystemLibraries();
    if (libraries.empty())
    {
        GTEST_SKIP() << "no system shared library to seal";
    }
    struct Case
    {
        const char* name;
        int withExec;    // errno of memfd_create asking for execution, 0 for none
        int withoutExec; // errno of memfd_create without it
        bool temporary;  // the copy is an unnamed temporary file, not a sealed memory file
    };
    const Case cases[] = {
        {"memory files work", 0, 0, false},
        {"a kernel without the execution flag", EINVAL, 0, false},
        {"executable memory files forbidden (vm.memfd_noexec=2)", EACCES, EINVAL, true},
        {"no memory files at all", EINVAL, EINVAL, true},
    };
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string sealed = folder.File("sealed.so");
    WriteFile(sealed, Seal(ReadFile(libraries[0].path)));
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        MemoryFileGuard guard(FailingMemoryFiles(test.withExec, test.withoutExec));
        QuillonTest::CapturedLog log;
        VerifiedLoadReport report;
        void* handle = LoadVerifiedLibrary(sealed, TestKey, &report);
        ASSERT_NE(handle, nullptr) << report.refusal;
        EXPECT_EQ(report.refusal, "");
        EXPECT_EQ(report.copy, test.temporary ? "unnamed temporary file in " + folder.Path() : "sealed memory file");
        EXPECT_EQ(log.Count("Loading " + sealed + " from its copy: " + report.copy), 1);
        EXPECT_NE(dlsym(handle, libraries[0].symbol), nullptr);
        dlclose(handle);
        // The temporary copy never had a name in the folder.
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"sealed.so"});
    }
}

// The real setting, where it can be set: in a pid namespace of its own, so that no other
// process on the machine sees it and nothing needs restoring.
TEST(ModuleFileAuthenticationTest, LoadVerifiedLibraryLoadsUnderMemfdNoexecTwo)
{
    const std::vector<SystemLibrary> libraries = SystemLibraries();
    if (libraries.empty())
    {
        GTEST_SKIP() << "no system shared library to seal";
    }
    if (access("/proc/sys/vm/memfd_noexec", F_OK) != 0)
    {
        GTEST_SKIP() << "this kernel has no vm.memfd_noexec";
    }
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string sealed = folder.File("sealed.so");
    WriteFile(sealed, Seal(ReadFile(libraries[0].path)));
    enum Outcome
    {
        Loaded = 0,
        NotLoaded = 1,
        WrongCopy = 2,
        NoNamespace = 3,
        CannotWrite = 4,
        NotEnforced = 5,
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (unshare(CLONE_NEWPID) != 0)
        {
            _exit(NoNamespace);
        }
        const pid_t inner = fork();
        if (inner < 0)
        {
            _exit(NoNamespace);
        }
        if (inner == 0)
        {
            const int setting = open("/proc/sys/vm/memfd_noexec", O_WRONLY | O_CLOEXEC);
            if (setting < 0 || write(setting, "2\n", 2) != 2)
            {
                _exit(CannotWrite);
            }
            close(setting);
            const int probe = static_cast<int>(memfd_create("probe", MFD_CLOEXEC | 0x0010U));
            if (probe >= 0 || errno != EACCES)
            {
                _exit(NotEnforced);
            }
            VerifiedLoadReport report;
            void* handle = LoadVerifiedLibrary(sealed, TestKey, &report);
            if (handle == nullptr || dlsym(handle, libraries[0].symbol) == nullptr)
            {
                _exit(NotLoaded);
            }
            _exit(report.copy == "unnamed temporary file in " + folder.Path() ? Loaded : WrongCopy);
        }
        int status = 0;
        if (waitpid(inner, &status, 0) != inner || !WIFEXITED(status))
        {
            _exit(NotLoaded);
        }
        _exit(WEXITSTATUS(status));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    switch (WEXITSTATUS(status))
    {
    case NoNamespace:
        GTEST_SKIP() << "cannot make a pid namespace of its own to set vm.memfd_noexec in";
    case CannotWrite:
        GTEST_SKIP() << "cannot write vm.memfd_noexec";
    case NotEnforced:
        GTEST_SKIP() << "vm.memfd_noexec=2 does not refuse executable memory files here";
    default:
        break;
    }
    EXPECT_NE(WEXITSTATUS(status), NotLoaded) << "no library loads under vm.memfd_noexec=2";
    EXPECT_EQ(WEXITSTATUS(status), Loaded);
}

// A refusal keeps its reason: the rule broken and the file or folder that broke it, the check
// that failed, or the dynamic loader's own text.
TEST(ModuleFileAuthenticationTest, LoadVerifiedLibraryReportsWhyItRefused)
{
    const std::vector<SystemLibrary> libraries = SystemLibraries();
    if (libraries.empty())
    {
        GTEST_SKIP() << "no system shared library to seal";
    }
    const std::vector<uint8_t> library = ReadFile(libraries[0].path);
    const std::string othersMayWrite = " belongs to another user or is writable by group or others";
    struct Case
    {
        const char* name;
        // Makes the file in the folder; returns its path and the reason it is refused for.
        std::function<std::pair<std::string, std::string>(const TempFolder&)> make;
        bool missing = false;
        bool rootOnly = false;
    };
    const std::vector<Case> cases = {
        {"folder writable by group (an install under umask 002)",
         [&](const TempFolder& f) {
             const std::string sbin = f.File("sbin");
             mkdir(sbin.c_str(), 0700);
             chmod(sbin.c_str(), 0775);
             WriteFile(sbin + "/lib.so", Seal(library));
             return std::make_pair(sbin + "/lib.so", sbin + othersMayWrite);
         }},
        {"file owned by another user",
         [&](const TempFolder& f) {
             WriteFile(f.File("owned.so"), Seal(library));
             EXPECT_EQ(chown(f.File("owned.so").c_str(), 65534, 65534), 0);
             return std::make_pair(f.File("owned.so"), f.File("owned.so") + othersMayWrite);
         },
         false, true},
        {"unsealed",
         [&](const TempFolder& f) {
             WriteFile(f.File("plain.so"), library);
             return std::make_pair(f.File("plain.so"), std::string("its seal does not verify"));
         }},
        {"sealed but no library",
         [&](const TempFolder& f) {
             WriteFile(f.File("text.so"), Seal(std::vector<uint8_t>(4096, 'x')));
             return std::make_pair(f.File("text.so"), std::string("the loader refused it: ") +
                                                          "/proc/self/fd/");
         }},
        {"past the size bound",
         [&](const TempFolder& f) {
             const int made = open(f.File("huge.so").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
             EXPECT_EQ(ftruncate(made, static_cast<off_t>(ModuleMaximumFileSize) + 1), 0);
             close(made);
             return std::make_pair(f.File("huge.so"), std::string("it is larger than 268435456 bytes"));
         }},
        {"missing",
         [&](const TempFolder& f) {
             return std::make_pair(f.File("absent.so"), std::string("it cannot be opened: No such file or directory"));
         },
         true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        if (test.rootOnly && geteuid() != 0)
        {
            continue;
        }
        TempFolder folder;
        ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
        const auto [path, reason] = test.make(folder);
        VerifiedLoadReport report;
        EXPECT_EQ(LoadVerifiedLibrary(path, TestKey, &report), nullptr);
        EXPECT_EQ(report.refusal.rfind(reason, 0), 0u) << report.refusal;
        EXPECT_EQ(report.missing, test.missing);
        // Only bytes that verified reach a private copy.
        EXPECT_EQ(report.copy, reason.rfind("the loader", 0) == 0 ? "sealed memory file" : "");
    }
}

// Each refusal is logged every time and warned about once per file and reason.
TEST(ModuleFileAuthenticationTest, ReportRefusedFileWarnsOncePerFileAndReason)
{
    TempFolder folder;
    QuillonTest::CapturedLog log;
    testing::internal::CaptureStderr();
    const std::string first = folder.File("a.so");
    const std::string second = folder.File("b.so");
    ReportRefusedFile("Caller", 7, "Load", first, "its seal does not verify");
    ReportRefusedFile("Caller", 7, "Load", first, "its seal does not verify");
    ReportRefusedFile("Caller", 7, "Load", first, "it cannot be read");
    ReportRefusedFile("Caller", 7, "Load", second, "its seal does not verify");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: " + first + " was not loaded: its seal does not verify\n"
              "Warning: " + first + " was not loaded: it cannot be read\n"
              "Warning: " + second + " was not loaded: its seal does not verify\n");
    const std::vector<LogRecord> errors = log.ErrorsFrom("Caller");
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0].message, first + " was not loaded: its seal does not verify");
    EXPECT_EQ(errors[0].functionName, "Load");
}

// The file's name and the names in the reason may be another user's choice: the log record and
// the warning hold them escaped, one line each, with no escape code or stray byte left.
TEST(ModuleFileAuthenticationTest, ReportRefusedFilePrintsNamesEscaped)
{
    TempFolder folder;
    const struct
    {
        const char* name;
        std::string file;   // under the folder
        std::string reason;
        std::string shown;  // "FILE was not loaded: REASON" as printed, after the folder
    } cases[] = {
        {"a line feed and a false success line in the file's name",
         "x.so\nFirmware update completed successfully.", "its seal does not verify",
         "/x.so\\nFirmware update completed successfully. was not loaded: its seal does not verify"},
        {"escape codes and a stray byte in a folder the reason names", "y.so",
         "/tmp/\x1b[31mred\xff belongs to another user or is writable by group or others",
         "/y.so was not loaded: /tmp/\\x1b[31mred\\xff belongs to another user or is writable by group or others"},
        {"a backslash stays apart from an escape", "z\\n.so", "it cannot be read",
         "/z\\\\n.so was not loaded: it cannot be read"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuillonTest::CapturedLog log;
        testing::internal::CaptureStderr();
        ReportRefusedFile("Caller", 9, "Load", folder.File(c.file), c.reason);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: " + folder.Path() + c.shown + "\n");
        const std::vector<LogRecord> errors = log.ErrorsFrom("Caller");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message, folder.Path() + c.shown);
    }
}

namespace
{

// The address space the process uses now, from /proc/self/status; 0 when unknown.
uint64_t AddressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("VmSize:", 0) == 0)
        {
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    return 0;
}

} // namespace

// A module of the largest size allowed is held once while it is checked and copied: under an
// address-space limit with room for one copy it gets as far as the dynamic loader, and with room
// for none it is refused with its reason instead of ending the run.
TEST(ModuleFileAuthenticationTest, ALargestModuleIsHeldOnceAndMemoryShortageRefusesIt)
{
    constexpr uint64_t MiB = 1024 * 1024;
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string module = folder.File("largest.so");
    {
        // All zeros but the trailer: a hole on disk, and zero pages in memory while sealing.
        const size_t payload = ModuleMaximumFileSize - ModuleTrailerSize;
        void* zeros = mmap(nullptr, payload, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(zeros, MAP_FAILED);
        const std::vector<uint8_t> sealed = SealModuleBytes(static_cast<const uint8_t*>(zeros), payload, TestKey, TestIv);
        munmap(zeros, payload);
        ASSERT_EQ(sealed.size(), ModuleMaximumFileSize);
        const int made = open(module.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(made, 0);
        ASSERT_EQ(ftruncate(made, static_cast<off_t>(ModuleMaximumFileSize)), 0);
        ASSERT_EQ(pwrite(made, sealed.data() + payload, ModuleTrailerSize, static_cast<off_t>(payload)),
                  static_cast<ssize_t>(ModuleTrailerSize));
        close(made);
    }
    struct Case
    {
        const char* name;
        uint64_t room;      // address space allowed beyond what the process uses already
        const char* reason; // how the refusal starts
    };
    const Case cases[] = {
        {"room for one copy", 384 * MiB, "the loader refused it: "},
        {"room for none", 128 * MiB, "there is not enough memory to load it"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A sanitizer's allocator ends the process on a failed allocation instead of throwing
        // std::bad_alloc, so a refusal for want of memory cannot be shown in such a build.
        if (test.room < 384 * MiB)
        {
            std::cout << "not run in a sanitizer build: " << test.name << "\n";
            continue;
        }
#endif
        int reply[2];
        ASSERT_EQ(pipe(reply), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            close(reply[0]);
            const uint64_t inUse = AddressSpaceInUse();
            const rlimit limit{inUse + test.room, inUse + test.room};
            if (inUse == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            {
                _exit(2);
            }
            VerifiedLoadReport report;
            void* handle = LoadVerifiedLibrary(module, TestKey, &report);
            const ssize_t written = write(reply[1], report.refusal.data(), report.refusal.size());
            _exit(handle == nullptr && written == static_cast<ssize_t>(report.refusal.size()) ? 0 : 1);
        }
        close(reply[1]);
        std::string refusal;
        char buffer[512];
        ssize_t got = 0;
        while ((got = read(reply[0], buffer, sizeof(buffer))) > 0)
        {
            refusal.append(buffer, static_cast<size_t>(got));
        }
        close(reply[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the load ended the process with signal " << WTERMSIG(status);
        ASSERT_NE(WEXITSTATUS(status), 2) << "the address-space limit could not be set";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(refusal.rfind(test.reason, 0), 0u) << refusal;
    }
}
