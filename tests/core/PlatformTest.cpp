#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDirectory.h"
#include "core/Platform.h"

namespace
{

TEST(PlatformByteOrder, ReadsAndWritesLittleEndian)
{
    const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x11, 0x22};
    EXPECT_EQ(ReadUInt64LE(bytes, 0), 0x00000000FFFFFFFFull);
    EXPECT_EQ(ReadUInt32LE(bytes, 6), 0x22110000u);
    EXPECT_EQ(ReadUInt16LE(bytes, 8), 0x2211u);

    uint8_t buffer[12] = {};
    WriteUInt32LE(0x12345678u, buffer, 2);
    const uint8_t expected32[] = {0x00, 0x00, 0x78, 0x56, 0x34, 0x12, 0x00};
    EXPECT_EQ(0, memcmp(buffer, expected32, sizeof(expected32)));

    WriteUInt16LE(0xBEEF, buffer, 0);
    EXPECT_EQ(buffer[0], 0xEF);
    EXPECT_EQ(buffer[1], 0xBE);

    WriteUInt64LE(0x0102030405060708ull, buffer, 4);
    EXPECT_EQ(ReadUInt64LE(buffer, 4), 0x0102030405060708ull);
    EXPECT_EQ(buffer[4], 0x08);
    EXPECT_EQ(buffer[11], 0x01);

    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    EXPECT_EQ(SwapBytes64(0x0102030405060708ull), 0x0807060504030201ull);
}

// Fields of any width up to 8 bytes, as the SMART raw values (6) and the command dumps read them.
TEST(PlatformByteOrder, ReadsFieldsOfAnyWidth)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    struct Case
    {
        uint32_t offset;
        uint32_t width;
        uint64_t expected;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, 1, 0x01},
        {1, 3, 0x040302},
        {2, 6, 0x080706050403},
        {0, 8, 0x0807060504030201},
        {1, 9, 0x0908070605040302}, // at most 8 bytes: the ninth is not read
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadUIntLE(bytes, c.offset, c.width), c.expected) << c.offset << "/" << c.width;
}

// The writer of any width (an ATA trim entry's 6-byte LBA, for one): only the field's bytes
// change, and what it writes reads back through the reader.
TEST(PlatformByteOrder, WritesFieldsOfAnyWidth)
{
    struct Case
    {
        uint32_t offset;
        uint32_t width;
        uint64_t value;
        std::vector<uint8_t> expected; // the 11 bytes after the write, from 0xEE each
    };
    const uint64_t value = 0x0807060504030201ull;
    const Case cases[] = {
        {0, 0, value, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {1, 1, value, {0xEE, 0x01, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {2, 3, value, {0xEE, 0xEE, 0x01, 0x02, 0x03, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {1, 6, value, {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE, 0xEE, 0xEE, 0xEE}},
        {0, 8, value, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xEE, 0xEE, 0xEE}},
        // at most 8 bytes: the ninth and tenth keep what they held
        {1, 10, value, {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xEE, 0xEE}},
        {3, 2, 0, {0xEE, 0xEE, 0xEE, 0x00, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> buffer(11, 0xEE);
        WriteUIntLE(c.value, buffer.data(), c.offset, c.width);
        EXPECT_EQ(buffer, c.expected) << c.offset << "/" << c.width;
        if (c.width <= 8)
        {
            const uint64_t mask = c.width == 8 ? ~0ull : (1ull << (8 * c.width)) - 1;
            EXPECT_EQ(ReadUIntLE(buffer.data(), c.offset, c.width), c.value & mask) << c.offset << "/" << c.width;
        }
    }
}

TEST(PlatformSwapStringBytes, GivesReadableIdentifyText)
{
    struct Case
    {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"OMED L", "MODEL "},          // pairs exchanged
        {std::string("A\x7E", 2), " A"},  // '~' lies outside '!'..'z'
        {std::string("\x01\x80", 2), "  "},
        {"{z", "z "},                    // '{' is outside, 'z' is the last one inside
        {"BAC", "ABC"},                  // odd length: the last byte stays and is only filtered
        {"", ""},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> buffer(c.input.begin(), c.input.end());
        SwapStringBytes(buffer.data(), static_cast<uint32_t>(buffer.size()));
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.expected) << c.input;
    }
}

TEST(PlatformBuffers, AllocZeroedGivesZeroedArrays)
{
    uint8_t* buffer = AllocZeroed(4096);
    ASSERT_NE(buffer, nullptr);
    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_EQ(buffer[i], 0) << i;
    }
    FreeBuffer(buffer);

    uint8_t* empty = AllocZeroed(0);
    EXPECT_NE(empty, nullptr);
    FreeBuffer(empty);
    FreeBuffer(nullptr);
}

TEST(PlatformRandom, StaysInRange)
{
    EXPECT_EQ(RandomInRange(5, 5), 5u);
    for (int i = 0; i < 200; ++i)
    {
        uint64_t value = RandomInRange(10, 20);
        EXPECT_GE(value, 10u);
        EXPECT_LE(value, 20u);
        value = RandomInRange(20, 10);  // reversed bounds are swapped
        EXPECT_GE(value, 10u);
        EXPECT_LE(value, 20u);
    }
    // The whole range has no modulus; it must not divide by zero, and its numbers use every bit:
    // over 64 draws the top bit and a low bit are each seen set and clear (each draw sets them
    // with even odds).
    uint64_t anySet = 0;
    uint64_t allSet = UINT64_MAX;
    for (int i = 0; i < 64; ++i)
    {
        const uint64_t value = RandomInRange(0, UINT64_MAX);
        anySet |= value;
        allSet &= value;
    }
    EXPECT_EQ(anySet >> 63, 1u);
    EXPECT_EQ(allSet >> 63, 0u);
    EXPECT_EQ(anySet & 1, 1u);
    EXPECT_EQ(allSet & 1, 0u);
}

TEST(PlatformConsole, WriteInColorWritesOnlyTheText)
{
    for (const char* colour : {"RED", "LIGHTGREEN", "NOT_A_COLOUR", ""})
    {
        std::ostringstream out;
        WriteInColor(out, colour, "Pass");
        EXPECT_EQ(out.str(), "Pass") << colour;
    }
    std::ostringstream cut;
    WriteInColor(cut, "RED", std::string("ab\0cd", 5));
    EXPECT_EQ(cut.str(), "ab");
}

TEST(PlatformSystem, FixedAnswers)
{
    EXPECT_EQ(GetOSName(), "Linux");
    // Callers compare GetOSName() against these names: each must be its own text, and the running
    // system must match exactly one of them, the Linux one.
    const std::pair<const std::string*, const char*> names[] = {
        {&OperatingSystems::Win8p1, "WIN8.1"},         {&OperatingSystems::Server2012R2, "SERVER2012R2"},
        {&OperatingSystems::Win8, "WIN8"},             {&OperatingSystems::Server2012, "SERVER2012"},
        {&OperatingSystems::Win7, "WIN7"},             {&OperatingSystems::Server2008R2, "SERVER2008R2"},
        {&OperatingSystems::Vista, "VISTA"},           {&OperatingSystems::Server2008, "SERVER2008"},
        {&OperatingSystems::Win2000, "2000"},          {&OperatingSystems::XP, "XP"},
        {&OperatingSystems::Server2003, "SERVER2003"}, {&OperatingSystems::XPx64, "XPx64"},
        {&OperatingSystems::HomeServer, "HOMESERVER"}, {&OperatingSystems::Pre2000, "Pre2000"},
        {&OperatingSystems::Linux, "Linux"},
    };
    std::set<std::string> distinct;
    std::vector<std::string> matching;
    for (const auto& [name, text] : names)
    {
        EXPECT_EQ(*name, text);
        distinct.insert(*name);
        if (*name == GetOSName())
            matching.push_back(*name);
    }
    EXPECT_EQ(distinct.size(), std::size(names));
    EXPECT_EQ(matching, std::vector<std::string>{"Linux"});
    // The folder earlier runs mounted on: one left mounted must still be found by its name.
    EXPECT_EQ(TestFolderPath, "/mnt/VexelTestFolder");
    EXPECT_EQ(NotImplementedText("a", "b"), "Not implemented");
    EXPECT_EQ(PlatformStub(), 0);
    // A negative count must not turn into an endless unsigned sleep.
    EXPECT_EQ(SleepSeconds(-1), 0u);
    EXPECT_EQ(SleepSeconds(0), 0u);
}

TEST(PlatformExecutableDirectory, KeepsTheTrailingSlash)
{
    TempDirectory dir;
    ASSERT_EQ(0, symlink("/usr/local/bin/tool", dir.File("short").c_str()));
    EXPECT_EQ(GetExecutableDirectory(dir.File("short")), "/usr/local/bin/");

    ASSERT_EQ(0, symlink("tool", dir.File("bare").c_str()));
    EXPECT_EQ(GetExecutableDirectory(dir.File("bare")), "tool");

    // A target longer than the first 1023-byte buffer is read whole with a bigger one.
    std::string longDir = "/" + std::string(700, 'a') + "/" + std::string(700, 'b') + "/";
    ASSERT_EQ(0, symlink((longDir + "tool").c_str(), dir.File("long").c_str()));
    EXPECT_EQ(GetExecutableDirectory(dir.File("long")), longDir);
    std::string exactDir = "/" + std::string(1017, 'c') + "/";  // target of exactly 1023 bytes
    ASSERT_EQ(exactDir.size() + 4, 1023u);
    ASSERT_EQ(0, symlink((exactDir + "tool").c_str(), dir.File("exact").c_str()));
    EXPECT_EQ(GetExecutableDirectory(dir.File("exact")), exactDir);

    EXPECT_EQ(GetExecutableDirectory(dir.File("missing")), "");
    std::string own = GetExecutableDirectory();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back(), '/');
}

TEST(PlatformCommands, RunCommandLinesDropsEmptyLines)
{
    std::vector<std::string> lines = {"kept"};
    EXPECT_TRUE(RunCommandLines("printf 'a\\n\\nb'", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "a", "b"}));

    // A command that fails after starting still counts as run.
    std::vector<std::string> none;
    EXPECT_TRUE(RunCommandLines("exit 3", none));
    EXPECT_TRUE(none.empty());
}

TEST(PlatformCommands, RunProgramLinesPassesArgumentsUntouched)
{
    // Shell syntax in an argument is plain text: nothing is expanded, run or redirected.
    TempDirectory dir;
    const std::string marker = dir.File("created");
    const std::string hostile = "x; touch " + marker + " $(touch " + marker + ") `id` | cat";
    std::vector<std::string> lines;
    int status = -1;
    ASSERT_TRUE(RunProgramLines({"printf", "%s\\n\\n%s", hostile, "*"}, lines, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{hostile, "*"}));
    EXPECT_NE(access(marker.c_str(), F_OK), 0);

    std::vector<std::string> failed;
    ASSERT_TRUE(RunProgramLines({"sh", "-c", "echo out; echo err >&2; exit 7"}, failed, &status));
    EXPECT_EQ(status, 7);
    EXPECT_EQ(failed, (std::vector<std::string>{"out"}));

    std::vector<std::string> untouched = {"old"};
    EXPECT_FALSE(RunProgramLines({"/nonexistent/quillon-no-such-program"}, untouched));
    EXPECT_FALSE(RunProgramLines({}, untouched));
    EXPECT_EQ(untouched, (std::vector<std::string>{"old"}));
}

TEST(PlatformDynamicLoading, NullOnFailure)
{
    EXPECT_EQ(LoadDynamicLibrary("/nonexistent/libquillon-none.so"), nullptr);
    EXPECT_EQ(GetLibrarySymbol(nullptr, "anything"), nullptr);
    FreeDynamicLibrary(nullptr);

    // An empty name would otherwise hand back the program itself.
    EXPECT_EQ(LoadDynamicLibrary(""), nullptr);

    void* self = LoadDynamicLibrary("libc.so.6");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(GetLibrarySymbol(self, "quillon_no_such_symbol_here"), nullptr);
    EXPECT_NE(GetLibrarySymbol(self, "malloc"), nullptr);
    FreeDynamicLibrary(self);
}

TEST(PlatformCleanFolder, DeletesOnlyLiteralPrefixMatches)
{
    TempDirectory dir;
    for (const char* name : {"run_1.bin", "run_2.bin", "run*x", "other.bin", "prun_3"})
    {
        dir.Write(name, "x");
    }
    std::filesystem::create_directory(dir.File("run_dir"));
    std::filesystem::create_directory(dir.File("keep"));
    dir.Write("keep/run_inner", "x");  // not directly inside: stays

    CleanFolderEntries(dir.Path(), "run*");  // '*' is a character, not a pattern
    EXPECT_FALSE(std::filesystem::exists(dir.File("run*x")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("run_1.bin")));

    CleanFolderEntries(dir.Path(), "run_");
    EXPECT_FALSE(std::filesystem::exists(dir.File("run_1.bin")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("run_2.bin")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("run_dir")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("other.bin")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("prun_3")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("keep/run_inner")));

    CleanFolderEntries(dir.File("missing"), "x");  // no folder: nothing happens
}

}  // namespace
