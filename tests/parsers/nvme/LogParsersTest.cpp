/*
 * Exercises the NVMe log page parsers against a simulated drive: a test builds a page byte by
 * byte, hands it to the simulator, runs a parser and compares the resulting table rows, or the
 * commands sent, with literal expectations. The page has to be in place before Execute, which
 * sends the request and fills the table. Parse wraps that path for most content tests, while tests
 * of failures, request fields and logging drive the parser by hand. Cases in a loop get a fresh
 * drive, so pages, attributes and recorded commands don't leak between them. The closing tests
 * expose the shared field readers and check fields cut by the end of a page.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NvmeParserTestSupport.h"
#include "core/Logger.h"
#include "parsers/nvme/ChangedNamespaceListParser.h"
#include "parsers/nvme/CommandsEffectsParser.h"
#include "parsers/nvme/EMStatisticsParser.h"
#include "parsers/nvme/ErrorInfoParser.h"
#include "parsers/nvme/FirmwareSlotInfoParser.h"
#include "parsers/nvme/LatencyStatisticsParser_Read.h"
#include "parsers/nvme/LatencyStatisticsParser_Write.h"
#include "parsers/nvme/SMARTAttributesParser.h"
#include "parsers/nvme/SMARTHealthLogParser.h"
#include "parsers/nvme/TempStatisticsParser.h"
#include "support/SimPages.h"

using namespace NvmeParserTest;
using DeviceManagement::Device;
using QuillonTest::SimPages::PutLe;
using QuillonTest::SimPages::PutText;

namespace
{

// The default of 512 bytes is 128 dwords, the page size of most parsers here. Starting from zeros
// means a test writes only the fields it cares about, and an unwritten field reads as 0.
std::vector<uint8_t> Page(size_t bytes = 512)
{
    return std::vector<uint8_t>(bytes, 0);
}

// Reads `page` as log `logId` through the parser and returns its table rows.
template <class Parser>
std::vector<RowView> Parse(ParentedDrive& target, uint8_t logId, const std::vector<uint8_t>& page)
{
    // The simulator must hold the page before Execute asks for it; the failure tests below show
    // that a page it doesn't hold ends in status 325.
    target.drive.sim->SetLogPage(logId, page);
    Parser parser(&target.drive);
    // Status 1 is the state after construction and 0 the state after a successful run, so these
    // checks pin both transitions. They are EXPECT and not ASSERT because ASSERT returns without a
    // value, which won't compile in a function that returns rows.
    EXPECT_EQ(parser.GetStatus(), 1);
    EXPECT_TRUE(parser.Execute());
    EXPECT_EQ(parser.GetStatus(), 0);
    return Rows(*parser.GetTable());
}

// Drops headers and section rows by their kind, so a test can count the data rows alone. The order
// of the kept rows is unchanged.
std::vector<RowView> DataRows(const std::vector<RowView>& rows)
{
    std::vector<RowView> data;
    for (const RowView& row : rows)
    {
        if (row.kind == 'd')
            data.push_back(row);
    }
    return data;
}

// ---- SMART / Health Information ----

TEST(SMARTHealthLog, AnAllZeroPageGivesTwentyRows)
{
    // The header plus twenty data rows: the warning byte, its five bit rows, four small fields and
    // ten counters. Without the attribute set in LaterDrivesShowTemperatureTimesAndSensors, no
    // sensor rows may follow.
    ParentedDrive target;
    const std::vector<RowView> expected = {
        H({"Field", "Value"}),
        D({"Critical Warnings", "0x00"}),
        D({"Available Spare Space has fallen below the threshold", "0"}),
        D({"Temperature has exceeded a critical threshold", "0"}),
        D({"Device reliability has degraded", "0"}),
        D({"Media is in a read-only mode", "0"}),
        D({"Volatile memory backup device has failed", "0"}),
        D({"Temperature (Kelvin)", "0"}),
        D({"Available Spare Normalized percentage of the remaining spare capacity available", "0"}),
        D({"Available Spare Threshold Percentage", "0"}),
        D({"Percentage Used", "0"}),
        D({"Data Units Read", "0x00"}),
        D({"Data Units Written", "0x00"}),
        D({"Host Read Commands", "0x00"}),
        D({"Host Write Commands", "0x00"}),
        D({"Controller Busy Time", "0x00"}),
        D({"Power Cycles", "0x00"}),
        D({"Power On Hours", "0x00"}),
        D({"Unsafe Shutdowns", "0x00"}),
        D({"Media Errors", "0x00"}),
        D({"Number of Error Info Log Entries", "0x00"}),
    };
    EXPECT_EQ(Parse<SMARTHealthLogParser>(target, 2, Page()), expected);
}

// A table of single-field changes, each compared at one fixed row. The counters show the number
// format: the upper half in hex comes first, then the lower half, which is padded to 16 digits
// only when the upper half is non-zero. So 0x1A2B with an upper half of 0 becomes "0x0" followed
// by "1A2B", and a zero counter becomes "0x00".
TEST(SMARTHealthLog, FieldsAndCounters)
{
    struct Case
    {
        std::string name;
        std::function<void(std::vector<uint8_t>&)> fill;
        size_t row; // index among all rows, header at 0
        RowView expected;
    };
    std::vector<Case> cases = {
        {"all five warning bits", [](auto& p) { p[0] = 0x1F; }, 1, D({"Critical Warnings", "0x1F"})},
        {"warning bit 4", [](auto& p) { p[0] = 0x1F; }, 6, D({"Volatile memory backup device has failed", "1"})},
        {"bits 5 to 7 show only in the hex value", [](auto& p) { p[0] = 0xE0; }, 1, D({"Critical Warnings", "0xE0"})},
        {"bits 5 to 7 set no bit row", [](auto& p) { p[0] = 0xE0; }, 2,
         D({"Available Spare Space has fallen below the threshold", "0"})},
        {"temperature in Kelvin", [](auto& p) { PutLe(p, 1, 0x0143, 2); }, 7, D({"Temperature (Kelvin)", "323"})},
        {"spare", [](auto& p) { p[3] = 97; }, 8,
         D({"Available Spare Normalized percentage of the remaining spare capacity available", "97"})},
        {"spare threshold", [](auto& p) { p[4] = 10; }, 9, D({"Available Spare Threshold Percentage", "10"})},
        {"percentage used", [](auto& p) { p[5] = 255; }, 10, D({"Percentage Used", "255"})},
        {"small counter", [](auto& p) { PutLe(p, 32, 0x1A2B, 8); }, 11, D({"Data Units Read", "0x01A2B"})},
        {"counter with an upper half",
         [](auto& p)
         {
             // The lower 8 bytes hold 5 and the upper 8 hold 1, which gives "1" followed by
             // "0000000000000005". Without the padding the same counter would read 0x15.
             PutLe(p, 48, 5, 8);
             PutLe(p, 56, 1, 8);
         },
         12, D({"Data Units Written", "0x10000000000000005"})},
        {"last counter", [](auto& p) { PutLe(p, 176, 0xFFFFFFFFFFFFFFFFull, 8); }, 20,
         D({"Number of Error Info Log Entries", "0x0FFFFFFFFFFFFFFFF"})},
    };
    // Every counter its own halves, so that a counter read from a neighbour's place shows.
    const auto distinct = [](std::vector<uint8_t>& p)
    {
        for (uint32_t k = 0; k < 10; ++k)
        {
            // Counter k takes 16 bytes from 32 + 16 * k, lower half first. For k = 9 that is A9h
            // at byte 176 and B9h at byte 184, shown as B9 followed by A9 padded to 16 digits.
            PutLe(p, 32 + 16 * k, 0xA0 + k, 8);
            PutLe(p, 40 + 16 * k, 0xB0 + k, 8);
        }
    };
    // Listed in page order, because the index serves both as the counter's place in the page and
    // as its place in the table.
    const char* const counters[][2] = {
        {"Data Units Read", "0xB000000000000000A0"},
        {"Data Units Written", "0xB100000000000000A1"},
        {"Host Read Commands", "0xB200000000000000A2"},
        {"Host Write Commands", "0xB300000000000000A3"},
        {"Controller Busy Time", "0xB400000000000000A4"},
        {"Power Cycles", "0xB500000000000000A5"},
        {"Power On Hours", "0xB600000000000000A6"},
        {"Unsafe Shutdowns", "0xB700000000000000A7"},
        {"Media Errors", "0xB800000000000000A8"},
        {"Number of Error Info Log Entries", "0xB900000000000000A9"},
    };
    // The first counter is row 11: the header is row 0 and the ten rows of the warning byte and
    // small fields come before it. Counter 9 therefore lands on row 20, the last one.
    for (size_t k = 0; k < std::size(counters); ++k)
        cases.push_back({std::string("distinct counters: ") + counters[k][0], distinct, 11 + k,
                         D({counters[k][0], counters[k][1]})});
    for (const Case& c : cases)
    {
        ParentedDrive target;
        std::vector<uint8_t> page = Page();
        c.fill(page);
        const auto rows = Parse<SMARTHealthLogParser>(target, 2, page);
        // Stops the test before the index below runs past a table that came out too short.
        ASSERT_GT(rows.size(), c.row) << c.name;
        EXPECT_EQ(rows[c.row], c.expected) << c.name;
    }
}

TEST(SMARTHealthLog, LaterDrivesShowTemperatureTimesAndSensors)
{
    ParentedDrive target;
    // This attribute alone turns on the ten extra rows: two times and eight sensors, for 20 + 10 =
    // 30 data rows. They start at row 21, right after the last counter.
    target.drive.Set(DevAttr::NVME_1_2_Supported, true);
    std::vector<uint8_t> page = Page();
    // Both times need more than 16 bits, so a two-byte read would show: 70000 would come out as
    // 4464, and 12345h, which is 74565, as 9029.
    PutLe(page, 192, 70000, 4);
    PutLe(page, 196, 0x12345, 4);
    // Sensor n sits at 200 + 2 * (n - 1), so sensor 1 is here, sensor 2 at 202 and sensor 8 at
    // 214.
    PutLe(page, 200, 310, 2);
    // Sensors 2 to 7 each their own value, so that one read from a neighbour's place shows.
    for (uint32_t sensor = 2; sensor <= 7; ++sensor)
        PutLe(page, 200 + 2 * (sensor - 1), 300 + sensor, 2);
    // The largest two-byte value checks that the sensor is shown unsigned, as 65535 and not as -1.
    PutLe(page, 214, 65535, 2);
    const auto rows = Parse<SMARTHealthLogParser>(target, 2, page);
    ASSERT_EQ(DataRows(rows).size(), 30u);
    EXPECT_EQ(rows[21], D({"Warning Temperature Time", "70000"}));
    EXPECT_EQ(rows[22], D({"Critical Temperature Time", "74565"}));
    EXPECT_EQ(rows[23], D({"Temperature Sensor 1", "310"}));
    EXPECT_EQ(rows[24], D({"Temperature Sensor 2", "302"}));
    EXPECT_EQ(rows[25], D({"Temperature Sensor 3", "303"}));
    EXPECT_EQ(rows[26], D({"Temperature Sensor 4", "304"}));
    EXPECT_EQ(rows[27], D({"Temperature Sensor 5", "305"}));
    EXPECT_EQ(rows[28], D({"Temperature Sensor 6", "306"}));
    EXPECT_EQ(rows[29], D({"Temperature Sensor 7", "307"}));
    EXPECT_EQ(rows[30], D({"Temperature Sensor 8", "65535"}));
}

TEST(SMARTHealthLog, ReadsTheControllerPage)
{
    ParentedDrive target;
    // A namespace of its own is given to the drive so that the check below means something: the
    // health page is asked for with FFFFFFFFh even though the drive has namespace 3.
    target.drive.Set(DevAttr::NamespaceId, uint32_t{3});
    Parse<SMARTHealthLogParser>(target, 2, Page());
    const auto sent = GetLogPagesSent(*target.drive.sim);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Nvme().nsid, 0xFFFFFFFFu);
    // The low bits carry the log ID and the upper half the dword count less one. For 128 dwords
    // that is 127, and the data length is 128 * 4 = 512 bytes.
    EXPECT_EQ(sent[0].Nvme().cdw10, (127u << 16) | 2u);
    EXPECT_EQ(sent[0].dataLength, 512u);
}

// Each formatter asks for its own page, of its own size, and names it with that page's ID.
TEST(LogPages, EachFormatterReadsAndNamesItsOwnPage)
{
    // The size is kept in dwords because the command counts in them. The simulated page is made
    // exactly that long, and one row expects an empty title: the endurance manager has none.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<NVMeLogParser>(Device*)> make;
        uint32_t logId;
        uint32_t dwords;
        const char* title;
    };
    const Case cases[] = {
        // One 64-byte entry: the drive gives no entry count.
        {"error information", [](Device* d) { return std::make_unique<ErrorInfoParser>(d); }, 1, 16,
         "Error Information (Log ID = 1)"},
        {"smart health", [](Device* d) { return std::make_unique<SMARTHealthLogParser>(d); }, 2, 128,
         "SMART / Health Information (Log ID = 2)"},
        {"firmware slots", [](Device* d) { return std::make_unique<FirmwareSlotInfoParser>(d); }, 3, 128,
         "Firmware Slot Information (Log ID = 3)"},
        {"changed namespaces", [](Device* d) { return std::make_unique<ChangedNamespaceListParser>(d); }, 4, 1024,
         "Changed Namespace List (Log ID = 4)"},
        {"commands effects", [](Device* d) { return std::make_unique<CommandsEffectsParser>(d); }, 5, 1024,
         "Commands Effects Log (Log ID = 5)"},
        {"read latency", [](Device* d) { return std::make_unique<LatencyStatisticsParser_Read>(d); }, 193, 128,
         "Read Commands Latency Statistics (Log ID = 193)"},
        {"write latency", [](Device* d) { return std::make_unique<LatencyStatisticsParser_Write>(d); }, 194, 128,
         "Write Commands Latency Statistics (Log ID = 194)"},
        {"endurance manager", [](Device* d) { return std::make_unique<EMStatisticsParser>(d); }, 196, 128, ""},
        {"temperature statistics", [](Device* d) { return std::make_unique<TempStatisticsParser>(d); }, 197, 128,
         "Temperature Statistics (Log ID = 197)"},
        {"smart attributes", [](Device* d) { return std::make_unique<SMARTAttributesParser>(d); }, 202, 128,
         "SMART Attributes (Log ID = 202)"},
    };
    for (const Case& c : cases)
    {
        ParentedDrive target;
        target.drive.sim->SetLogPage(static_cast<uint8_t>(c.logId), Page(c.dwords * 4));
        const std::unique_ptr<NVMeLogParser> parser = c.make(&target.drive);
        // The ID and title are checked before Execute, so they have to be known from construction
        // and may not depend on the page that was read.
        EXPECT_EQ(parser->GetLogId(), static_cast<int32_t>(c.logId)) << c.name;
        EXPECT_EQ(parser->GetDisplayName(), c.title) << c.name;
        ASSERT_TRUE(parser->Execute()) << c.name;
        const auto sent = GetLogPagesSent(*target.drive.sim);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        // The count goes out less one: the changed namespace list asks for 1024 dwords, so its
        // upper half is 1023 and its low part is 4.
        EXPECT_EQ(sent[0].Nvme().cdw10, ((c.dwords - 1) << 16) | c.logId) << c.name;
    }
}

// ---- SMART attributes ----

std::vector<std::string> asked;
// Stands in for the table of attribute names. It notes each ID it is asked for, so a test can
// check both the spelling of the key and that entries not shown are not looked up. Only "05" has a
// name.
std::string RecordingLookup(AttributeCollection*, const std::string& id)
{
    asked.push_back(id);
    return id == "05" ? "Reallocated Sectors" : "Unknown";
}

// The description lookup is static state of SMARTAttributesParser, shared by all its users in the
// process. The fixture saves it, puts RecordingLookup in its place and restores it afterwards, so
// that other tests see the lookup they started with.
class SMARTAttributesLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list of IDs outlives a single test, so it is emptied first; otherwise the keys of an
        // earlier test would show up in the comparison.
        asked.clear();
        previous = SMARTAttributesParser::GetDescriptionLookup();
        SMARTAttributesParser::SetDescriptionLookup(&RecordingLookup);
    }
    // gtest calls this also after a failed ASSERT in the test body, so the saved lookup comes back
    // on that path too.
    void TearDown() override { SMARTAttributesParser::SetDescriptionLookup(previous); }

    // Entries are 12 bytes long: a two-byte ID at 0, the normalized value at 3 and a six-byte raw
    // value at 5. Entry 1 thus has its ID at byte 12, its normalized value at 15 and its raw value
    // at 17 to 22. The bytes in between stay as they were.
    static void PutEntry(std::vector<uint8_t>& page, size_t index, uint16_t id, uint8_t normalized, uint64_t raw)
    {
        PutLe(page, index * 12, id, 2);
        page[index * 12 + 3] = normalized;
        PutLe(page, index * 12 + 5, raw, 6);
    }

    SMARTAttributesParser::DescriptionLookup previous = nullptr;
    ParentedDrive target;
};

// Entry 2 is left zero and entry 3 is filled, which shows that an ID of 0 ends the list and isn't
// just skipped.
TEST_F(SMARTAttributesLog, EntriesUpToTheFirstZeroId)
{
    std::vector<uint8_t> page = Page();
    PutEntry(page, 0, 0xAB, 100, 5);
    // All six raw bytes are set, so a raw value read as four bytes would show as 0xFFFFFFFF.
    PutEntry(page, 1, 0x05, 99, 0xFFFFFFFFFFFFull);
    PutEntry(page, 3, 0x0C, 1, 1); // behind the zero entry
    const std::vector<RowView> expected = {
        H({"ID", "Description", "Normalized", "Raw"}),
        D({"AB", "Unknown", "100", "0x5"}),
        D({"5", "Reallocated Sectors", "99", "0xFFFFFFFFFFFF"}),
    };
    // Parse has to run before the list of asked IDs is compared, since the lookup is called while
    // the rows are built. Only two keys are expected: nothing behind the zero entry is looked up.
    EXPECT_EQ(Parse<SMARTAttributesParser>(target, 202, page), expected);
    // The name table is keyed by two digits, the row shows the ID without them.
    EXPECT_EQ(asked, (std::vector<std::string>{"AB", "05"}));
}

TEST_F(SMARTAttributesLog, AFirstZeroIdGivesOnlyTheHeader)
{
    // The column header is written before any entry is looked at, so an empty list still gives one
    // row.
    EXPECT_EQ(Parse<SMARTAttributesParser>(target, 202, Page()),
              (std::vector<RowView>{H({"ID", "Description", "Normalized", "Raw"})}));
}

TEST_F(SMARTAttributesLog, AFullPageStopsAtTheLastWholeEntry)
{
    // Filled with FFh, the page has no zero ID to stop at, so only its length ends the loop. 512 /
    // 12 gives 42 whole entries and 8 bytes over; those 8 begin with a non-zero ID but must not
    // become a row.
    std::vector<uint8_t> page(512, 0xFF);
    const auto rows = Parse<SMARTAttributesParser>(target, 202, page);
    EXPECT_EQ(DataRows(rows).size(), 42u);
    EXPECT_EQ(rows.back(), D({"FFFF", "Unknown", "255", "0xFFFFFFFFFFFF"}));
}

TEST_F(SMARTAttributesLog, WithoutATableOfNamesEveryAttributeIsUnknown)
{
    // Null is an accepted value for the lookup: the parser then falls back to "Unknown" itself.
    // TearDown puts the saved lookup back.
    SMARTAttributesParser::SetDescriptionLookup(nullptr);
    std::vector<uint8_t> page = Page();
    PutEntry(page, 0, 0x05, 100, 0);
    // Row 0 is the header, so the single entry is row 1.
    EXPECT_EQ(Parse<SMARTAttributesParser>(target, 202, page)[1], D({"5", "Unknown", "100", "0x0"}));
}

// ---- Temperature statistics ----

TEST(TempStatisticsLog, RowsAndTheSignedOffset)
{
    // The same bit pattern is written at bytes 16 and 104 and shown in two ways. The flag at 16 is
    // unsigned, 2^64 - 5 = 18446744073709551611, while the offset at 104 is signed and shows -5. A
    // change that treats all fields alike breaks one of the two rows.
    ParentedDrive target;
    std::vector<uint8_t> page = Page();
    const uint64_t minusFive = 0xFFFFFFFFFFFFFFFBull;
    PutLe(page, 0, 40, 8);
    PutLe(page, 8, 1, 8);
    PutLe(page, 16, minusFive, 8);
    PutLe(page, 24, 71, 8);
    PutLe(page, 32, 18, 8);
    // Byte 40 gets a value that stands out, so that a row wrongly taken from there would be
    // noticed. The next field shown is at byte 80.
    PutLe(page, 40, 999, 8); // not shown
    PutLe(page, 80, 70, 8);
    PutLe(page, 96, 3, 8);
    PutLe(page, 104, minusFive, 8);
    const std::vector<RowView> expected = {
        H({"Field", "Value"}),
        D({"Current Temperature", "40"}),
        D({"Overtemp shutdown Flag for Last Drive Overheat", "1"}),
        D({"Overtemp shutdown Flag for Life Drive Overheat", "18446744073709551611"}),
        D({"Highest Temperature", "71"}),
        D({"Lowest Temperature", "18"}),
        D({"Maximum operating temperature", "70"}),
        D({"Minimum operating temperature", "3"}),
        D({"Estimated offset in Celsius", "-5"}),
    };
    EXPECT_EQ(Parse<TempStatisticsParser>(target, 197, page), expected);
}

// ---- Error Information ----

TEST(ErrorInfoLog, ReadsEveryEntryTheControllerKeeps)
{
    // The attribute counts entries from zero, and an entry is 64 bytes or 16 dwords. So 63 means
    // 64 entries and 64 * 16 = 1024 dwords. Values over 255 count as 255, which gives at most 256
    // * 16 = 4096 dwords, and a drive without the attribute gets a single entry.
    struct Case
    {
        std::string name;
        std::function<void(NvmeTestDrive&)> prepare;
        uint16_t dwords;
    };
    const std::vector<Case> cases = {
        {"ELPE 63 is 64 entries", [](auto& d) { d.Set(DevAttr::NumErrorLogPageEntries, uint16_t{63}); }, 1024},
        {"ELPE 0 is one entry", [](auto& d) { d.Set(DevAttr::NumErrorLogPageEntries, uint16_t{0}); }, 16},
        {"ELPE 255 is 256 entries", [](auto& d) { d.Set(DevAttr::NumErrorLogPageEntries, uint16_t{255}); }, 4096},
        {"a value past the byte is capped", [](auto& d) { d.Set(DevAttr::NumErrorLogPageEntries, uint16_t{4000}); },
         4096},
        {"without ELPE one entry", [](auto& d) { d.Remove(DevAttr::NumErrorLogPageEntries); }, 16},
    };
    for (const Case& c : cases)
    {
        ParentedDrive target;
        // The attribute has to be set before the parser is built, since the page size is checked
        // right after construction.
        c.prepare(target.drive);
        ErrorInfoParser parser(&target.drive);
        EXPECT_EQ(parser.GetNumDwords(), c.dwords) << c.name;
        // The page is made as long as the request, which for 256 entries is 4096 * 4 = 16384
        // bytes.
        target.drive.sim->SetLogPage(1, Page(c.dwords * 4u));
        ASSERT_TRUE(parser.Execute()) << c.name;
        ASSERT_EQ(GetLogPagesSent(*target.drive.sim).size(), 1u);
        EXPECT_EQ(GetLogPagesSent(*target.drive.sim)[0].dataLength, c.dwords * 4u) << c.name;
    }
}

TEST(ErrorInfoLog, OnlyEntriesWithAnErrorCountAreShown)
{
    ParentedDrive target;
    // A value of 3 means four entries, hence the page of 4 * 64 bytes.
    target.drive.Set(DevAttr::NumErrorLogPageEntries, uint16_t{3});
    std::vector<uint8_t> page = Page(4 * 64);
    // Only the entry at index 2 has a non-zero error count. The other three give no rows at all,
    // and the shown number counts from one, so the section reads "3". Skipped entries do count
    // towards that number.
    const size_t third = 2 * 64;
    PutLe(page, third + 0, 7, 8);
    PutLe(page, third + 8, 2, 2);
    PutLe(page, third + 10, 0x1234, 2);
    PutLe(page, third + 12, 0x4004, 2);
    page[third + 14] = 40;
    // FDh is 11111101 in binary. The row shows its low three bits, 101, which is 5; the unmasked
    // byte would show 253.
    page[third + 15] = 0xFD;
    // An LBA past 32 bits and a namespace in every byte: a field cut short shows.
    PutLe(page, third + 16, 0x3C4D5E6F1A2Bull, 8);
    // Each byte differs, so the expected 16909060 also proves the byte order and the full
    // four-byte width.
    PutLe(page, third + 24, 0x01020304, 4);
    page[third + 28] = 0xC0;
    PutLe(page, third + 32, 5, 8);
    // The number formats differ by field: the LBA is hex without a prefix, the command specific
    // value is hex with "0x" and at least eight digits, and the rest is decimal. The blank before
    // "Value" in the header is part of the text, and an empty row closes the entry.
    const std::vector<RowView> expected = {
        H({"Field", " Value"}),
        S({"Error Info Log Entry", "3"}),
        D({"Error Count Identifier", "7"}),
        D({"Submission Queue ID", "2"}),
        D({"Command ID", "4660"}),
        D({"Status Field", "16388"}),
        D({"Parameter Error Location:", ""}),
        D({"- Byte in command that contained the error", "40"}),
        D({"- Bit in command that contained the error", "5"}),
        D({"LBA", "3C4D5E6F1A2B"}),
        D({"Namespace", "16909060"}),
        D({"Vendor Specific Log Page", "192"}),
        D({"Command Specific Information", "0x00000005"}),
        D({""}),
    };
    EXPECT_EQ(Parse<ErrorInfoParser>(target, 1, page), expected);
}

TEST(ErrorInfoLog, WideCommandSpecificInformationIsShownWhole)
{
    ParentedDrive target;
    target.drive.Set(DevAttr::NumErrorLogPageEntries, uint16_t{0});
    std::vector<uint8_t> page = Page(64);
    PutLe(page, 0, 1, 8);
    // This value needs nine hex digits, one more than the padded width of eight. The width is a
    // minimum, so all nine are shown.
    PutLe(page, 32, 0x123456789ull, 8);
    const auto rows = Parse<ErrorInfoParser>(target, 1, page);
    // Row 12 is the command specific row: the header, the section row and ten data rows come
    // before it. The check keeps the index inside the table.
    ASSERT_GE(rows.size(), 13u);
    EXPECT_EQ(rows[12], D({"Command Specific Information", "0x123456789"}));
}

TEST(ErrorInfoLog, NoErrorsGiveTheNotification)
{
    ParentedDrive target;
    target.drive.Set(DevAttr::NumErrorLogPageEntries, uint16_t{1});
    // The field header is written first, before it is known whether any entry counts, so it stays
    // above the notification.
    const std::vector<RowView> expected = {
        H({"Field", " Value"}),
        H({"Notification"}),
        D({"No error logs found on selected drive."}),
    };
    EXPECT_EQ(Parse<ErrorInfoParser>(target, 1, Page(128)), expected);
}

// ---- Changed Namespace List ----

TEST(ChangedNamespaceLog, Lists)
{
    // The first entry picks the form of the table. Zero gives the "empty" line and FFFFFFFFh the
    // overflow line, both without a header, and the entries behind FFFFFFFFh are ignored. Anything
    // else starts the list of IDs, which runs up to the next zero.
    struct Case
    {
        std::string name;
        std::vector<uint32_t> entries;
        std::vector<RowView> expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {D({"Changed Namespace List is empty."})}},
        {"overflow whatever follows",
         {0xFFFFFFFFu, 5, 6},
         {D({"More than 1024 namespaces have changed attributes since the last time the log page was read."})}},
        {"three IDs", {5, 9, 12}, {H({"Namespace ID"}), D({"5"}), D({"9"}), D({"12"})}},
        {"a zero ends the list", {5, 0, 12}, {H({"Namespace ID"}), D({"5"})}},
    };
    for (const Case& c : cases)
    {
        ParentedDrive target;
        std::vector<uint8_t> page = Page(4096);
        for (size_t i = 0; i < c.entries.size(); ++i)
            PutLe(page, i * 4, c.entries[i], 4);
        EXPECT_EQ(Parse<ChangedNamespaceListParser>(target, 4, page), c.expected) << c.name;
    }
}

TEST(ChangedNamespaceLog, AFullListHasOneRowPerEntry)
{
    ParentedDrive target;
    std::vector<uint8_t> page = Page(4096);
    // The 4096 bytes hold 1024 four-byte IDs with no zero among them, so the end of the page has
    // to end the list. IDs start at 1 because a 0 would end it at once.
    for (uint32_t i = 0; i < 1024; ++i)
        PutLe(page, i * 4, i + 1, 4);
    const auto rows = Parse<ChangedNamespaceListParser>(target, 4, page);
    ASSERT_EQ(DataRows(rows).size(), 1024u);
    EXPECT_EQ(rows.back(), D({"1024"}));
}

// ---- Commands Supported and Effects ----

TEST(CommandsEffectsLog, SupportedCommandsOfBothHalves)
{
    ParentedDrive target;
    // The drive gets namespace 1 so that the last check can show that this page is asked for with
    // FFFFFFFFh all the same.
    target.drive.Set(DevAttr::NamespaceId, uint32_t{1});
    std::vector<uint8_t> page = Page(4096);
    // 0Bh has bits 0, 1 and 3 set: supported, block content change and inventory change. Bit 2,
    // the capability change, stays 0. The 2 in bits 16 to 18 is the submission and execution
    // value.
    PutLe(page, 4 * 6, 0x0002000B, 4);   // admin 6: supported, LBCC, NIC, CSE 2
    // Bits 1 to 4 are set but bit 0 is not, and bit 0 decides whether a command is listed, so
    // admin 7 must give no rows.
    PutLe(page, 4 * 7, 0x0000001E, 4);   // admin 7: effects but not supported
    // The last admin entry, at byte 1020, right before the I/O half. The value 7 fills all three
    // bits of the execution field, so a narrower mask would show.
    PutLe(page, 4 * 255, 0x00070001, 4); // admin 255
    // The I/O half starts at byte 1024, after 256 admin entries of 4 bytes, and its numbering
    // starts again at 0. 11h has bits 0 and 4 set: supported and controller capability change.
    PutLe(page, 1024 + 4 * 0, 0x11, 4);  // I/O 0: supported, CCC
    const std::vector<RowView> expected = {
        S({"Admin Command", "6 (0x06)"}),
        D({"Command Supported", "1"}),
        D({"Logical Block Content Change", "1"}),
        D({"Namespace Capability Change", "0"}),
        D({"Namespace Inventory Change", "1"}),
        D({"Controller Capability Change", "0"}),
        D({"Command Submission and Execution", "2"}),
        D({""}),
        S({"Admin Command", "255 (0xFF)"}),
        D({"Command Supported", "1"}),
        D({"Logical Block Content Change", "0"}),
        D({"Namespace Capability Change", "0"}),
        D({"Namespace Inventory Change", "0"}),
        D({"Controller Capability Change", "0"}),
        D({"Command Submission and Execution", "7"}),
        D({""}),
        S({"I/O Command", "0 (0x00)"}),
        D({"Command Supported", "1"}),
        D({"Logical Block Content Change", "0"}),
        D({"Namespace Capability Change", "0"}),
        D({"Namespace Inventory Change", "0"}),
        D({"Controller Capability Change", "1"}),
        D({"Command Submission and Execution", "0"}),
        D({""}),
    };
    EXPECT_EQ(Parse<CommandsEffectsParser>(target, 5, page), expected);
    EXPECT_EQ(GetLogPagesSent(*target.drive.sim)[0].Nvme().nsid, 0xFFFFFFFFu);
}

// ---- Endurance manager, firmware slots, latency ----

TEST(EMStatisticsLog, RowsAndNoTitle)
{
    ParentedDrive target;
    std::vector<uint8_t> page = Page();
    PutLe(page, 0, 2, 2);
    // A value of 3 shows that the row prints the whole byte, although its label speaks of a bit.
    page[2] = 3;
    page[3] = 1;
    PutLe(page, 4, 1825, 4);
    PutLe(page, 8, 3000, 4);
    // The largest four-byte value must come out unsigned, as 4294967295.
    PutLe(page, 12, 0xFFFFFFFF, 4);
    const std::vector<RowView> expected = {
        H({"Endurance Manager Statistics", "Values"}),
        D({"Version", "2"}),
        D({"Enabled Bit", "3"}),
        D({"Endurance Throttle Active Bit", "1"}),
        D({"Target Total Drive Life Days", "1825"}),
        D({"Total NAND Cycle Limit", "3000"}),
        D({"Total Power On Hours while EM is enabled", "4294967295"}),
    };
    EXPECT_EQ(Parse<EMStatisticsParser>(target, 196, page), expected);
    // The empty title holds for a parser that has read nothing; no Execute is needed to ask for
    // it.
    EXPECT_EQ(EMStatisticsParser(&target.drive).GetDisplayName(), "");
}

TEST(FirmwareSlotLog, ActiveSlotAndCleanedRevisions)
{
    ParentedDrive target;
    std::vector<uint8_t> page = Page();
    page[0] = 0x12;
    // Slot n has its eight characters at byte 8 * n, so slot 1 is here, slot 2 at 16 and slot 7 at
    // 56. The trailing blanks are cut off for display.
    PutText(page, 8, "FW01", 8); // blank-padded
    // Holds two bytes that can't be shown, 07h and FFh, which are dropped without a gap: the row
    // reads "ABCDEF". The slots left at zero come out as empty text, yet keep their rows.
    const uint8_t middle[8] = {'A', 'B', 0x07, 'C', 'D', 0xFF, 'E', 'F'};
    std::copy(std::begin(middle), std::end(middle), page.begin() + 16);
    PutText(page, 56, "SLOT7REV", 8);
    // Bytes 64 to 71 lie right behind slot 7, so a loop that runs one slot too far would show this
    // text.
    PutText(page, 64, "NOTSHOWN", 8);
    const std::vector<RowView> expected = {
        H({"Field", "Value"}),
        D({"Active Firmware Slot", "18"}),
        D({"Firmware Rev Slot 1", "FW01"}),
        D({"Firmware Rev Slot 2", "ABCDEF"}),
        D({"Firmware Rev Slot 3", ""}),
        D({"Firmware Rev Slot 4", ""}),
        D({"Firmware Rev Slot 5", ""}),
        D({"Firmware Rev Slot 6", ""}),
        D({"Firmware Rev Slot 7", "SLOT7REV"}),
    };
    EXPECT_EQ(Parse<FirmwareSlotInfoParser>(target, 3, page), expected);
}

TEST(LatencyStatisticsLog, VersionGroupsAndBuckets)
{
    // Buckets are 4 bytes each, in three groups without gaps. Group 1 has 32 from byte 4, so group
    // 2 starts at 4 + 128 = 132; groups 2 and 3 have 31 each, so group 3 starts at 132 + 124 = 256
    // and ends at 380. Values are placed at the edges of the groups, where a wrong count shows
    // first.
    ParentedDrive target;
    std::vector<uint8_t> page = Page();
    PutLe(page, 0, 1, 2);
    PutLe(page, 2, 3, 2);
    PutLe(page, 4, 11, 4);    // group 1 bucket 1
    PutLe(page, 128, 32, 4);  // group 1 bucket 32
    PutLe(page, 132, 21, 4);  // group 2 bucket 1
    PutLe(page, 256, 31, 4);  // group 3 bucket 1
    PutLe(page, 376, 331, 4); // group 3 bucket 31
    PutLe(page, 380, 999, 4); // not shown
    const auto rows = Parse<LatencyStatisticsParser_Read>(target, 193, page);
    // One header, two version rows, three group descriptions and 32 + 31 + 31 = 94 buckets make
    // 100 rows. Group 1 therefore starts at row 6, group 2 at row 38 and group 3 at row 69.
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows[0], H({"Read Commands Latency Statistics", "Values"}));
    EXPECT_EQ(rows[1], D({"Major Version", "1"}));
    EXPECT_EQ(rows[2], D({"Minor Version", "3"}));
    EXPECT_EQ(rows[3],
              D({"Group 1 Details", "Range is 0-1ms. Step is 32us. Bucket size is 4 bytes. Total 32 buckets."}));
    EXPECT_EQ(rows[4],
              D({"Group 2 Details", "Range is 1-32ms. Step is 1ms. Bucket size is 4 bytes. Total 31 buckets."}));
    EXPECT_EQ(rows[5],
              D({"Group 3 Details", "Range is 32ms-1s. Step is 32ms. Bucket size is 4 bytes. Total 31 buckets."}));
    EXPECT_EQ(rows[6], D({"Group 1 Bucket 1", "11"}));
    EXPECT_EQ(rows[37], D({"Group 1 Bucket 32", "32"}));
    EXPECT_EQ(rows[38], D({"Group 2 Bucket 1", "21"}));
    EXPECT_EQ(rows[69], D({"Group 3 Bucket 1", "31"}));
    EXPECT_EQ(rows[99], D({"Group 3 Bucket 31", "331"}));
}

TEST(LatencyStatisticsLog, TitleAndHeaderFollowTheLogId)
{
    ParentedDrive target;
    target.drive.sim->SetLogPage(194, Page());
    // 200 is neither the read ID nor the write ID. The page is there so that the base parser below
    // can run and show what it does with such an ID.
    target.drive.sim->SetLogPage(200, Page());
    LatencyStatisticsParser_Write writes(&target.drive);
    ASSERT_TRUE(writes.Execute());
    EXPECT_EQ(writes.GetDisplayName(), "Write Commands Latency Statistics (Log ID = 194)");
    EXPECT_EQ(Rows(*writes.GetTable())[0], H({"Write Commands Latency Statistics", "Values"}));
    EXPECT_EQ(LatencyStatisticsParser_Read(&target.drive).GetDisplayName(),
              "Read Commands Latency Statistics (Log ID = 193)");

    // The base class takes the log ID as an argument. For an ID other than the two known ones the
    // title is "Unknown" and the header row is left out, so there are 99 rows instead of 100 and
    // the first is the major version.
    LatencyStatisticsParser other(&target.drive, 200);
    ASSERT_TRUE(other.Execute());
    EXPECT_EQ(other.GetDisplayName(), "Unknown");
    const auto rows = Rows(*other.GetTable());
    EXPECT_EQ(rows.size(), 99u);
    EXPECT_EQ(rows[0], D({"Major Version", "0"}));
}

// ---- The plain parser's hex dump ----

TEST(RawLogDump, LinesOfSixteenBytes)
{
    ParentedDrive target;
    std::vector<uint8_t> page = Page(512);
    // The values 1 to 16 are not printable, so the character column shows sixteen dots while the
    // hex column proves the order of the bytes.
    for (int i = 0; i < 16; ++i)
        page[i] = static_cast<uint8_t>(i + 1);
    // The table splits row text at commas, so the comma itself disappears from the output. The
    // second cell holds the remaining fifteen characters: the "A" and fourteen dots.
    page[16] = ',';
    page[17] = 'A';
    target.drive.sim->SetLogPage(0xC0, page);
    NVMeLogParser parser(&target.drive, 0xC0, 128);
    ASSERT_TRUE(parser.Execute());
    const auto rows = Rows(*parser.GetTable());
    // 512 bytes in lines of 16 give 32 lines, plus the header. The last line starts at 31 * 16 =
    // 496, which is 01F0 in hex.
    ASSERT_EQ(rows.size(), 33u);
    EXPECT_EQ(rows[0], H({"Raw Log Data"}));
    EXPECT_EQ(rows[1], D({"0000: 01 02 03 04 05 06 07 08  09 0A 0B 0C 0D 0E 0F 10  ................"}));
    // A "," in the character column splits the row there.
    EXPECT_EQ(rows[2], D({"0010: 2C 41 00 00 00 00 00 00  00 00 00 00 00 00 00 00  ", "A.............."}));
    EXPECT_EQ(rows[32].cells[0].substr(0, 6), "01F0: ");
}

TEST(RawLogDump, AShortPageEndsWithAShortLine)
{
    ParentedDrive target;
    target.drive.sim->SetLogPage(0xC0, std::vector<uint8_t>(12, 0x41));
    // Three dwords are 12 bytes, less than one line. The gap after the eighth byte stays, but the
    // missing bytes are not filled with blanks, so the character column moves left.
    NVMeLogParser parser(&target.drive, 0xC0, 3);
    ASSERT_TRUE(parser.Execute());
    EXPECT_EQ(parser.GetByteLength(), 12u);
    EXPECT_EQ(
        Rows(*parser.GetTable()),
        (std::vector<RowView>{H({"Raw Log Data"}), D({"0000: 41 41 41 41 41 41 41 41  41 41 41 41  AAAAAAAAAAAA"})}));
}

// ---- Every formatter on a page shorter than its layout: no read past the buffer ----

TEST(ShortPages, FormattersReadNothingBeyondThePage)
{
    using Factory = std::function<NVMeLogParser*(Device*)>;
    struct Case
    {
        std::string name;
        uint8_t logId;
        // Returns a new object that the caller owns; the loop below puts it into a unique_ptr at
        // once.
        Factory make;
    };
    const std::vector<Case> cases = {
        {"SMART / Health", 2, [](Device* d) { return new SMARTHealthLogParser(d); }},
        {"SMART attributes", 202, [](Device* d) { return new SMARTAttributesParser(d); }},
        {"temperature statistics", 197, [](Device* d) { return new TempStatisticsParser(d); }},
        {"error information", 1, [](Device* d) { return new ErrorInfoParser(d); }},
        {"changed namespaces", 4, [](Device* d) { return new ChangedNamespaceListParser(d); }},
        {"commands effects", 5, [](Device* d) { return new CommandsEffectsParser(d); }},
        {"endurance manager", 196, [](Device* d) { return new EMStatisticsParser(d); }},
        {"firmware slots", 3, [](Device* d) { return new FirmwareSlotInfoParser(d); }},
        {"latency", 193, [](Device* d) { return new LatencyStatisticsParser_Read(d); }},
    };
    for (const Case& c : cases)
    {
        // One dword is 4 bytes and three are 12, both shorter than the fixed layouts. For the
        // SMART attributes, 4 bytes hold no whole entry and 12 hold exactly one.
        for (uint16_t dwords : {uint16_t{1}, uint16_t{3}})
        {
            ParentedDrive target;
            // Turns on the temperature rows as well. Their fields start at byte 192, far behind
            // the end of these pages.
            target.drive.Set(DevAttr::NVME_1_2_Supported, true);
            target.drive.sim->SetLogPage(c.logId, std::vector<uint8_t>(dwords * 4u, 0xFF));
            std::unique_ptr<NVMeLogParser> parser(c.make(&target.drive));
            // Replaces the size the constructor chose, and so must come before Execute, which
            // requests that many dwords.
            parser->SetNumDwords(dwords);
            ASSERT_TRUE(parser->Execute()) << c.name;
            EXPECT_EQ(parser->GetByteLength(), dwords * 4u) << c.name;
            // A short page is no error: Execute succeeds and the table still has at least one row,
            // such as a header.
            EXPECT_FALSE(Rows(*parser->GetTable()).empty()) << c.name;
        }
    }
}

// ---- The debug record each formatter's SetData starts with ----

TEST(SetDataRecord, EveryFormatterLogsItsStartUnderItsOwnName)
{
    using Factory = std::function<NVMeLogParser*(Device*)>;
    // The messages are not uniform ("Set", "Setting", "Setting the"), so they are listed by hand.
    // The read latency parser logs under the name of its base class, LatencyStatisticsParser.
    struct Case
    {
        uint8_t logId;
        Factory make;
        std::string source;
        std::string message;
    };
    const std::vector<Case> cases = {
        {0xC0, [](Device* d) { return new NVMeLogParser(d, 0xC0, 128); }, "NVMeLogParser", "Setting Parse Data..."},
        {2, [](Device* d) { return new SMARTHealthLogParser(d); }, "SMARTHealthLogParser", "Set Parse Data..."},
        {202, [](Device* d) { return new SMARTAttributesParser(d); }, "SMARTAttributesParser", "Setting Parse Data..."},
        {197, [](Device* d) { return new TempStatisticsParser(d); }, "TempStatisticsParser", "Setting Parse Data..."},
        {1, [](Device* d) { return new ErrorInfoParser(d); }, "ErrorInfoParser", "Setting Parse Data..."},
        {4, [](Device* d) { return new ChangedNamespaceListParser(d); }, "ChangedNamespaceListParser",
         "Setting Parse Data..."},
        {5, [](Device* d) { return new CommandsEffectsParser(d); }, "CommandsEffectsParser", "Setting Parse Data..."},
        {196, [](Device* d) { return new EMStatisticsParser(d); }, "EMStatisticsParser", "Setting Parse Data..."},
        {3, [](Device* d) { return new FirmwareSlotInfoParser(d); }, "FirmwareSlotInfoParser", "Set Parse Data..."},
        {193, [](Device* d) { return new LatencyStatisticsParser_Read(d); }, "LatencyStatisticsParser",
         "Setting the Parse Data..."},
    };
    // Keeps only the records written from a function named SetData, since other code may log
    // during Execute at debug level too. File name and message are joined so that one string
    // comparison checks both.
    struct CapturingLogger : Logger
    {
        void Write(const LogRecord& record) override
        {
            if (record.functionName == "SetData")
                records.push_back(record.fileName + ": " + record.message);
        }
        std::vector<std::string> records;
    };
    // The level and the instance are global to the process, so they are saved here and put back
    // after each Execute.
    const int32_t previousLevel = Logger::GetLevel();
    Logger* const previous = Logger::GetInstance();
    for (const Case& c : cases)
    {
        ParentedDrive target;
        target.drive.sim->SetLogPage(c.logId, Page());
        std::unique_ptr<NVMeLogParser> parser(c.make(&target.drive));
        // Lives for one pass of the loop while the global logger points to it. The pointer has to
        // be reset before the pass ends, which is why the check on Execute is EXPECT: a failed
        // ASSERT would return early and leave the pointer dangling.
        CapturingLogger logger;
        Logger::SetInstance(&logger);
        Logger::SetLevel(LogDebug);
        EXPECT_TRUE(parser->Execute()) << c.source;
        Logger::SetInstance(previous);
        Logger::SetLevel(previousLevel);
        // The whole list is compared, so a second record from SetData, for example from a base
        // class called on the way, fails the test as well.
        EXPECT_EQ(logger.records, std::vector<std::string>{c.source + ": " + c.message});
    }
}

// ---- Execute's paths ----

TEST(LogExecute, NamespaceOfTheRequest)
{
    // The firmware slot page follows the drive's own namespace, unlike the health and effects
    // pages, which are asked for with FFFFFFFFh even when the drive has one. Only without the
    // attribute does this request fall back to FFFFFFFFh.
    struct Case
    {
        std::string name;
        std::function<void(NvmeTestDrive&)> prepare;
        uint32_t nsid;
    };
    const std::vector<Case> cases = {
        {"the drive's namespace", [](auto& d) { d.Set(DevAttr::NamespaceId, uint32_t{7}); }, 7},
        {"without a namespace the controller", [](auto& d) { d.Remove(DevAttr::NamespaceId); }, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        ParentedDrive target;
        c.prepare(target.drive);
        target.drive.sim->SetLogPage(3, Page());
        FirmwareSlotInfoParser parser(&target.drive);
        ASSERT_TRUE(parser.Execute()) << c.name;
        EXPECT_EQ(GetLogPagesSent(*target.drive.sim)[0].Nvme().nsid, c.nsid) << c.name;
    }
}

TEST(LogExecute, Failures)
{
    // The last field tells failures before the request from failures of the request. With zero
    // dwords or without a parent nothing is sent, though the simulator holds the page in both
    // cases. The others send one command and turn its outcome into a status; an ioctl error such
    // as -22 is passed on unchanged.
    struct Case
    {
        std::string name;
        std::function<void(ParentedDrive&)> prepare;
        uint16_t dwords;
        FeatureStatus status;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"invalid log page", nullptr, 128, 325, true},
        // Code 09h means Invalid Log Page only as a command-specific status (type 1).
        {"generic status code 09h",
         [](auto& t) {
             t.drive.sim->AddReply({false, 0x02, 0xC0}, QuillonTest::SimNvmeReply::Status(0, 0x09));
         },
         128, 191, true},
        {"other drive error",
         [](auto& t) {
             t.drive.sim->AddReply({false, 0x02, 0xC0}, QuillonTest::SimNvmeReply::Status(0, 0x02));
         },
         128, 191, true},
        {"ioctl error",
         [](auto& t) {
             t.drive.sim->AddReply({false, 0x02, 0xC0}, QuillonTest::SimNvmeReply::Fail(-22));
         },
         128, -22, true},
        {"no dwords", [](auto& t) { t.drive.sim->SetLogPage(0xC0, Page()); }, 0, 73, false},
        {"drive without parent",
         [](auto& t)
         {
             t.drive.sim->SetLogPage(0xC0, Page());
             t.drive.SetParent(nullptr);
         },
         128, 201, false},
    };
    for (const Case& c : cases)
    {
        ParentedDrive target;
        // The first case has no preparation. Calling an empty std::function throws, so it is
        // tested first.
        if (c.prepare)
            c.prepare(target);
        NVMeLogParser parser(&target.drive, 0xC0, c.dwords);
        // Even a parser that is going to fail starts in status 1: the missing dwords or parent are
        // found in Execute, not in the constructor.
        ASSERT_EQ(parser.GetStatus(), 1) << c.name;
        EXPECT_FALSE(parser.Execute()) << c.name;
        EXPECT_EQ(parser.GetStatus(), c.status) << c.name;
        EXPECT_EQ(parser.GetState(), FeatureState::Failed) << c.name;
        // A failed run still has a table object, which is dereferenced here, but it has no rows.
        EXPECT_TRUE(Rows(*parser.GetTable()).empty()) << c.name;
        EXPECT_EQ(GetLogPagesSent(*target.drive.sim).size(), c.sent ? 1u : 0u) << c.name;
    }
}

TEST(LogExecute, AnAdapterReadsItsOwnPage)
{
    TestAdapter adapter;
    auto* sim = new QuillonTest::SimNvmeDrive("/dev/nvme0");
    // The plain pointer is kept so that the test can load the page and inspect the commands
    // afterwards. The path has to be set before the command set is made, because that takes it
    // from the adapter.
    adapter.SetCommandPath(sim);
    adapter.AddCommandSet(new DeviceManagement::CommandSet_NVME(adapter.GetAttributes(), adapter.GetCommandPath()));
    // The test adapter needs this attribute added by hand; LogInitialize shows that a value of
    // false ends in status 45.
    adapter.GetAttributes()->Add(new Attribute(DevAttr::Vexel, true));
    sim->SetLogPage(3, Page());
    FirmwareSlotInfoParser parser(&adapter);
    ASSERT_TRUE(parser.Execute());
    // An adapter asks with namespace 0, while a drive without a namespace asks with FFFFFFFFh.
    EXPECT_EQ(GetLogPagesSent(*sim)[0].Nvme().nsid, 0u);
}

TEST(LogInitialize, Eligibility)
{
    // These statuses are set by the constructor; Execute is not called. The third case has both an
    // error string and no command set, and 253 instead of 118 shows that the error string is
    // checked first.
    struct Case
    {
        std::string name;
        bool nvme;
        std::function<void(NvmeTestDrive&)> prepare;
        FeatureStatus status;
    };
    const std::vector<Case> cases = {
        {"ready", true, nullptr, 1},
        {"not the maker's", true, [](auto& d) { d.Set(DevAttr::Vexel, false); }, 45},
        {"error string first", false, [](auto& d) { d.Set(DevAttr::ErrorString, std::string("x")); }, 253},
        {"no NVMe command set", false, nullptr, 118},
    };
    for (const Case& c : cases)
    {
        ParentedDrive target(c.nvme);
        if (c.prepare)
            c.prepare(target.drive);
        EXPECT_EQ(NVMeLogParser(&target.drive, 2, 128).GetStatus(), c.status) << c.name;
    }
}

} // namespace

// ---- The page reader the formatters share: a field cut by the end of the page ----

namespace
{
// The raw parser with its page reader in reach.
class PageReader : public NVMeLogParser
{
public:
    // Two dwords make a page of 8 bytes, just as wide as the widest value ReadLe returns.
    explicit PageReader(Device* device) : NVMeLogParser(device, 0xC0, 2) {}
    using NVMeLogParser::ReadLe;
};
} // namespace

// ReadLe puts bytes together with the lowest first, and a byte past the end counts as zero.
// Reading 4 bytes at 6 finds 07h and 08h and gives 0807h. A width over 8 is cut to 8, and a width
// of 0 gives 0.
TEST(PageReader, BytesPastThePageReadAsZero)
{
    ParentedDrive target;
    target.drive.sim->SetLogPage(0xC0, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    PageReader reader(&target.drive);
    ASSERT_TRUE(reader.Execute());
    ASSERT_EQ(reader.GetByteLength(), 8u);
    struct Case
    {
        uint64_t offset;
        uint8_t width;
        uint64_t expected;
    };
    const Case cases[] = {
        {0, 2, 0x0201},
        {6, 2, 0x0807},
        {6, 4, 0x0807},               // the high half lies past the page
        {7, 8, 0x08},
        {8, 1, 0},                    // at the end
        {9, 4, 0},                    // past it
        {0, 12, 0x0807060504030201},  // at most 8 bytes
        {2, 0, 0},
    };
    // The width is a one-byte type that a stream would print as a character, so it is converted to
    // int for the message.
    for (const Case& c : cases)
        EXPECT_EQ(reader.ReadLe(c.offset, c.width), c.expected) << c.offset << "/" << int(c.width);

    // Execute is left out on purpose: before a page is read each offset is past the end, so the
    // reader returns 0 and needs no check by its caller.
    PageReader unread(&target.drive);
    EXPECT_EQ(unread.ReadLe(0, 4), 0u) << "no page read yet";
}

namespace
{
// Six dwords asked of a drive whose page runs on: the parser's page is the 24 bytes it asked for,
// its buffer is exactly those, and every byte the drive holds (past the 24 as well) is non-zero.
// A reader that takes a cut field's full width meets the drive's bytes if the page was read
// longer than asked, or runs off its buffer (the sanitizer build reports it; 24 bytes fill their
// heap block, so the plain build meets the allocator's next, non-zero bytes).
constexpr uint16_t ShortPageDwords = 6;
constexpr uint32_t ShortPageBytes = 4 * ShortPageDwords;

// Forty bytes from 11h to 38h, 16 more than the parser asks for. No byte is zero and no two are
// equal, so a byte taken from beyond the request can be told apart by its value.
std::vector<uint8_t> LongerDrivePage()
{
    std::vector<uint8_t> page(ShortPageBytes + 16);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(0x11 + i);
    return page;
}

// Label, offset and width of a row. The comma at the end of a label separates the name from the
// value cell and isn't shown. The widths end at byte 24 exactly, 2 bytes past it, 5 bytes past it,
// and the last field starts at the end itself.
const NVMeLogParser::PageRow CutRows[] = {
    {"Inside,", 20, 4},
    {"Cut,", 22, 4},
    {"Wide and cut,", 21, 8},
    {"At the end,", ShortPageBytes, 2},
};

class ShortPageReader : public NVMeLogParser
{
public:
    explicit ShortPageReader(Device* device) : NVMeLogParser(device, 0xC0, ShortPageDwords) {}
    using NVMeLogParser::ReadLe;
    using NVMeLogParser::ReadText;
    // Called in the course of Execute once the page is there, so the table gets the CutRows
    // instead of the raw hex dump. The rows are added only if StartSetData agrees.
    void SetData() override
    {
        if (StartSetData("ShortPageReader"))
            AddPageRows(CutRows);
    }
};
} // namespace

TEST(PageReader, TheDrivesBytesPastThePageNeverShow)
{
    ParentedDrive target;
    const std::vector<uint8_t> drivePage = LongerDrivePage();
    // The drive holds 40 bytes but the parser asks for 24, so this also checks that the surplus
    // isn't taken over into the parser's page.
    target.drive.sim->SetLogPage(0xC0, drivePage);
    ShortPageReader reader(&target.drive);
    ASSERT_TRUE(reader.Execute());

    // Only the asked-for bytes are the page.
    ASSERT_EQ(reader.GetByteLength(), ShortPageBytes);
    // Compares exactly the requested bytes; the raw pointer may not be read beyond that length.
    EXPECT_EQ(std::vector<uint8_t>(reader.GetRawData(), reader.GetRawData() + ShortPageBytes),
              std::vector<uint8_t>(drivePage.begin(), drivePage.begin() + ShortPageBytes));

    // Bytes 20..23 of the page are 25h..28h; the drive's 24th byte on is 29h, 2Ah...
    struct Case
    {
        uint64_t offset;
        uint8_t width;
        uint64_t expected;
    };
    const Case cases[] = {
        {20, 4, 0x28272625},
        {16, 8, 0x2827262524232221},
        {22, 4, 0x2827},     // the drive's 29h 2Ah left out
        {21, 8, 0x282726},   // five of eight bytes past the end
        {23, 2, 0x28},       // the last byte of the page only
        {ShortPageBytes, 1, 0},
        {ShortPageBytes - 1, 9, 0x28}, // wider than 8 and cut
    };
    // A field of 8 bytes at 21 has only three inside the page, 26h, 27h and 28h, so it gives
    // 282726h. The same cut applies after the limit of 8: width 9 at the last byte gives just 28h.
    for (const Case& c : cases)
        EXPECT_EQ(reader.ReadLe(c.offset, c.width), c.expected) << c.offset << "/" << int(c.width);

    // Text is cut at the end of the page and not padded: of the eight characters asked for, four
    // are left. All four codes are printable, so none is dropped for another reason.
    EXPECT_EQ(reader.ReadText(20, 8), "\x25\x26\x27\x28");
    EXPECT_EQ(reader.ReadText(ShortPageBytes, 4), "");

    // The rows shown: the same values, in decimal.
    const std::vector<RowView> expected = {
        D({"Inside", std::to_string(0x28272625)}),
        D({"Cut", std::to_string(0x2827)}),
        D({"Wide and cut", std::to_string(0x282726)}),
        D({"At the end", "0"}),
    };
    // The rows must go through the same cut as ReadLe: "Cut" shows 2827h as 10279, and a field
    // that starts at the end shows 0 but keeps its row.
    EXPECT_EQ(DataRows(Rows(*reader.GetTable())), expected);
}
