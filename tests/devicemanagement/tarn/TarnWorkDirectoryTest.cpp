/*
 * Checks the work folder that holds two text images of memory, one with 53-byte lines and one with
 * 18-byte lines, by reading the files' raw bytes next to what the class returns. The fixture opens
 * the folder and sizes both images first, because the fill and prepare calls of the tests work on
 * images of that size. Later tests prepare the larger image, spoil lines in it and prepare it
 * again to see what is refilled. The last test opens folders of its own to pin their permissions
 * and the reasons for which an existing folder is refused.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "devicemanagement/tarn/TarnWorkDirectory.h"
#include "../DeviceTestHelpers.h"

namespace
{

using namespace DeviceManagement;

// A work folder in the test's own scratch home, with both images sized as a start sizes them.
class TarnWorkDirectoryTest : public ::testing::Test
{
protected:
    // An ASSERT cannot be used in a constructor, so the result of Open is kept in a field and each
    // fixture test asserts it first.
    TarnWorkDirectoryTest()
    {
        std::string why;
        opened = work.Open(scratch.File("home"), why);
        work.SetFileSize("zeph.bin", TarnWorkDirectory::ZephImageSize);
        work.SetFileSize("spi.bin", TarnWorkDirectory::SpiImageSize);
    }

    // Reads straight from the file, so the checks do not depend on the class's own reader. A short
    // read gives a shorter string and a failed open or read an empty one, so neither can pass for
    // a full line. Bytes that were never written come back as NUL characters.
    std::string At(const std::string& image, uint64_t offset, size_t length) const
    {
        std::string text(length, '\0');
        const int fd = open((work.GetPath() + "/" + image).c_str(), O_RDONLY);
        const ssize_t got = pread(fd, text.data(), length, static_cast<off_t>(offset));
        close(fd);
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return text;
    }
    std::string ZephAt(uint64_t address) const { return At("zeph.bin", 53 * (address / 16), 53); }
    // Overwrites the 16 address digits of one line and leaves its words alone, so the line no
    // longer matches its place. Doing it twice to the same address changes nothing more.
    void Damage(uint64_t address) const
    {
        const int fd = open((work.GetPath() + "/zeph.bin").c_str(), O_WRONLY);
        ASSERT_EQ(pwrite(fd, "ffffffffffffffff", 16, static_cast<off_t>(53 * (address / 16))), 16);
        close(fd);
    }
    static std::string Line(uint64_t address, uint32_t first)
    {
        const uint32_t words[4] = {first, 0, 0, 0};
        return TarnWorkDirectory::ZephLine(address, words);
    }

    // Declared before the work directory because members are built in this order: the constructor
    // needs the scratch path, and the folder has to outlive the object that works in it.
    DeviceTest::ScratchFolder scratch;
    TarnWorkDirectory work;
    bool opened = false;
};

TEST_F(TarnWorkDirectoryTest, ImageLinesHaveTheirFixedWidthAndPlace)
{
    ASSERT_TRUE(opened);
    const uint32_t words[4] = {0x1, 0xabcdef01, 0, 0xffffffff};
    EXPECT_EQ(TarnWorkDirectory::ZephLine(0x3ffffff0, words),
              "000000003ffffff0 00000001 abcdef01 00000000 ffffffff\n");
    EXPECT_EQ(TarnWorkDirectory::SpiLine(0x1fc, 0xa), "000001fc 0000000a\n");

    ASSERT_TRUE(work.FillSpiImage(0x100, 256, 0));
    EXPECT_EQ(At("spi.bin", 18 * 0x40, 18), "00000100 00000000\n");
    EXPECT_EQ(At("spi.bin", 18 * 0x7f, 18), "000001fc 00000000\n");
    EXPECT_EQ(At("spi.bin", 18 * 0x3f, 18), std::string(18, '\0'));
    EXPECT_EQ(At("spi.bin", 18 * 0x80, 18), std::string(18, '\0'));

    // The second argument is a length in bytes: 0x30 gives three lines, at 0x20, 0x30 and 0x40.
    // The text read back lacks the newline of its last line.
    ASSERT_TRUE(work.FillZephImage(0x20, 0x30, 7));
    EXPECT_EQ(work.ReadZephImage(0x20, 0x30), "0000000000000020 00000007 00000007 00000007 00000007\n"
                                              "0000000000000030 00000007 00000007 00000007 00000007\n"
                                              "0000000000000040 00000007 00000007 00000007 00000007");
}

TEST_F(TarnWorkDirectoryTest, ANewImageGetsTheFixedAndPageRegions)
{
    ASSERT_TRUE(opened);
    ASSERT_TRUE(work.PrepareZephImage());
    struct Expected
    {
        uint64_t address;
        std::string line;
    };
    const Expected lines[] = {
        {0x0, Line(0x0, 0)},
        {0x3ff0, Line(0x3ff0, 0)},
        {0x4000, Line(0x4000, 0)},
        {0x43f0, Line(0x43f0, 0)},
        {0x4400, std::string(53, '\0')},
        {0x108000, Line(0x108000, 0)},
        {0x1081f0, Line(0x1081f0, 0)},
        {0x108200, std::string(53, '\0')},
        // P0: one group, pages 3F7F0h to 3F7FFh twice.
        {0x3f7ef000, Line(0x3f7ef000, 0x3f7f0)},
        {0x3f7ef0f0, Line(0x3f7ef0f0, 0x3f7ff)},
        {0x3f7ef100, Line(0x3f7ef100, 0x3f7f0)},
        {0x3f7ef1f0, Line(0x3f7ef1f0, 0x3f7ff)},
        {0x3f7ef200, std::string(53, '\0')},
        // P1: later groups go on counting.
        {0x3f7f0000, Line(0x3f7f0000, 0x3f800)},
        {0x3f7f0200, Line(0x3f7f0200, 0x3f810)},
        {0x3f7ffff0, Line(0x3f7ffff0, 0x3f800 + 127 * 16 + 15)},
        // P2 from page 0 up to its last line, which ends at byte 3,556,769,792.
        {0x3f800000, Line(0x3f800000, 0)},
        {0x3f800310, Line(0x3f800310, 0x11)},
        {0x3ffffff0, Line(0x3ffffff0, 0x3ffff)},
    };
    for (const Expected& e : lines)
        EXPECT_EQ(ZephAt(e.address), e.line) << std::hex << e.address;
    // The image reaches beyond the last filled line, so this read gets a full 53 NUL characters
    // and not an empty string. The offset does not fit a signed 32-bit number.
    EXPECT_EQ(53 * (0x3ffffff0ull / 16) + 53, 3556769792ull);
    EXPECT_EQ(At("zeph.bin", 3556769792ull, 53), std::string(53, '\0'));
}

struct RecheckCase
{
    const char* name;
    // Two addresses spoiled together, so a case can tell a refill of the whole region from a
    // repair of one line. A case that needs one address names it twice.
    uint64_t damaged[2];
    bool repaired;
};

TEST_F(TarnWorkDirectoryTest, APreparedImageIsOnlyRecheckedAndADamagedRegionRefilled)
{
    ASSERT_TRUE(opened);
    ASSERT_TRUE(work.PrepareZephImage());
    const RecheckCase cases[] = {
        {"region A", {0x50, 0x3ff0}, true},
        {"region B", {0x4200, 0x4200}, true},
        {"first half of region C refills all of it", {0x108010, 0x108100}, true},
        {"second half of region C is not checked", {0x108100, 0x1081f0}, false},
        {"page regions are not checked", {0x3f800000, 0x3ffffff0}, false},
    };
    for (const RecheckCase& c : cases)
    {
        const std::string before[2] = {ZephAt(c.damaged[0]), ZephAt(c.damaged[1])};
        Damage(c.damaged[0]);
        Damage(c.damaged[1]);
        // Taken after the damage: when no repair is expected, the line must still be exactly this,
        // neither mended nor changed in another way.
        const std::string damaged = ZephAt(c.damaged[1]);
        ASSERT_TRUE(work.PrepareZephImage()) << c.name;
        EXPECT_EQ(ZephAt(c.damaged[0]) == before[0], c.repaired) << c.name;
        EXPECT_EQ(ZephAt(c.damaged[1]), c.repaired ? before[1] : damaged) << c.name;
        // Mend by hand what the re-check left, for the next case.
        const int fd = open((work.GetPath() + "/zeph.bin").c_str(), O_WRONLY);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(pwrite(fd, before[i].data(), 53, static_cast<off_t>(53 * (c.damaged[i] / 16))), 53);
        close(fd);
    }
}

TEST(TarnWorkFolder, IsMadeForThisUserOnlyAndRefusedWhenOthersCouldChangeIt)
{
    DeviceTest::ScratchFolder scratch;
    TarnWorkDirectory work;
    std::string why;
    // Missing folders are made, for this user only.
    ASSERT_TRUE(work.Open(scratch.File("a/b"), why)) << why;
    EXPECT_EQ(work.GetPath(), scratch.File("a/b/tmp"));
    for (const char* folder : {"a", "a/b", "a/b/tmp"})
    {
        // The whole path is checked, since a parent folder that others can write to would let them
        // replace the folder below it.
        struct stat status
        {
        };
        ASSERT_EQ(stat(scratch.File(folder).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }

    // A link in place of a work file is never followed.
    scratch.Write("outside", "keep");
    std::filesystem::create_symlink(scratch.File("outside"), scratch.File("a/b/tmp/run.txt"));
    // Both calls would change the target if they followed the link: one would empty it, the other
    // would stretch it to 100 bytes. The unchanged text proves that neither did.
    EXPECT_FALSE(work.CreateEmptyFile("run.txt"));
    EXPECT_FALSE(work.SetFileSize("run.txt", 100));
    EXPECT_EQ(scratch.Read("outside"), "keep");

    struct Refusal
    {
        const char* name;
        // Puts something unsuitable at the tmp path before Open runs. The modes are set with chmod
        // after the folder is made, because the umask would otherwise take bits away from them.
        void (*arrange)(const std::string& tmp, const std::string& elsewhere);
        const char* why;
    };
    const Refusal refusals[] = {
        {"a link", [](const std::string& tmp, const std::string& elsewhere) {
             std::filesystem::create_directory_symlink(elsewhere, tmp);
         }, "is not a real folder"},
        {"a file", [](const std::string& tmp, const std::string&) { std::ofstream(tmp) << "x"; },
         "is not a real folder"},
        {"group-writable", [](const std::string& tmp, const std::string&) {
             std::filesystem::create_directory(tmp);
             chmod(tmp.c_str(), 0770);
         }, "writable by group or others"},
        {"writable by others", [](const std::string& tmp, const std::string&) {
             std::filesystem::create_directory(tmp);
             chmod(tmp.c_str(), 0703);
         }, "writable by group or others"},
    };
    int n = 0;
    for (const Refusal& r : refusals)
    {
        const std::string home = scratch.File("r" + std::to_string(++n));
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(home + "-elsewhere");
        r.arrange(home + "/tmp", home + "-elsewhere");
        TarnWorkDirectory refused;
        std::string reason;
        // A refusal must also leave the object closed, so that later calls fail too. The empty
        // folder shows that nothing was written through the link in the first case.
        EXPECT_FALSE(refused.Open(home, reason)) << r.name;
        EXPECT_NE(reason.find(r.why), std::string::npos) << r.name << ": " << reason;
        EXPECT_FALSE(refused.IsOpen()) << r.name;
        EXPECT_FALSE(refused.CreateEmptyFile("run.txt")) << r.name;
        EXPECT_TRUE(std::filesystem::is_empty(home + "-elsewhere")) << r.name;
    }
    // Giving a folder to another user takes root, so this part is skipped for others. The mode is
    // 0700, which leaves the owner as the one thing to refuse.
    if (geteuid() == 0)
    {
        const std::string home = scratch.File("foreign");
        std::filesystem::create_directories(home + "/tmp");
        chmod((home + "/tmp").c_str(), 0700);
        ASSERT_EQ(chown((home + "/tmp").c_str(), 65534, 65534), 0);
        TarnWorkDirectory refused;
        std::string reason;
        EXPECT_FALSE(refused.Open(home, reason));
        EXPECT_NE(reason.find("belongs to another user"), std::string::npos) << reason;
    }
}

} // namespace
