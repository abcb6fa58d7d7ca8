#include "tools/BridgeTools.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;

using Bridge::RunBridgeDump;
using Bridge::RunBridgeReg;

constexpr const char* kDevice = "0000:00:01.0";

// A distinct word at every offset, so a read of the wrong register or a shifted dump shows.
std::uint32_t PatternWord(std::uint32_t offset)
{
    // The multiplier is odd, so the product modulo 2^32 differs for each offset, and the xor keeps
    // that. Offset 0 gives c0de5a00; offset 4 gives 0400064c ^ c0de5a00 = c4de5c4c.
    return (offset * 0x01000193u) ^ 0xC0DE5A00u;
}

std::string Pattern(std::size_t bytes)
{
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        // Rounds down to the start of the word, then picks its byte, lowest first: offsets 0 to 3
        // hold 00 5a de c0. A size that is no multiple of 4 ends inside a word, which the 6-byte
        // cases rely on.
        const auto word = PatternWord(static_cast<std::uint32_t>(i & ~std::size_t{3}));
        data[i] = static_cast<char>((word >> (8 * (i % 4))) & 0xFF);
    }
    return data;
}

std::string Hex8(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// A sysfs devices folder of our own with stand-in resource files.
class BridgeTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test when no scratch folder could be made; otherwise root_ would become "/"
        // and the files would be created at the top of the file system.
        ASSERT_FALSE(scratch_.Path().empty());
        // The slash is needed because Resource() puts the device name straight after root_.
        root_ = scratch_.Path() + "/";
    }

    std::string Resource(const std::string& device = kDevice) const { return root_ + device + "/resource0"; }

    // Replaces an existing file, so a loop can call it with another size for each case. It must
    // keep returning void for ASSERT_TRUE, and a failure there leaves only this helper, not the
    // calling test.
    void MakeResource(const std::string& content, const std::string& device = kDevice)
    {
        fs::create_directories(root_ + device);
        std::ofstream file(Resource(device), std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        ASSERT_TRUE(file.good());
    }

    std::string Content(const std::string& device = kDevice) const
    {
        std::ifstream file(Resource(device), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    int Reg(const std::vector<std::string>& args)
    {
        // Drops the text of the previous run, so a comparison sees the output of one command only.
        // The arguments include the program name as the first element.
        out_.str("");
        return RunBridgeReg(args, out_, root_);
    }

    int Dump(const std::vector<std::string>& args)
    {
        out_.str("");
        return RunBridgeDump(args, out_, root_);
    }

    TempDirectory scratch_;
    std::string root_;
    std::ostringstream out_;
};

// The program name in these texts is the first argument as typed; with no arguments at all the
// commands fall back to the names shown here.
const std::string kRegUsage = "Invalid Arguments - use bridgereg 0000:BB:DD.F offset <value>\n";
const std::string kDumpUsage = "Invalid Arguments - use bridgedump 0000:BB:DD.F <bytecount> \n";

// Leading blanks and a plus sign pass, trailing characters do not. The value decides about
// overflow, not the digit count: 00000000010 is 10h, while 100000000 needs 33 bits. Cut to 32
// bits, 100000004 would become the usable offset 4.
TEST(BridgeNumbers, ParseHexNumberTakesOnlyWholeHexadecimalTexts)
{
    struct Case {
        const char* text;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"0", 0u},
        {"10", 0x10u},
        {"0x10", 0x10u},
        {"0X3FFFC", 0x3FFFCu},
        {"3fffc", 0x3FFFCu},
        {"  10", 0x10u},
        {"+8", 8u},
        {"00000000010", 0x10u},
        {"ffffffff", 0xFFFFFFFFu},
        {"0x0", 0u},
        // Texts a plain conversion would quietly turn into 0 or into other numbers.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"zz", std::nullopt},
        {"0x", std::nullopt},
        {"0xg", std::nullopt},
        {"10g", std::nullopt},
        {"10 ", std::nullopt},
        {"1 0", std::nullopt},
        {"-4", std::nullopt},
        {"+", std::nullopt},
        {"100000000", std::nullopt},
        {"100000004", std::nullopt},
        {"0x1ffffffff", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bridge::ParseHexNumber(c.text), c.value) << "text \"" << c.text << "\"";
    }
}

// Hexadecimal digits may be in either case, but the last digit stops at 7. The address becomes a
// folder name below the root, so a slash or a ".." in it could lead to another place.
TEST(BridgeNumbers, IsPciAddressTakesOnlyTheSysfsForm)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"0000:00:01.0", true},
        {"0000:3b:1f.7", true},
        {"abcd:EF:0a.3", true},
        {"0000:00:01.8", false},
        {"0000:00:01.a", false},
        {"0000:00:01", false},
        {"0000:00:01.00", false},
        {"000:00:01.0", false},
        {"0000-00-01.0", false},
        {"0000:0g:01.0", false},
        {" 0000:00:01.0", false},
        {"0000:00:01.0/", false},
        {"../0000:00:01.0", false},
        {"0000:00:01.0/../0000:00:01.0", false},
        {"..", false},
        {"", false},
        {std::string(300, 'a'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bridge::IsPciAddress(c.text), c.valid) << "address \"" << c.text << "\"";
    }
}

// Every refused command line leaves the device as it was; the stand-in file exists, so a
// refusal is the argument check's doing, not a missing file.
TEST_F(BridgeTools, RefusedCommandLinesTouchNothing)
{
    // Filling the whole window makes 40000 the limit in the offset messages; a smaller file would
    // lower it.
    const std::string original = Pattern(0x40000);
    MakeResource(original);
    const std::string longAddress(300, '0');
    // This path leads back to the existing resource file, so only the check of the address form
    // can refuse it.
    const std::string climb = std::string(kDevice) + "/../" + kDevice;

    // Without the underscores these names would hide the fixture's Reg and Dump, which the loop
    // below calls.
    enum Program { Reg_, Dump_ };
    struct Case {
        Program program;
        std::vector<std::string> args;
        std::string output;
    };
    // The offset fffffffc is on a word boundary, but adding the word size wraps it to 0 in 32
    // bits, so a limit check on that sum would let it through. 3fffd is below the limit and fails
    // on alignment alone.
    const std::vector<Case> cases = {
        // Too few arguments.
        {Reg_, {}, kRegUsage},
        {Reg_, {"bridgereg"}, kRegUsage},
        {Reg_, {"bridgereg", kDevice}, kRegUsage},
        {Dump_, {}, kDumpUsage},
        {Dump_, {"bridgedump"}, kDumpUsage},
        {Reg_, {"./out/bridgereg", kDevice},
         "Invalid Arguments - use ./out/bridgereg 0000:BB:DD.F offset <value>\n"},
        {Dump_, {"/opt/q/bridgedump"}, "Invalid Arguments - use /opt/q/bridgedump 0000:BB:DD.F <bytecount> \n"},
        // Offsets outside the window or off a word boundary.
        {Reg_, {"bridgereg", kDevice, "40000"}, "Invalid Arguments - Offset must be less than 40000\n"},
        {Reg_, {"bridgereg", kDevice, "fffffffc", "1"}, "Invalid Arguments - Offset must be less than 40000\n"},
        {Reg_, {"bridgereg", kDevice, "6"}, "Invalid Arguments - Offset must be on 4-byte boundary\n"},
        {Reg_, {"bridgereg", kDevice, "3fffd", "0"}, "Invalid Arguments - Offset must be on 4-byte boundary\n"},
        // Offsets, values and counts that are not whole 32-bit hexadecimal numbers.
        {Reg_, {"bridgereg", kDevice, ""}, kRegUsage},
        {Reg_, {"bridgereg", kDevice, "zz"}, kRegUsage},
        {Reg_, {"bridgereg", kDevice, "10g"}, kRegUsage},
        {Reg_, {"bridgereg", kDevice, "0x"}, kRegUsage},
        {Reg_, {"bridgereg", kDevice, "-4"}, kRegUsage},
        {Reg_, {"bridgereg", kDevice, "100000004"}, kRegUsage},
        {Reg_, {"bridgereg", kDevice, "10", ""}, kRegUsage},
        {Reg_, {"bridgereg", kDevice, "10", "zz"}, kRegUsage},
        {Reg_, {"bridgereg", kDevice, "10", "1,"}, kRegUsage},
        {Reg_, {"bridgereg", kDevice, "10", "100000000"}, kRegUsage},
        {Dump_, {"bridgedump", kDevice, "zz"}, kDumpUsage},
        {Dump_, {"bridgedump", kDevice, ""}, kDumpUsage},
        {Dump_, {"bridgedump", kDevice, "100000000"}, kDumpUsage},
        // Addresses that are not one device folder name, even where they lead to the file.
        {Reg_, {"bridgereg", climb, "0"}, kRegUsage},
        {Reg_, {"bridgereg", climb, "10", "1"}, kRegUsage},
        {Reg_, {"bridgereg", longAddress, "0"}, kRegUsage},
        {Reg_, {"bridgereg", "0000:00:01.8", "0"}, kRegUsage},
        {Reg_, {"bridgereg", "0000:00:01.0/", "0"}, kRegUsage},
        {Dump_, {"bridgedump", climb}, kDumpUsage},
        {Dump_, {"bridgedump", longAddress, "10"}, kDumpUsage},
        {Dump_, {"bridgedump", "../" + std::string(kDevice)}, kDumpUsage},
        // A well-formed address with no such device.
        {Reg_, {"bridgereg", "0000:00:02.0", "0"}, "Path error\n"},
        {Reg_, {"bridgereg", "0000:00:02.0", "10", "1"}, "Path error\n"},
        {Dump_, {"bridgedump", "0000:00:02.0"}, "Path error\n"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) {
            // Brackets keep an empty argument visible as [], and the cut at 40 characters keeps
            // the 300-digit address from filling the message.
            line += " [" + a.substr(0, 40) + "]";
        }
        const int status = c.program == Reg_ ? Reg(c.args) : Dump(c.args);
        EXPECT_EQ(status, Bridge::kExitFailure) << line;
        EXPECT_EQ(out_.str(), c.output) << line;
        // Compared inside EXPECT_TRUE so that a failure does not print two strings of 262144
        // bytes. The file is not rebuilt between cases, so a change made by one case also fails
        // the cases after it.
        EXPECT_TRUE(Content() == original) << "device changed by" << line;
    }
}

TEST_F(BridgeTools, ReadPrintsTheNamedRegister)
{
    const std::string original = Pattern(0x40000);
    MakeResource(original);
    struct Case {
        std::string offsetText;
        std::uint32_t offset;
    };
    const Case cases[] = {
        {"0", 0},
        {"10", 0x10},
        {"0x10", 0x10},
        {"+8", 8},
        {"00000000010", 0x10},
        {"0X3FFFC", 0x3FFFC},
        {"3fffc", 0x3FFFC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Reg({"bridgereg", kDevice, c.offsetText}), Bridge::kExitSuccess) << c.offsetText;
        // A read prints the word alone, without its offset: 10 gives 10001930 ^ c0de5a00 =
        // d0de4330. The highest case, 3fffc, is the last word of the window, since 3fffc + 4 =
        // 40000.
        EXPECT_EQ(out_.str(), Hex8(PatternWord(c.offset)) + "\n") << c.offsetText;
    }
    EXPECT_TRUE(Content() == original);
}

TEST_F(BridgeTools, WriteChangesExactlyTheFourBytesNamed)
{
    struct Case {
        std::vector<std::string> args;
        std::uint32_t offset;
        std::uint32_t value;
        std::string output;
    };
    const std::vector<Case> cases = {
        {{"bridgereg", kDevice, "10", "1"}, 0x10, 1, "000010:00000001\n"},
        {{"bridgereg", kDevice, "0", "0xFFFFFFFF"}, 0, 0xFFFFFFFF, "000000:ffffffff\n"},
        {{"bridgereg", kDevice, "3fffc", "12345678"}, 0x3FFFC, 0x12345678, "03fffc:12345678\n"},
        // A value typed as 0 is a real write of 0.
        {{"bridgereg", kDevice, "20", "0"}, 0x20, 0, "000020:00000000\n"},
        // Arguments after the value are not looked at.
        {{"bridgereg", kDevice, "0x104", "a5a5", "zz", "more"}, 0x104, 0xA5A5, "000104:0000a5a5\n"},
    };
    for (const Case& c : cases) {
        // Each case starts from an untouched file, so a store from an earlier case cannot count as
        // a change here.
        const std::string original = Pattern(0x40000);
        MakeResource(original);
        EXPECT_EQ(Reg(c.args), Bridge::kExitSuccess) << c.output;
        EXPECT_EQ(out_.str(), c.output);

        std::string expected = original;
        for (int i = 0; i < 4; ++i) {
            // The register is stored lowest byte first: 12345678 at 3fffc becomes 78 56 34 12.
            expected[c.offset + static_cast<std::uint32_t>(i)] = static_cast<char>((c.value >> (8 * i)) & 0xFF);
        }
        const std::string after = Content();
        // Must stop on a size difference, because the loop below uses positions of one string to
        // index the other.
        ASSERT_EQ(after.size(), original.size()) << c.output;
        std::size_t changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            changed += after[i] != original[i];
        }
        EXPECT_TRUE(after == expected) << c.output << " changed " << changed << " bytes";
    }
}

// An output stream that, at each flush, notes what it holds and what the resource file holds at
// one register: the store may hang or reset the machine, so its line must be out before it.
class RegisterAtFlush : public std::stringbuf {
public:
    RegisterAtFlush(std::string resource, std::uint32_t offset) : resource_(std::move(resource)), offset_(offset) {}

    // One record per flush. The text is everything written so far, not just the part since the
    // last flush, because nothing empties the buffer. The value counts only when read is true; a
    // short file leaves zero bytes in it.
    struct Flush {
        std::string text;
        bool read;
        std::uint32_t value;
    };
    std::vector<Flush> flushes;

protected:
    // Flushing the stream ends up here through pubsync. Returning 0 reports success; -1 would make
    // the stream set its bad state and later output would be lost.
    int sync() override
    {
        // Opened anew at each flush, so bytes buffered by an earlier read cannot hide a store.
        std::ifstream file(resource_, std::ios::binary);
        file.seekg(offset_);
        unsigned char bytes[4] = {};
        file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | bytes[i];
        }
        // Reading exactly four bytes does not run past the end, so good() also holds for the last
        // register at 3fffc.
        flushes.push_back({str(), file.good(), value});
        return 0;
    }

private:
    std::string resource_;
    std::uint32_t offset_;
};

TEST_F(BridgeTools, WriteLineIsFlushedBeforeTheStore)
{
    struct Case {
        std::vector<std::string> args;
        std::uint32_t offset;
        std::uint32_t value;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"bridgereg", kDevice, "10", "1"}, 0x10, 1, "000010:00000001\n"},
        {{"bridgereg", kDevice, "3fffc", "12345678"}, 0x3FFFC, 0x12345678, "03fffc:12345678\n"},
    };
    for (const Case& c : cases) {
        MakeResource(Pattern(0x40000));
        // The command gets this stream instead of out_, which is why the fixture's Reg cannot be
        // used here.
        RegisterAtFlush buffer(Resource(), c.offset);
        std::ostream out(&buffer);
        EXPECT_EQ(RunBridgeReg(c.args, out, root_), Bridge::kExitSuccess) << c.line;
        EXPECT_EQ(buffer.str(), c.line);

        // The first flush that holds the whole line comes while the register is untouched.
        const RegisterAtFlush::Flush* first = nullptr;
        for (const RegisterAtFlush::Flush& flush : buffer.flushes) {
            // Flushes of an incomplete line are passed over. If the store came before the flush of
            // the full line, this record would already hold the new value.
            if (flush.text == c.line) {
                first = &flush;
                break;
            }
        }
        // The pointer refers to an element of flushes, which the later pubsync can move by adding
        // another, so it must be used before that call.
        ASSERT_NE(first, nullptr) << c.line << " was never flushed";
        EXPECT_TRUE(first->read) << c.line;
        EXPECT_EQ(first->value, PatternWord(c.offset)) << c.line;

        // And the reader does see the store once it is made.
        buffer.pubsync();
        ASSERT_FALSE(buffer.flushes.empty());
        EXPECT_TRUE(buffer.flushes.back().read) << c.line;
        EXPECT_EQ(buffer.flushes.back().value, c.value) << c.line;
    }
}

// A BAR smaller than the window ends the register space at the end of its file.
TEST_F(BridgeTools, SmallResourceRefusesRegistersPastItsEnd)
{
    struct Case {
        std::size_t fileBytes;
        std::vector<std::string> args;
        int status;
        std::string output;
    };
    // The limit is the file size rounded down to whole words: 6 bytes give 4, so offset 0 can be
    // read, offset 4 is refused, and so is a dump of 5 bytes. A count above a small file is an
    // error, unlike a count above the full window. An empty file has limit 0 for registers, while
    // a dump of it fails at the mapping.
    const std::vector<Case> cases = {
        {0x4000, {"bridgereg", kDevice, "3ffc"}, 0, Hex8(PatternWord(0x3FFC)) + "\n"},
        {0x4000, {"bridgereg", kDevice, "3ffc", "1"}, 0, "003ffc:00000001\n"},
        {0x4000, {"bridgereg", kDevice, "4000"}, 255, "Invalid Arguments - Offset must be less than 4000\n"},
        {0x4000, {"bridgereg", kDevice, "4000", "1"}, 255, "Invalid Arguments - Offset must be less than 4000\n"},
        {0x4000, {"bridgereg", kDevice, "3fffc", "1"}, 255, "Invalid Arguments - Offset must be less than 4000\n"},
        // A file that ends inside a word does not hold that word.
        {6, {"bridgereg", kDevice, "0"}, 0, Hex8(PatternWord(0)) + "\n"},
        {6, {"bridgereg", kDevice, "4"}, 255, "Invalid Arguments - Offset must be less than 4\n"},
        {0, {"bridgereg", kDevice, "0"}, 255, "Invalid Arguments - Offset must be less than 0\n"},
        {0, {"bridgereg", kDevice, "0", "1"}, 255, "Invalid Arguments - Offset must be less than 0\n"},
        {0x1000, {"bridgedump", kDevice, "1001"}, 255, "Invalid Arguments - Byte count must not exceed 1000\n"},
        {0x1000, {"bridgedump", kDevice, "50000"}, 255, "Invalid Arguments - Byte count must not exceed 1000\n"},
        {6, {"bridgedump", kDevice, "5"}, 255, "Invalid Arguments - Byte count must not exceed 4\n"},
        {0, {"bridgedump", kDevice}, 255, "Mapping error\n"},
    };
    for (const Case& c : cases) {
        const std::string original = Pattern(c.fileBytes);
        MakeResource(original);
        const bool dump = c.args[0] == "bridgedump";
        const int status = dump ? Dump(c.args) : Reg(c.args);
        const std::string what = std::to_string(c.fileBytes) + " bytes, " + c.args.back();
        EXPECT_EQ(status, c.status) << what;
        EXPECT_EQ(out_.str(), c.output) << what;
        // Accepted writes change the file, so only refusals are compared byte for byte; the size
        // below must hold in both cases, as no command may grow the file.
        if (c.status != 0) {
            EXPECT_TRUE(Content() == original) << what;
        }
        EXPECT_EQ(Content().size(), c.fileBytes) << what;
    }
}

TEST_F(BridgeTools, DumpPrintsRowsOfEightWords)
{
    const std::string original = Pattern(0x40000);
    MakeResource(original);
    const std::string banner = "PLX Register Map for " + Resource();
    // Each row starts with its newline instead of ending with one. The banner therefore needs
    // none, and the closing two newlines end the last row and add a blank line.
    auto row = [](std::uint32_t offset, int words) {
        std::string text = "\n" + Hex8(offset) + ":";
        for (int i = 0; i < words; ++i) {
            text += " " + Hex8(PatternWord(offset + 4 * static_cast<std::uint32_t>(i)));
        }
        return text;
    };
    struct Case {
        std::string count;
        std::string output;
    };
    // Counts are hexadecimal bytes, rounded up to whole words: 5 becomes 8 bytes, or two words. 24
    // is 36 bytes, so nine words: a row of eight and a row of one. 0x41 is 65 bytes, rounded up to
    // 17 words in three rows. A count of 0 leaves just the banner.
    const Case cases[] = {
        {"0", banner + "\n\n"},
        {"5", banner + row(0, 2) + "\n\n"},
        {"8", banner + row(0, 2) + "\n\n"},
        {"20", banner + row(0, 8) + "\n\n"},
        {"24", banner + row(0, 8) + row(0x20, 1) + "\n\n"},
        {"0x41", banner + row(0, 8) + row(0x20, 8) + row(0x40, 1) + "\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dump({"bridgedump", kDevice, c.count, "ignored"}), Bridge::kExitSuccess) << c.count;
        EXPECT_EQ(out_.str(), c.output) << c.count;
    }
    EXPECT_TRUE(Content() == original);
}

// The whole window: without a count, with a count above it, and from a resource larger than
// it, always 40000h bytes in 8192 rows.
TEST_F(BridgeTools, FullDumpCoversTheWindowAndNoMore)
{
    std::string whole = "PLX Register Map for " + Resource();
    for (std::uint32_t o = 0; o < 0x40000; o += 4) {
        if (o % 0x20 == 0) {
            whole += "\n" + Hex8(o) + ":";
        }
        whole += " " + Hex8(PatternWord(o));
    }
    whole += "\n\n";

    struct Case {
        std::size_t fileBytes;
        std::vector<std::string> args;
    };
    // Counts above the window are cut to it. Rounding ffffffff up by adding 3 would wrap to 2 in
    // 32 bits and dump nothing. The 80000h file does hold 50000h bytes, so there the window alone
    // sets the end.
    const std::vector<Case> cases = {
        {0x40000, {"bridgedump", kDevice}},
        {0x40000, {"bridgedump", kDevice, "40000"}},
        {0x40000, {"bridgedump", kDevice, "50000"}},
        {0x40000, {"bridgedump", kDevice, "ffffffff"}},
        {0x80000, {"bridgedump", kDevice}},
        {0x80000, {"bridgedump", kDevice, "50000"}},
    };
    for (const Case& c : cases) {
        MakeResource(Pattern(c.fileBytes));
        EXPECT_EQ(Dump(c.args), Bridge::kExitSuccess);
        const std::string text = out_.str();
        // A row has 82 characters, so 8192 rows make 671744 besides the banner and the end; the
        // message gives sizes instead of both texts.
        EXPECT_TRUE(text == whole) << c.fileBytes << " bytes, " << c.args.back() << ": " << text.size() << " vs "
                                   << whole.size() << " characters";
    }
    MakeResource(Pattern(0x80000));
    EXPECT_EQ(Reg({"bridgereg", kDevice, "3fffc"}), Bridge::kExitSuccess);
    EXPECT_EQ(out_.str(), Hex8(PatternWord(0x3FFFC)) + "\n");
}

TEST_F(BridgeTools, DumpWithoutCountCoversASmallResource)
{
    MakeResource(Pattern(0x1000));
    EXPECT_EQ(Dump({"bridgedump", kDevice}), Bridge::kExitSuccess);
    const std::string text = out_.str();
    const std::string lastRow = "\n00000fe0:";
    EXPECT_NE(text.find(lastRow), std::string::npos);
    EXPECT_EQ(text.find("\n00001000:"), std::string::npos);
    // The last 11 characters are a blank, eight digits and two newlines, so this checks that the
    // final word is the one at 1000h - 4 = ffch.
    EXPECT_EQ(text.substr(text.size() - 11), " " + Hex8(PatternWord(0xFFC)) + "\n\n");
}

// Reads and dumps map the resource read-only: a stand-in that refuses every writable shared
// mapping still serves them, and only a write asks for a writable mapping.
TEST_F(BridgeTools, OnlyAWriteMapsTheResourceWritable)
{
    // Without MFD_ALLOW_SEALING the file starts out sealed against further seals, and adding them
    // below would fail.
    const int fd = memfd_create("quillon-bridge", MFD_ALLOW_SEALING | MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string original = Pattern(0x1000);
    // The content has to be in place first, since F_SEAL_WRITE also refuses ordinary writes.
    ASSERT_EQ(write(fd, original.data(), original.size()), static_cast<ssize_t>(original.size()));
    ASSERT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW), 0);
    fs::create_directories(root_ + kDevice);
    // Opening this link opens the sealed file anew with the access mode asked for. It resolves in
    // the process that opens it, so it works because the commands run inside the test, and fd must
    // stay open until the last of them.
    fs::create_symlink("/proc/self/fd/" + std::to_string(fd), Resource());

    EXPECT_EQ(Reg({"bridgereg", kDevice, "10"}), Bridge::kExitSuccess);
    EXPECT_EQ(out_.str(), Hex8(PatternWord(0x10)) + "\n");
    EXPECT_EQ(Dump({"bridgedump", kDevice, "8"}), Bridge::kExitSuccess);
    EXPECT_EQ(out_.str(), "PLX Register Map for " + Resource() + "\n00000000: " + Hex8(PatternWord(0)) + " " +
                              Hex8(PatternWord(4)) + "\n\n");
    // The seal does not stop the file from being opened for writing, only from being mapped so;
    // hence a mapping error and not a path error. The register line is missing from the output, so
    // it must not be printed before the mapping succeeds.
    EXPECT_EQ(Reg({"bridgereg", kDevice, "10", "1"}), Bridge::kExitFailure);
    EXPECT_EQ(out_.str(), "Mapping error\n");

    std::string after(original.size(), '\0');
    // Reads from position 0 explicitly, because the earlier write left the file position at the
    // end.
    ASSERT_EQ(pread(fd, after.data(), after.size(), 0), static_cast<ssize_t>(after.size()));
    EXPECT_TRUE(after == original);
    close(fd);
}

// A resource file that opens but cannot be mapped is reported before any register is read.
TEST_F(BridgeTools, UnmappableResourceIsReported)
{
    // A folder in place of the file opens read-only and has a size, but has no mapping.
    fs::create_directories(Resource());
    EXPECT_EQ(Reg({"bridgereg", kDevice, "0"}), Bridge::kExitFailure);
    EXPECT_EQ(out_.str(), "Mapping error\n");
    EXPECT_EQ(Dump({"bridgedump", kDevice, "4"}), Bridge::kExitFailure);
    EXPECT_EQ(out_.str(), "Mapping error\n");
    // Reads got as far as the mapping because they open read-only; a write cannot even open it.
    EXPECT_EQ(Reg({"bridgereg", kDevice, "0", "1"}), Bridge::kExitFailure);
    // Linux refuses to open a folder with write access, so this run ends one step earlier than the
    // two above.
    EXPECT_EQ(out_.str(), "Path error\n");
}

}  // namespace
