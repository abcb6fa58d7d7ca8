/*
 * Feeds hand-built identify pages to the NVMe identify formatters and checks the text that comes
 * back, mostly rows of the form offset~name~value. Page builds a page from a few planted values,
 * ControllerText or NamespaceText formats it for a simulated device, and HasLine looks for whole
 * rows. Two tables of LineCase cover single fields, while the other tests cover what shows only in
 * the whole text: row order, line ends, repeated blocks and list lengths. The rest checks the
 * Identify command that is sent, the status a formatter has once constructed, and the splitting of
 * text into table rows. The attribute NVME_1_2_Supported selects between two layouts, so both text
 * helpers take it as a parameter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "IdentifyTestSupport.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "parsers/identify/ParseIdentify_NVMe_Controller.h"
#include "parsers/identify/ParseIdentify_NVMe_ControllerList.h"
#include "parsers/identify/ParseIdentify_NVMe_Namespace.h"
#include "parsers/identify/ParseIdentify_NVMe_NamespaceList.h"

using namespace IdentifyTest;
using QuillonTest::ByteImage;

namespace
{

// One value to plant in a page: width bytes from offset on, lowest byte first. {80, 0x10200, 4}
// puts 00 02 01 00 into bytes 80 to 83.
struct ByteSet
{
    size_t offset;
    uint64_t value;
    size_t width;
};

// The fill goes in first and the sets follow in order, so where two sets overlap the later one
// wins. The page has the full DataSize because FormatText gets a bare pointer and cannot tell how
// long the buffer is.
std::vector<uint8_t> Page(const std::vector<ByteSet>& sets, uint8_t fill = 0)
{
    ByteImage page(ParseIdentify::DataSize, fill);
    for (const ByteSet& set : sets)
        page.Le(set.offset, set.value, set.width);
    return page;
}

// The attribute is set before the formatter is constructed, so the result is the same whether the
// constructor or FormatText reads it.
std::string ControllerText(const std::vector<uint8_t>& page, bool nvme12)
{
    TestAdapter adapter;
    SetAttribute(adapter, DevAttr::NVME_1_2_Supported, nvme12);
    ParseIdentify_NVMe_Controller formatter(&adapter);
    return formatter.FormatText(page.data());
}

// Same order of steps as in ControllerText, but this formatter is given a drive instead of an
// adapter.
std::string NamespaceText(const std::vector<uint8_t>& page, bool nvme12)
{
    TestDrive drive;
    SetAttribute(drive, DevAttr::NVME_1_2_Supported, nvme12);
    ParseIdentify_NVMe_Namespace formatter(&drive);
    return formatter.FormatText(page.data());
}

// Compares whole rows, so an expected value of 0x1 is not met by 0x17. It does not tell where or
// how often a row occurs: "~    Bit 15-0: Metadata Size~0x0" may stand in several LBA format
// blocks, and one of them is enough.
bool HasLine(const std::string& text, const std::string& line)
{
    for (const std::string& candidate : Lines(text))
    {
        if (candidate == line)
            return true;
    }
    return false;
}

// Makes a case name usable as a GoogleTest parameter name, which may not hold spaces or
// punctuation: "stripe size 64 KiB" becomes "stripe_size_64_KiB". Characters are replaced, not
// dropped, but two names that differ only in punctuation would still become equal, and GoogleTest
// refuses duplicates.
std::string Printable(std::string name)
{
    for (char& c : name)
    {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can have.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// ---- Identify Controller ----

struct LineCase
{
    // Has to stay unique within its table even after Printable has replaced the punctuation.
    std::string name;
    bool nvme12;
    // An empty list stands for a page of zeros.
    std::vector<ByteSet> sets;
    std::vector<std::string> lines; // each is a whole line of the text
};

// GoogleTest finds this overload by the argument's type and prints the name in messages, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const LineCase& lineCase, std::ostream* stream)
{
    *stream << lineCase.name;
}

class ControllerLineTest : public ::testing::TestWithParam<LineCase>
{
};

// The page is formatted once per case and each expected row is looked up in it. EXPECT lets the
// loop go on, so one run reports all missing rows of a case, together with the full text.
TEST_P(ControllerLineTest, ShowsTheField)
{
    const std::string text = ControllerText(Page(GetParam().sets), GetParam().nvme12);
    for (const std::string& line : GetParam().lines)
        EXPECT_TRUE(HasLine(text, line)) << line << "\nin\n" << text;
}

// The planted values are chosen so that neighbouring bit fields come out different where possible.
// Firmware byte 0x17 is 0001 0111: bits 4-7 give 1, bits 1-3 give 3, bit 0 gives 1. In the RPMB
// value the low byte 0x2D is 00 101 101, so bits 3-5 and bits 0-2 both give 5. Bit numbers in a
// power state count from the start of its descriptor: bits 96-100 lie in byte 12, where 0xE3
// masked to five bits leaves 3, and bits 176-183 lie in byte 22.
const LineCase ControllerCases[] = {
    {"vendor ids four digits", false, {{0, 0xABCD, 2}, {2, 0x0A, 2}},
     {"0-1~PCI Vendor ID (VID)~0xABCD", "2-3~PCI Subsystem Vendor ID (SSVID)~0x000A"}},
    {"arbitration burst two digits, transfer size none", false, {{72, 1, 1}, {77, 5, 1}},
     {"72~Recommended Arbitration Burst (RAB)~0x01", "77~Maximum Data Transfer Size~0x5"}},
    {"version rows read bytes 80, 81 and 82-83", true, {{80, 0x10200, 4}},
     {"80-83~Version~0x10200", "~    Bit 31-24: Reserved~0x0", "~    Bit 23-16: Minor Version~0x2",
      "~    Bit 15-0: Major Version~0x1"}},
    {"optional admin commands", false, {{256, 0xFFFF, 2}},
     {"256-257~Optional Admin Command Support~0xFFFF", "~    Bit 15-3: Reserved~0x1FFF",
      "~    Bit 2: Support Firmware Activate Download~0x1", "~    Bit 1: Support Format NVM~0x1",
      "~    Bit 0: Support Security Send Receive~0x1"}},
    {"asynchronous events", true, {{92, 0x300, 4}},
     {"92-95~Optional Asynchronous Events Supported~0x300", "~    Bit 31-9: Reserved~0x1",
      "~    Bit 8: Namespace Attribute Changed Support~0x1", "~    Bit 7-0: Reserved~0x0"}},
    {"firmware slots", false, {{260, 0x17, 1}},
     {"260~Firmware Updates~0x17", "~    Bit 4-7: Reserved~0x1", "~    Bit 1-3: Number FW Slots Support~0x3",
      "~    Bit 0: Is FW Slot Read Only~0x1"}},
    {"total capacity lowest byte first", true, {{280, 1, 1}},
     {"280-295~Total NVM Capacity~01000000000000000000000000000000"}},
    {"RPMB fields", true, {{312, 0x04FF002D, 4}},
     {"312-315~Replay Protected Memory Block Support~0x4FF002D", "~    Bit 24-31: Access Size~0x4",
      "~    Bit 16-23: Total Size~0xFF", "~    Bit 6-15: Reserved~0x0", "~    Bit 3-5: Authentication Method~0x5",
      "~    Bit 0-2: Number of RPMB Units~0x5"}},
    {"queue entry sizes, the first without 0x", false, {{512, 0x66, 1}, {513, 0x44, 1}},
     {"512~Submission Queue Entry Size~0x66", "~    Bit 4-7: Maximum Entry Size~6",
      "~    Bit 0-3: Minimum Entry Size~6", "513~Completion Queue Entry Size~0x44",
      "~    Bit 4-7: Maximum Entry Size~0x4", "~    Bit 0-3: Minimum Entry Size~0x4"}},
    {"volatile write cache", false, {{525, 1, 1}},
     {"525~Volatile Write Cache~0x1", "~    Bit 0: Volatile Write Cache Present~0x1"}},
    {"SGL support", true, {{536, 0x80070001, 4}},
     {"536-539~SGL Support~0x80070001", "~    Bit 19-31: Reserved~0x1000",
      "~    Bit 18: SGL Data Extended Length Support~0x1", "~    Bit 17: Byte Aligned Contiguous Buffer Support~0x1",
      "~    Bit 16: SGL Bit Bucket Descriptor Support~0x1", "~    Bit 1-15: Reserved~0x0",
      "~    Bit 0: SGL Support for NVM Command Set~0x1"}},
    {"relative read throughput keeps five bits", false, {{2048 + 12, 0xE3, 1}},
     {"~    Bit 96-100: Relative Read Throughput~0x3"}},
    {"power state on 1.2", true, {{2048, 0x09C4, 2}, {2048 + 3, 0x03, 1}, {2048 + 22, 0xC5, 1}},
     {"~    Bit 0-15: Maximum Power~0x9C4", "~    Bit 25: Non-Operational State~0x1", "~    Bit 24: Max Power Scale~0x1",
      "~    Bit 182-183: Active Power Scale~0x3", "~    Bit 176-178: Active Power Workload~0x5"}},
    {"stripe size 64 KiB", false, {{3075, 4, 1}}, {"3075~Stripe Size~0x4 (64 KiB of user data)"}},
    {"stripe size unknown", false, {{3075, 6, 1}}, {"3075~Stripe Size~0x6 (Unknown)"}},
    {"PCIe and security bytes", false, {{3096, 3, 1}, {3097, 4, 1}, {3098, 0x0F, 1}, {3099, 0xA0, 1}},
     {"3096~Current PCIe Link Speed~0x3", "3097~Negotiated PCIe Link Width~0x4", "3098~Security Capabilities~0xF",
      "3099~Security Status~0xA0"}},
};

// Each table entry runs as a test of its own under its printable name, so a single field can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Fields, ControllerLineTest, ::testing::ValuesIn(ControllerCases),
                         [](const auto& info) { return Printable(info.param.name); });

// Pins the older layout: the tail of the text row by row and in order, then a few rows from
// further up.
TEST(NvmeControllerFormat, ZeroDataOnAnOlderDrive)
{
    const std::string text = ControllerText(Page({}), false);
    const std::vector<std::string> lines = Lines(text);
    // Byte 263 is zero here and still one descriptor is expected, because the count of power
    // states is zero-based. Reserved rows end in an empty value, while a numeric field of zero
    // shows 0x0. An empty failure string is shown as "Healthy".
    const std::vector<std::string> expected = {
        "531-2047~Reserved~",
        "2048-2079~Power State 0 Descriptor~",
        "~    Bit 125-255: Reserved~",
        "~    Bit 120-124: Relative Write Latency~0x0",
        "~    Bit 117-119: Reserved~",
        "~    Bit 112-116: Relative Write Throughput~0x0",
        "~    Bit 109-111: Reserved~",
        "~    Bit 104-108: Relative Read Latency~0x0",
        "~    Bit 101-103: Reserved~",
        "~    Bit 96-100: Relative Read Throughput~0x0",
        "~    Bit 64-95: Exit Latency~0x0",
        "~    Bit 32-63: Entry Latency~0x0",
        "~    Bit 16-31: Reserved~",
        "~    Bit 0-15: Maximum Power~0x0",
        "3075~Stripe Size~0x0 (Driver assisted striping not supported by FW)",
        "3076-3095~Standardized Failure Mode String~Healthy",
        "3096~Current PCIe Link Speed~0x0",
        "3097~Negotiated PCIe Link Width~0x0",
        "3098~Security Capabilities~0x0",
        "3099~Security Status~0x0",
        "3100-3107~Bootloader Revision~",
    };
    // Has to be an ASSERT: with fewer rows than expected, the iterator in the next check would
    // point before the start of the vector.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - expected.size(), lines.end()), expected);
    // Looks at the raw text, so a line end after the last row would fail here.
    EXPECT_TRUE(text.ends_with("3100-3107~Bootloader Revision~"));
    EXPECT_TRUE(HasLine(text, "78-255~Reserved~"));
    EXPECT_TRUE(HasLine(text, "265-511~Reserved~"));
    // On the older layout bytes 78 and 79 belong to the single reserved row 78-255 and must not
    // also show up as a field.
    EXPECT_FALSE(HasLine(text, "78-79~Controller ID~0x0"));
    EXPECT_TRUE(HasLine(text, "4-23~Serial Number~"));
    EXPECT_TRUE(HasLine(text, "24-63~Model Number~"));
    EXPECT_TRUE(HasLine(text, "64-71~Firmware Revision~"));
}

// The rows of the later standard stand exactly where the older drive's "Reserved" rows stand.
TEST(NvmeControllerFormat, NewerDrivesShowTheLaterFieldsInPlace)
{
    // Both pages carry the same version value, 0x10400, and only the attribute differs. The layout
    // therefore follows the attribute and not the version field in the page.
    const std::vector<std::string> newer = Lines(ControllerText(Page({{80, 0x10400, 4}}), true));
    const std::vector<std::string> older = Lines(ControllerText(Page({{80, 0x10400, 4}}), false));
    // Gives the index of a row, or lines.size() when the row is absent. In the checks with + 1 a
    // missing left-hand row gives size + 1, which no index can equal, so it cannot pass by
    // accident.
    auto at = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    // Equal indexes mean that both layouts have the same number of rows before byte 78.
    EXPECT_EQ(at(newer, "78-79~Controller ID~0x0"), at(older, "78-255~Reserved~"));
    // In this check and the next two, the last reserved row of a later block must be followed
    // directly by a row that both layouts share, with nothing left over in between.
    EXPECT_EQ(at(newer, "96-255~Reserved~") + 1, at(newer, "256-257~Optional Admin Command Support~0x0"));
    EXPECT_EQ(at(newer, "316-511~Reserved~") + 1, at(newer, "512~Submission Queue Entry Size~0x0"));
    EXPECT_EQ(at(newer, "540-2047~Reserved~") + 1, at(newer, "2048-2079~Power State 0 Descriptor~"));
    // Inside a power state the reserved ranges shrink as well: bits 176-183 and bits 24-25 hold
    // fields on newer drives, where the older text reserves bits 125-255 and 16-31 as a whole.
    EXPECT_TRUE(HasLine(ControllerText(Page({}), true), "~    Bit 184-255: Reserved~"));
    EXPECT_TRUE(HasLine(ControllerText(Page({}), true), "~    Bit 16-23: Reserved~"));
}

// Byte 263 holds 3, which stands for four states, 0 to 3.
TEST(NvmeControllerFormat, OneBlockPerPowerStateInUse)
{
    std::vector<uint8_t> page = Page({{263, 3, 1}});
    // Descriptors are 32 bytes long and start at byte 2048, so state 3 begins at 2144. Each state
    // gets its own power value, 0x10 to 0x13; with equal values, a formatter that read the first
    // descriptor four times would pass.
    for (unsigned state = 0; state < 4; ++state)
        page[2048 + 32 * state] = static_cast<uint8_t>(0x10 + state);
    const std::string text = ControllerText(page, false);
    // Each search starts behind the header found before it, so the blocks must also appear in
    // rising order.
    size_t from = 0;
    for (unsigned state = 0; state < 4; ++state)
    {
        const std::string header = std::to_string(2048 + 32 * state) + "-" + std::to_string(2079 + 32 * state) +
                                   "~Power State " + std::to_string(state) + " Descriptor~\n";
        // The first and last byte of the block are part of the header: for state 1 it reads
        // "2080-2111~Power State 1 Descriptor~".
        const size_t at = text.find(header, from);
        ASSERT_NE(at, std::string::npos) << header;
        const size_t power = text.find("~    Bit 0-15: Maximum Power~0x", at);
        // 31 is the length of the text searched for in the line above, so the two characters taken
        // are the hex digits after "0x", such as "12" for state 2. A change to that label has to
        // change this number too.
        EXPECT_EQ(text.substr(power + 31, 2), ToHexString(0x10 + state, 2));
        from = at + 1;
    }
    // A fifth block would start at 2048 + 4 * 32 = 2176.
    EXPECT_EQ(text.find("2176-2207~Power State 4"), std::string::npos);
}

// The structure holds 32 descriptors; a larger count never makes the formatter read the vendor
// area (or past the buffer) as descriptors.
TEST(NvmeControllerFormat, PowerStatesStopAtTheLastSlot)
{
    // 31 is the largest zero-based count that fits 32 descriptors, 32 is the first one past it,
    // and 0xFF is the largest a byte can hold. All three must give the same last block.
    for (uint8_t count : {uint8_t{31}, uint8_t{32}, uint8_t{0xFF}})
    {
        const std::string text = ControllerText(Page({{263, count, 1}}), true);
        // The last descriptor starts at 2048 + 31 * 32 = 3040 and ends at 3071. One more would
        // begin at 3072 and run over the stripe size in byte 3075.
        EXPECT_NE(text.find("\n3040-3071~Power State 31 Descriptor~\n"), std::string::npos) << int(count);
        EXPECT_EQ(text.find("Power State 32"), std::string::npos) << int(count);
    }
    // With every byte 0xFF the count is too large and the text fields hold no printable character.
    // The serial number then comes out empty, and the failure string falls back to "Healthy" just
    // as it does for zeros.
    const std::string ones = ControllerText(std::vector<uint8_t>(ParseIdentify::DataSize, 0xFF), true);
    EXPECT_EQ(ones.find("Power State 32"), std::string::npos);
    EXPECT_TRUE(HasLine(ones, "3075~Stripe Size~0xFF (Unknown)"));
    EXPECT_TRUE(HasLine(ones, "3076-3095~Standardized Failure Mode String~Healthy"));
    EXPECT_TRUE(HasLine(ones, "4-23~Serial Number~"));
}

// Each string below is built to its field's exact width or relies on the zeros already in the
// page, so a copy cannot spill into the next field.
TEST(NvmeControllerFormat, TextFieldsAreCleaned)
{
    std::vector<uint8_t> page = Page({});
    // 8 characters and 12 zeros fill the 20 bytes of the field. Spaces on both sides and the zeros
    // must go.
    const std::string serial = std::string("  AB12  ") + std::string(12, '\0');
    std::copy(serial.begin(), serial.end(), page.begin() + 4);
    // 9 characters and 31 spaces make up the 40 bytes. The control code, the DEL and the byte
    // above 0x7F are dropped without a substitute, so "MODEL" and "X" close up. The X also ends
    // the escape \xC3; a hex digit in its place would be read as part of the number.
    const std::string model = std::string("MODEL\x01\x7F\xC3X") + std::string(31, ' ');
    std::copy(model.begin(), model.end(), page.begin() + 24);
    // Spaces followed by zeros count as empty, which gives "Healthy".
    const std::string failure = "  " + std::string(18, '\0');
    std::copy(failure.begin(), failure.end(), page.begin() + 3076);
    // The string is built from a C literal and so ends at the first zero. Six characters are
    // copied, and bytes 3106 and 3107 keep the zeros of the page.
    const std::string bootloader = "BL~1,2\0\0";
    std::copy(bootloader.begin(), bootloader.end(), page.begin() + 3100);
    const std::string text = ControllerText(page, false);
    EXPECT_TRUE(HasLine(text, "4-23~Serial Number~AB12"));
    EXPECT_TRUE(HasLine(text, "24-63~Model Number~MODELX"));
    EXPECT_TRUE(HasLine(text, "3076-3095~Standardized Failure Mode String~Healthy"));
    // A "~" inside the drive's own text is kept although it also separates the columns, so whoever
    // splits a row must stop after the second separator.
    EXPECT_TRUE(text.ends_with("3100-3107~Bootloader Revision~BL~1,2"));

    // 15 characters and 5 spaces, the full 20 bytes. Any text that is left after trimming replaces
    // "Healthy".
    const std::string failing = "WEAR LEVEL~HIGH" + std::string(5, ' ');
    std::copy(failing.begin(), failing.end(), page.begin() + 3076);
    EXPECT_TRUE(HasLine(ControllerText(page, false), "3076-3095~Standardized Failure Mode String~WEAR LEVEL~HIGH"));
}

TEST(NvmeControllerFormat, FetchesIdentifyControllerWithNamespaceZero)
{
    TestAdapter adapter;
    // The adapter has a namespace ID of 7, so the 0 expected below is the formatter's own choice
    // and not the result of a missing attribute.
    SetAttribute(adapter, DevAttr::NamespaceId, uint32_t{7});
    ParseIdentify_NVMe_Controller formatter(&adapter);
    EXPECT_EQ(formatter.GetCns(), 1);
    EXPECT_EQ(formatter.GetNsid(), 0);
    adapter.sim->SetIdentifyController(Page({{0, 0x1234, 2}}));
    std::vector<uint8_t> buffer(ParseIdentify::DataSize);
    ASSERT_TRUE(formatter.ReadData(buffer.data()));
    const QuillonTest::SimCommand& sent = adapter.sim->Last();
    EXPECT_EQ(sent.Opcode(), 0x06);
    // For the Identify command, opcode 0x06, cdw10 carries the CNS value that selects the
    // structure: 1 for the controller, and 0 for a namespace in the next test.
    EXPECT_EQ(sent.Nvme().cdw10, 1u);
    EXPECT_EQ(sent.Nvme().nsid, 0u);
    EXPECT_EQ(sent.dataLength, ParseIdentify::DataSize);
    // The planted 0x1234 is stored low byte first.
    EXPECT_EQ(buffer[0], 0x34);

    // Queues an error status for the next Identify command; ReadData has to pass the failure on as
    // false.
    adapter.sim->AddReply({false, 0x06}, QuillonTest::SimNvmeReply::Status(0, 0x02));
    EXPECT_FALSE(formatter.ReadData(buffer.data()));

    boost::property_tree::ptree tree;
    // The tree gets one "data" child with neither value nor children, even though the same
    // formatter has read a page before.
    formatter.ToPropertyTree(tree);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.front().first, "data");
    EXPECT_EQ(tree.front().second.data(), "");
    EXPECT_TRUE(tree.front().second.empty());
}

// The namespace formatter, unlike the controller one, takes its namespace ID from the device.
// Status 1 means usable, and 118 means that the device does not support the structure.
TEST(NvmeIdentifyBase, NamespaceFromTheDeviceAndNvmeCommandSetRequired)
{
    TestDrive drive;
    SetAttribute(drive, DevAttr::NamespaceId, uint32_t{5});
    ParseIdentify_NVMe_Namespace formatter(&drive);
    EXPECT_EQ(formatter.GetStatus(), 1);
    EXPECT_EQ(formatter.GetNsid(), 5);
    // A later SetNsid overrides the device's value, and the command must carry the new one.
    formatter.SetNsid(9);
    std::vector<uint8_t> buffer(ParseIdentify::DataSize);
    // The result is left unchecked because only the command that was sent matters here.
    formatter.ReadData(buffer.data());
    EXPECT_EQ(drive.nvme->Last().Nvme().nsid, 9u);
    EXPECT_EQ(drive.nvme->Last().Nvme().cdw10, 0u);

    // Without the attribute the formatter falls back to namespace 0.
    drive.GetAttributes()->Remove(DevAttr::NamespaceId);
    EXPECT_EQ(ParseIdentify_NVMe_Namespace(&drive).GetNsid(), 0);

    TestDrive ata(Protocol::Ata);
    EXPECT_EQ(ParseIdentify_NVMe_Namespace(&ata).GetStatus(), 118);
    // A null device is allowed: the constructor must not dereference it and reports 118.
    EXPECT_EQ(ParseIdentify_NVMe_Controller(nullptr).GetStatus(), 118);
}

// ---- Identify Namespace ----

class NamespaceLineTest : public ::testing::TestWithParam<LineCase>
{
};

// The check is the same as for the controller, but it needs a fixture of its own: GoogleTest runs
// each TEST_P of a suite with all tables instantiated for it, so a shared fixture would send these
// cases through ControllerText as well.
TEST_P(NamespaceLineTest, ShowsTheField)
{
    const std::string text = NamespaceText(Page(GetParam().sets), GetParam().nvme12);
    for (const std::string& line : GetParam().lines)
        EXPECT_TRUE(HasLine(text, line)) << line << "\nin\n" << text;
}

// LBA format n is read from the four bytes at 128 + 4 * n, so format 15 starts at 188. Progress
// byte 0x99 splits into bit 7 = 1 and 0x19 = 25 percent, and format byte 0x1B into bit 4 = 1 and
// 11. The planted values are written low byte first while the NGUID is read high byte first:
// 0x441B00 is stored as 00 1B 44 and reads as 0x001B44 = 6980, and a 1 in byte 115 is worth 2^32
// in the five-byte extension.
const LineCase NamespaceCases[] = {
    {"zero data on 1.2", true, {},
     {"0-7~Namespace Size~0x00000000", "8-15~Namespace Capacity~0x00000000", "16-23~Namespace Utilization~0x00000000",
      "~    Bit 3: Protection Information Transfer~0 (Transferred as the last eight bytes of metadata.)",
      "~    Bit 2-0: Protection Type Information~0 (Protection Information is not enabled)",
      "~    Bit 0: Namespace Sharing Support~0 Private namespace only accessible through the current controller",
      "128-131~ LBA Format 0 Support~0x0", "~    Bit 25-24: Relative Performance~0x0 (Best performance)"}},
    {"size zero-filled to eight digits", false, {{0, 0x1000, 8}}, {"0-7~Namespace Size~0x00001000"}},
    {"size never cut", false, {{0, 0x123456789ABCDull, 8}}, {"0-7~Namespace Size~0x123456789ABCD"}},
    {"LBA format 0", false, {{128, 0x00090000, 4}},
     {"128-131~ LBA Format 0 Support~0x90000", "~    Bit 31-26: Reserved~0x0",
      "~    Bit 25-24: Relative Performance~0x0 (Best performance)", "~    Bit 23-16: LBA Data Size~0x9",
      "~    Bit 15-0: Metadata Size~0x0"}},
    {"LBA format 15 and relative performance", false, {{188, 0x030C0008, 4}},
     {"188-191~ LBA Format 15 Support~0x30C0008", "~    Bit 25-24: Relative Performance~0x3 (Degraded performance)",
      "~    Bit 23-16: LBA Data Size~0xC", "~    Bit 15-0: Metadata Size~0x8"}},
    {"features and format bits in decimal", false, {{24, 0xFF, 1}, {26, 0x1B, 1}},
     {"24~Namespace Features~0xFF", "~    Bit 7-1: Reserved~127", "~    Bit 0: Thin Provisioning Support~1",
      "26~Formatted LBA Size~1B", "~    Bit 4: Metadata transfer bit~1", "~    Bit 0-3: LBA Format Support~11"}},
    {"format progress", true, {{32, 0x99, 1}},
     {"~    Bit 7: Format Progress Indicator Support~1", "~    Bit 6-0: Format Namespace Progress Remaining~25%"}},
    {"reservation capabilities", true, {{31, 0x02, 1}},
     {"~    Bit 1: Write Exclusive Reservation Support~1", "~    Bit 3: Write Exclusive - Registrants Only~0"}},
    {"protection settings 09h", false, {{29, 0x09, 1}},
     {"~    Bit 3: Protection Information Transfer~1 (Transferred as the first eight bytes of metadata.)",
      "~    Bit 2-0: Protection Type Information~1 (Protection Information is enabled, Type 1)"}},
    {"protection settings 07h", false, {{29, 0x07, 1}},
     {"~    Bit 3: Protection Information Transfer~0 (Transferred as the last eight bytes of metadata.)",
      "~    Bit 2-0: Protection Type Information~7 (Reserved)"}},
    {"shared namespace", true, {{30, 0x01, 1}},
     {"~    Bit 0: Namespace Sharing Support~1 Shared namespace may be accessed through multiple controllers"}},
    {"atomic units", true, {{34, 0x00FF, 2}, {44, 0x1000, 2}},
     {"34-35~Namespace Atomic Write Unit Normal~FF", "44-45~Namespace Atomic Boundary Size Power Fail~1000"}},
    // The NGUID and EUI-64 are big-endian: byte 112 is the company ID's most significant byte.
    {"NGUID sub-fields read big-endian", true,
     {{104, 0x0807060504030201ull, 8}, {112, 0x441B00, 3}, {115, 0x0000000001, 5}},
     {"104-119~Namespace Globally Unique Identifier~0102030405060708001B440100000000",
      "~    Byte 104-111: Vendor Specific Extension Identifier~72623859790382856",
      "~    Byte 112-114: Company ID Value~6980", "~    Byte 115-119: Extension Identifier~4294967296"}},
    {"company ID with only its middle byte set", true, {{113, 0x01, 1}}, {"~    Byte 112-114: Company ID Value~256"}},
    {"EUI-64 in address order", true, {{120, 0x123A4B0000C20100ull, 8}},
     {"120-127~IEEE Extended Unique Identifier~0001C200004B3A12"}},
};

INSTANTIATE_TEST_SUITE_P(Fields, NamespaceLineTest, ::testing::ValuesIn(NamespaceCases),
                         [](const auto& info) { return Printable(info.param.name); });

// Row lookups cannot see where line ends fall, so this test searches the raw text across rows.
TEST(NvmeNamespaceFormat, LineEndsOnOlderAndNewerDrives)
{
    const std::string older = NamespaceText(Page({}), false);
    EXPECT_NE(older.find("Protection Type Information~0 (Protection Information is not enabled)\n128-131~ LBA Format 0"),
              std::string::npos);
    // An older drive has no rows from byte 30 up to the LBA formats and no empty line at all.
    EXPECT_EQ(older.find("30~Namespace"), std::string::npos);
    EXPECT_EQ(older.find("\n\n"), std::string::npos);

    const std::string newer = NamespaceText(Page({}), true);
    EXPECT_NE(newer.find("Protection Type Information~0 (Protection Information is not enabled)\n30~Namespace"),
              std::string::npos);
    // On a newer drive one empty line sets the LBA formats apart from the EUI-64 row.
    EXPECT_NE(newer.find("120-127~IEEE Extended Unique Identifier~0000000000000000\n\n128-131~ LBA Format 0"),
              std::string::npos);
    for (const std::string& text : {older, newer})
    {
        // All sixteen formats, whatever byte 25 says, and no line end after the last.
        EXPECT_NE(text.find("188-191~ LBA Format 15 Support~0x0\n"), std::string::npos);
        EXPECT_TRUE(text.ends_with("\n~    Bit 15-0: Metadata Size~0x0"));
        EXPECT_EQ(Lines(text).back(), "~    Bit 15-0: Metadata Size~0x0");
    }
    // The 31 extra entries are thirty rows and the empty line before the LBA formats, as Lines
    // counts empty lines too. Adding a row for newer drives changes this number.
    EXPECT_EQ(Lines(newer).size(), Lines(older).size() + 31);
}

// The largest values show that nothing is cut or read as signed: the eight-byte identifier prints
// as 2^64 - 1, and the seven-bit progress shows 127% without being capped at 100.
TEST(NvmeNamespaceFormat, AllOnesData)
{
    const std::string text = NamespaceText(std::vector<uint8_t>(ParseIdentify::DataSize, 0xFF), true);
    EXPECT_TRUE(HasLine(text, "0-7~Namespace Size~0xFFFFFFFFFFFFFFFF"));
    EXPECT_TRUE(HasLine(text, "~    Bit 2-0: Protection Type Information~7 (Reserved)"));
    EXPECT_TRUE(HasLine(text, "~    Bit 6-0: Format Namespace Progress Remaining~127%"));
    EXPECT_TRUE(HasLine(text, "~    Byte 104-111: Vendor Specific Extension Identifier~18446744073709551615"));
    EXPECT_TRUE(HasLine(text, "120-127~IEEE Extended Unique Identifier~FFFFFFFFFFFFFFFF"));
    EXPECT_TRUE(text.ends_with("~    Bit 15-0: Metadata Size~0xFFFF"));
}

// ---- Lists ----

std::string NamespaceListText(const std::vector<uint32_t>& ids)
{
    TestDrive drive;
    ParseIdentify_NVMe_NamespaceList formatter(&drive, 2);
    // The temporary page lives until the end of the whole expression, so the pointer stays valid
    // while FormatText runs.
    return formatter.FormatText(std::vector<uint8_t>(QuillonTest::IdentifyPages::NvmeActiveNamespaces(ids)).data());
}

// A zero ends the list: for {1, 2, 0, 5} the 5 is not shown, and an empty list leaves just the
// heading.
TEST(NvmeListFormat, NamespaceListStopsAtTheFirstZero)
{
    const std::string heading = "Namespace ID\n--------------------------------------\n";
    EXPECT_EQ(NamespaceListText({}), heading);
    EXPECT_EQ(NamespaceListText({1, 2, 0, 5}), heading + "1\n2\n");
    // Guards against signed output, which would show this ID as -2.
    EXPECT_EQ(NamespaceListText({0xFFFFFFFEu}), heading + "4294967294\n");

    // 1024 IDs of four bytes fill the whole 4096-byte page, so there is no zero to stop at and the
    // formatter has to stop at the end of the page.
    std::vector<uint32_t> full(1024);
    for (uint32_t i = 0; i < full.size(); ++i)
        full[i] = i + 1;
    const std::vector<std::string> lines = Lines(NamespaceListText(full));
    // Two heading lines, 1024 IDs and one empty entry, because here the text does end with a line
    // end.
    ASSERT_EQ(lines.size(), 2u + 1024u + 1u);
    EXPECT_EQ(lines[2 + 1023], "1024");
    EXPECT_EQ(lines.back(), "");
}

// The first two bytes hold the count and two-byte identifiers follow from byte 2 on.
TEST(NvmeListFormat, ControllerListShowsItsCountAndIdentifiers)
{
    TestDrive drive;
    ParseIdentify_NVMe_ControllerList formatter(&drive, 0x13);
    const std::string heading = "Controller ID(s)\n--------------------------------------\n";
    EXPECT_EQ(formatter.FormatText(Page({}).data()), "Number of Identifiers: ~ 0\n\n" + heading);
    // Identifiers are shown in stored order and not sorted: 1, 10, 3.
    EXPECT_EQ(formatter.FormatText(Page({{0, 3, 2}, {2, 1, 2}, {4, 10, 2}, {6, 3, 2}}).data()),
              "Number of Identifiers: ~ 3\n\n" + heading + "1\n10\n3\n");

    // A count past what the structure holds: the count as given, only the identifiers present.
    const std::vector<std::string> lines = Lines(formatter.FormatText(Page({{0, 0xFFFF, 2}}).data()));
    EXPECT_EQ(lines[0], "Number of Identifiers: ~ 65535");
    // Room after the count is (4096 - 2) / 2 = 2047 identifiers. The four lines before them are
    // the count, an empty line and the two heading lines. All identifiers here are zero and still
    // listed: this list ends by its count, not at a zero as the namespace list does.
    EXPECT_EQ(lines.size(), 4u + 2047u + 1u);
}

TEST(NvmeListFormat, ListsNeedNvme12AndLogTwice)
{
    // Keeps each record as "file: message", so the test can tell which class wrote it.
    struct CapturingLogger : Logger
    {
        void Write(const LogRecord& record) override { records.push_back(record.fileName + ": " + record.message); }
        std::vector<std::string> records;
    } logger;
    // The logger is a local object behind a global pointer, so the pointer has to be reset before
    // this test returns.
    Logger::SetInstance(&logger);
    Logger::SetLevel(LogDebug);
    TestDrive drive;
    {
        ParseIdentify_NVMe_ControllerList list(&drive, 0x12);
        EXPECT_EQ(list.GetStatus(), 1);
        EXPECT_EQ(list.GetNsid(), 1);
        ParseIdentify_NVMe_NamespaceList namespaces(&drive, 0x10);
        EXPECT_EQ(namespaces.GetStatus(), 1);
        // The NVMe namespace lists return IDs above the one given, so starting from 0 leaves none
        // out.
        EXPECT_EQ(namespaces.GetNsid(), 0);
        EXPECT_EQ(namespaces.GetCns(), 0x10);
    }
    // Each construction logs twice, since the base class constructor runs to its end before that
    // of the derived class. Both messages carry the same status.
    const std::vector<std::string> expected = {
        "ParseIdentify_NVMe: Initialized with status: 1.",
        "ParseIdentify_NVMe_ControllerList: Initialized with status: 1.",
        "ParseIdentify_NVMe: Initialized with status: 1.",
        "ParseIdentify_NVMe_NamespaceList: Initialized with status: 1.",
    };
    std::vector<std::string> initialized;
    // Other records may come in between, so only the initialization messages are compared, in the
    // order they were written.
    for (const std::string& record : logger.records)
    {
        if (record.find("Initialized") != std::string::npos)
            initialized.push_back(record);
    }
    EXPECT_EQ(initialized, expected);
    Logger::SetInstance(nullptr);

    SetAttribute(drive, DevAttr::NVME_1_2_Supported, false);
    EXPECT_EQ(ParseIdentify_NVMe_ControllerList(&drive, 0x13).GetStatus(), 118);
    // A missing attribute has to count the same as false.
    drive.GetAttributes()->Remove(DevAttr::NVME_1_2_Supported);
    EXPECT_EQ(ParseIdentify_NVMe_NamespaceList(&drive, 0x02).GetStatus(), 118);
    TestDrive ata(Protocol::Ata);
    // Support for 1.2 alone is not enough: an ATA drive is still turned down.
    SetAttribute(ata, DevAttr::NVME_1_2_Supported, true);
    EXPECT_EQ(ParseIdentify_NVMe_NamespaceList(&ata, 0x02).GetStatus(), 118);
}

// ---- Rows from identify text ----

TEST(IdentifyRowText, RowsKeepTheDrivesTextsWhole)
{
    // Only the first two "~" of a line separate cells, and the rest belongs to the value:
    // "4-23~Serial Number~AB~12,3" gives "AB~12,3" as its third cell. Bit rows start with "~", so
    // their first cell is empty and the indent stays in the second. A line without "~" goes into
    // the first cell, and an empty line still makes a row.
    TextTable table;
    ParseIdentify::AddRowText(table, "0~General Configuration~0040\n"
                                     "~    Bit 0: Is FW Slot Read Only~0x1\n"
                                     "Controller ID(s)\n"
                                     "\n"
                                     "Number of Identifiers: ~ 2\n"
                                     "4-23~Serial Number~AB~12,3\n"
                                     "96-255~Reserved~");
    const std::vector<RowView> expected = {
        {false, {"0", "General Configuration", "0040"}},
        {false, {"", "    Bit 0: Is FW Slot Read Only", "0x1"}},
        {false, {"Controller ID(s)", "", ""}},
        {false, {"", "", ""}},
        {false, {"Number of Identifiers: ", " 2", ""}},
        {false, {"4-23", "Serial Number", "AB~12,3"}},
        {false, {"96-255", "Reserved", ""}},
    };
    table.Normalize();
    EXPECT_EQ(Rows(table), expected);
    // The comma within the value forces quotes in the CSV; without them the row would gain a
    // column.
    EXPECT_NE(table.ToCsv(false).find("\n4-23,Serial Number,\"AB~12,3\"\n"), std::string::npos);
}

} // namespace
