/*
 * Tests the displays that read an SCT data table from a SATA drive and turn its bytes into name
 * and value rows. A display first writes an SCT command that names the table, then reads the data
 * back from SMART log E1h, so each test fills E1h before calling Execute. The first half checks
 * decoding, short tables, failed reads and log records on display objects. The second half runs
 * the same displays through their options, the CSV runner and the XML message path, where the
 * statuses show which step refused or failed.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/RunnerContext.h"
#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "parsers/ata/CustomPhySettings.h"
#include "parsers/ata/EMStatus.h"
#include "parsers/ata/HDATemperature.h"
#include "parsers/ata/PhySpeedParser.h"
#include "support/CapturedLog.h"
#include "tests/features/settings/SettingsTestSupport.h"

namespace
{

using namespace SettingsTest;

using Cells = std::vector<std::string>;

// GetRows(true) hands back the header along with the data, so header rows are skipped here and the
// result lines up with the decoded fields.
std::vector<Cells> DataRows(const TextTable& table)
{
    std::vector<Cells> rows;
    for (const TextRow* row : table.GetRows(true))
    {
        if (row->IsHeader())
            continue;
        Cells cells;
        for (int64_t i = 0; i < row->GetCellCount(); ++i)
            cells.push_back(row->GetCell(static_cast<int>(i))->GetText());
        rows.push_back(cells);
    }
    return rows;
}

// Returns the cells of the first header row, or an empty list when the table has none, which then
// fails the comparison instead of crashing.
Cells Header(const TextTable& table)
{
    for (const TextRow* row : table.GetRows(true))
    {
        if (!row->IsHeader())
            continue;
        Cells cells;
        for (int64_t i = 0; i < row->GetCellCount(); ++i)
            cells.push_back(row->GetCell(static_cast<int>(i))->GetText());
        return cells;
    }
    return {};
}

// Pads the given bytes with zeros to one 512-byte page, so a test spells out only the fields it
// cares about.
std::vector<uint8_t> Table(std::vector<uint8_t> first)
{
    first.resize(512, 0);
    return first;
}

// ---- Decoding the tables ----

TEST(SctDataTables, PhySettingsInDisplayOrder)
{
    ParentedSata unit;
    // Each pair is stored slew rate first but shown amplitude first. Bytes 0A 00 1F 00 are
    // therefore slew rate Ah and amplitude 1Fh, and the rows come out as 0x1F, then 0xA. Words are
    // little-endian: 00 01 reads as 100h.
    unit.drive.sim->SetSmartLog(0xE1, Table({0x0A, 0x00, 0x1F, 0x00, 0x00, 0x01, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
    CustomPhySettings display(&unit.drive);
    ASSERT_EQ(display.GetStatus(), 1);
    ASSERT_TRUE(display.Execute());
    EXPECT_EQ(display.GetStatus(), 0);
    EXPECT_EQ(Header(*display.GetTable()), (Cells{"Field Name", "Description"}));
    EXPECT_EQ(DataRows(*display.GetTable()), (std::vector<Cells>{
                                                 {"Amp PreEmp D1", " 0x1F"},
                                                 {"Slew Rate D1", " 0xA"},
                                                 {"Amp PreEmp D2", " 0x3C"},
                                                 {"Slew Rate D2", " 0x100"},
                                                 {"Amp PreEmp D4", " 0x0"},
                                                 {"Slew Rate D4", " 0xFFFF"},
                                             }));
    // The whole page is kept, not just the twelve bytes the rows use.
    EXPECT_EQ(display.GetDecoded().size(), 512u);
    // The last SCT write is the request for the table: action 5 reads a data table, function 1 is
    // the read, and C002h names the table.
    const SimCommand write = SctWrites(unit.drive.sim->Commands()).back();
    EXPECT_EQ(Words(write, 0, 3), (std::vector<uint16_t>{5, 1, 0xC002}));
}

TEST(SctDataTables, EnduranceManagerStatus)
{
    const struct
    {
        // The two bytes of the version word. 34 12 gives 0x1234, which proves the byte order, and
        // 01 00 gives 0x0001, which proves the padding to four digits.
        uint8_t low, high;
        const char* version;
    } versions[] = {{0x01, 0x00, " 0x0001"}, {0x34, 0x12, " 0x1234"}};
    for (const auto& v : versions)
    {
        ParentedSata unit;
        // After the version come two single-byte flags and then three four-byte values, low byte
        // first: 10 27 00 00 is 2710h, or 10000 days, and 2A 01 00 00 is 12Ah, or 298 hours. The
        // FF bytes check that the full 32-bit range prints without a sign.
        unit.drive.sim->SetSmartLog(
            0xE1, Table({v.low, v.high, 1, 0, 0x10, 0x27, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A, 0x01, 0x00, 0x00}));
        EMStatus display(&unit.drive);
        ASSERT_TRUE(display.Execute());
        EXPECT_EQ(DataRows(*display.GetTable()), (std::vector<Cells>{
                                                     {"Format Version", v.version},
                                                     {"Enabled", "1"},
                                                     {"Throttle Engaged", "0"},
                                                     {"Product Life Days", "10000"},
                                                     {"cycle Limit", "4294967295"},
                                                     {"Power On Hours", "298"},
                                                 }));
    }
}

TEST(SctDataTables, TemperatureHistoryHeader)
{
    ParentedSata unit;
    // The first three fields are words, so 3C 00 is a period of 60. The temperatures after them
    // are single bytes, such as 46h for 70 and 50h for 80.
    std::vector<uint8_t> bytes = Table({2, 0, 0x3C, 0, 0x01, 0x00, 0x46, 0x50, 0x00, 0xFB});
    // The buffer fields sit further on, past bytes that no row shows: 80 01 is 180h, a size of
    // 384, and the index at byte 32 is 7.
    bytes[30] = 0x80;
    bytes[31] = 0x01;
    bytes[32] = 0x07;
    unit.drive.sim->SetSmartLog(0xE1, bytes);
    HDATemperature display(&unit.drive);
    ASSERT_TRUE(display.Execute());
    EXPECT_EQ(Header(*display.GetTable()), (Cells{"Field", "Value"}));
    EXPECT_EQ(DataRows(*display.GetTable()), (std::vector<Cells>{
                                                 {"Format Version", "2"},
                                                 {"Sampling Period", "60"},
                                                 {"Interval", "1"},
                                                 {"Maximum recommended continuous operating temperature", "70"},
                                                 {"Maximum Temperature Limit", "80"},
                                                 {"Minimum recommended continuous operating temperature", "0"},
                                                 {"Minimum Temperature Limit", "251"},
                                                 {"Circular buffer size", "384"},
                                                 {"Circular buffer index", "7"},
                                             }));
    // A second run starts from an empty table.
    ASSERT_TRUE(display.Execute());
    // Rows left over from the first run would make this eighteen.
    EXPECT_EQ(DataRows(*display.GetTable()).size(), 9u);
}

TEST(SctDataTables, PhySpeedByte)
{
    // Code 0 stands for the fastest speed, not for a missing value. Code 3 and FFh check both ends
    // of the range that has no name.
    const struct
    {
        uint8_t code;
        const char* text;
    } speeds[] = {{0, "6 Gb/s"}, {1, "1.5 Gb/s"}, {2, "3 Gb/s"}, {3, "Unknown"}, {0xFF, "Unknown"}};
    for (const auto& speed : speeds)
    {
        ParentedSata unit;
        unit.drive.sim->SetSmartLog(0xE1, Table({speed.code}));
        PhySpeedParser parser(&unit.drive);
        ASSERT_TRUE(parser.Execute());
        EXPECT_EQ(DataRows(*parser.GetTable()), (std::vector<Cells>{{"Phy Speed", speed.text}}));
    }
}

// A display that decodes whatever bytes it is handed.
struct ShortTable : SctDataTableParser
{
    // The table number plays no part in the test, because Decode passes its bytes straight to
    // AddFieldRows without a drive read.
    explicit ShortTable(DeviceManagement::Device* device) : SctDataTableParser(device, 0x0002) {}
    bool Decode(const std::vector<uint8_t>& bytes)
    {
        // The second and third members are offset and width, so the last field covers bytes 32 and
        // 33 and the layout needs 34 bytes.
        static const Field Fields[] = {{"First,", 0, 2, -1}, {"Last,", 32, 2, -1}};
        return AddFieldRows(Fields, bytes);
    }
};

TEST(SctDataTables, ATableShorterThanItsLayoutGivesNoRows)
{
    ParentedSata unit;
    ShortTable display(&unit.drive);
    // One byte short. The first field would still fit, yet no row is added: the length is checked
    // against the whole layout before any field is decoded.
    EXPECT_FALSE(display.Decode(std::vector<uint8_t>(33, 0xFF)));
    EXPECT_EQ(display.GetStatus(), 117);
    EXPECT_TRUE(DataRows(*display.GetTable()).empty());
    EXPECT_TRUE(display.Decode(std::vector<uint8_t>(34, 0)));
    EXPECT_EQ(DataRows(*display.GetTable()).size(), 2u);
    // The length is where the furthest field ends: 30 + 4 = 34.
    EXPECT_EQ(SctDataTableParser::LayoutLength(std::vector<SctDataTableParser::Field>{{"a", 30, 4, -1}}), 34u);
}

TEST(SctDataTables, FailedReadKeepsNoBytesAndNoRows)
{
    ParentedSata unit;
    // Only the read of E1h is aborted; the write that requests the table goes through, so 117
    // marks the second step.
    unit.drive.sim->AddReply({SmartCommand, SmartReadLog, 0xE1}, SimAtaReply::Abort());
    EMStatus display(&unit.drive);
    EXPECT_FALSE(display.Execute());
    EXPECT_EQ(display.GetStatus(), 117);
    // A null pointer lets a caller tell a failed read from a table full of zeros.
    EXPECT_EQ(display.GetTableBytes(), nullptr);
    EXPECT_TRUE(DataRows(*display.GetTable()).empty());
    EXPECT_TRUE(display.GetDecoded().empty());
}

// A display of its own: its records carry this file's name and the line of its constructor.
class LineDisplay : public SctTableDisplay
{
public:
    // Static, because the layout is handed to the base class constructor, which runs before any
    // ordinary member of this class exists.
    static constexpr SctDataTableParser::Field Fields[] = {{"Format Version", 0, 2, 1}};
    // Has to match the line of the base class initialiser, two lines below this one. Adding or
    // removing a line between them makes the line check in the next test fail.
    static inline const int32_t ConstructorLine = __LINE__ + 2;
    explicit LineDisplay(DeviceManagement::Device* device)
        : SctTableDisplay(device, EMStatus::TableId, "LineDisplay", Fields)
    {
    }
};

TEST(SctDataTables, TheDisplaysRecordsNameItsOwnLine)
{
    ParentedSata unit;
    unit.drive.sim->SetSmartLog(0xE1, Table({0x01, 0x00}));
    // Must exist before Execute, or the records the test looks for would not be captured.
    QuillonTest::CapturedLog log;
    LineDisplay display(&unit.drive);
    ASSERT_TRUE(display.Execute());
    int seen = 0;
    for (const LogRecord& record : log.records)
    {
        // Other code logs during the run as well, so records are kept only if both the file name
        // and the function name match.
        if (record.fileName != "LineDisplay" || record.functionName != "Execute")
            continue;
        ++seen;
        EXPECT_EQ(record.line, LineDisplay::ConstructorLine) << record.message;
    }
    // Without this count the test would pass when no record matched at all.
    EXPECT_EQ(seen, 2);
}

// ---- The options ----

FrontEnd TableFrontEnd()
{
    // All the options are registered together, so a run also shows that each name reaches its own
    // display.
    return FrontEnd({
        {"CustomPhySettings", &CustomPhySettings::GetCLI, &CustomPhySettings::RunCLI},
        {"EMStatus", &EMStatus::GetCLI, &EMStatus::RunCLI},
        {"HDATemperature", &HDATemperature::GetCLI, &HDATemperature::RunCLI},
    });
}

struct OptionCase
{
    const char* name;
    const char* option;
    const char* product;
    int status;
    // The empty string also tells the test to expect a refusal with no SCT command sent.
    const char* shown; // a cell the printed table holds, "" when nothing is printed
};

// GoogleTest uses this to print the parameter in its messages; without it the struct would appear
// as raw bytes.
std::ostream& operator<<(std::ostream& stream, const OptionCase& c)
{
    return stream << c.name;
}

// Support differs by option and not only by drive: Polvary is refused for the phy settings but
// accepted for the endurance status, and 118 is the status of each refusal.
const OptionCase OptionCases[] = {
    {"PhySettings", "-read_phy_settings", "Belvorn", 0, "Amp PreEmp D1"},
    {"PhySettingsPolvary", "-read_phy_settings", "Polvary", 118, ""},
    {"EmStatusPolvary", "-em_status", "Polvary", 0, "cycle Limit"},
    {"EmStatusOutsideLine", "-em_status", "Olvast SLC", 118, ""},
    {"PhySettingsOutsideLine", "-read_phy_settings", "Olvast SLC", 118, ""},
    // The temperature history belongs to the ATA standard: open outside the SATA line.
    {"HdaTempOutsideLine", "-hda_temp", "Olvast SLC", 0, "Circular buffer index"},
};

class SctTableOptionTest : public ::testing::TestWithParam<OptionCase>
{
};

TEST_P(SctTableOptionTest, Run)
{
    const OptionCase& c = GetParam();
    FrontEnd frontEnd = TableFrontEnd();
    // Capturing by reference is fine, since the parameter outlives the single run below.
    frontEnd.prepare = [&c](SataDrive& d) { d.Set(DevAttr::Product, std::string(c.product)); };
    const RunResult run = frontEnd.Run({"-drive_index", "0", c.option});
    EXPECT_EQ(run.status, c.status) << run.output;
    if (*c.shown != '\0')
    {
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
    }
    else
    {
        // A refusal has to come before the table is requested, so no SCT write may be recorded.
        // "Field" begins the header of these tables, which makes it a good sign that one was
        // printed.
        EXPECT_TRUE(SctWrites(run.commands).empty());
        EXPECT_EQ(run.output.find("Field"), std::string::npos) << run.output;
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits, without spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Options, SctTableOptionTest, ::testing::ValuesIn(OptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SctTableOptions, RefusalsAndFailuresPrintNoTable)
{
    FrontEnd frontEnd = TableFrontEnd();
    for (const char* option : {"-read_phy_settings", "-em_status", "-hda_temp"})
    {
        // No drive is chosen, so the run stops with 73 before any command goes out.
        RunResult run = frontEnd.Run({option});
        EXPECT_EQ(run.status, 73) << option;
        EXPECT_TRUE(run.commands.empty());

        // The two failures are told apart by status: an aborted write of the request gives 116, an
        // aborted read of the data 117.
        frontEnd.prepare = [](SataDrive& d) { d.sim->AddReply({SmartCommand, SmartWriteLog}, SimAtaReply::Abort()); };
        run = frontEnd.Run({"-drive_index", "0", option});
        EXPECT_EQ(run.status, 116) << option;
        EXPECT_NE(run.output.find("Error: Write SMART Log command failed."), std::string::npos);
        EXPECT_EQ(run.output.find("Field"), std::string::npos) << run.output;

        frontEnd.prepare = [](SataDrive& d) {
            d.sim->AddReply({SmartCommand, SmartReadLog, 0xE1}, SimAtaReply::Abort());
        };
        run = frontEnd.Run({"-drive_index", "0", option});
        EXPECT_EQ(run.status, 117) << option;
        // The front end is shared by all the options, so the hook is cleared to keep this abort
        // out of the next round.
        frontEnd.prepare = nullptr;
    }
}

TEST(SctTableOptions, TemperatureHistoryRunnerFileAndMessagePaths)
{
    ParentedSata unit;
    std::vector<DeviceManagement::Device*> devices{&unit.drive};
    RunnerContext context;
    EXPECT_EQ(HDATemperature::Runner(devices, "", nullptr, &context, false), 246);

    const std::string path = ::testing::TempDir() + "quillon-hda-temp.csv";
    // Removes a file left by an earlier run, so the text checked below can only come from this
    // one.
    std::remove(path.c_str());
    EXPECT_EQ(HDATemperature::Runner(devices, path, nullptr, &context, true), 0);
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // No table was set on this drive, so the fields read back as 0; the check is about the layout
    // of the file.
    EXPECT_NE(text.str().find("Value'\nFormat Version,0\nSampling Period,0\n"), std::string::npos) << text.str();
    std::remove(path.c_str());

    // The folder does not exist, so the file cannot be opened and the status is 122.
    EXPECT_EQ(HDATemperature::Runner(devices, ::testing::TempDir() + "no-such-folder/hda.csv", nullptr, &context, true),
              122);

    XmlMessaging::Message reply;
    // RunCIM adds its list to this message, so it is attached first.
    context.reply = &reply;
    EXPECT_EQ(HDATemperature::RunCIM(&context, nullptr, devices), 0);
    ASSERT_EQ(reply.Lists.size(), 1u);
    EXPECT_EQ(reply.Lists.front()->GetProperty("name"), "HDATemperature");

    // More than one device is refused with 246, even when both entries are the same drive.
    std::vector<DeviceManagement::Device*> two{&unit.drive, &unit.drive};
    EXPECT_EQ(HDATemperature::RunCIM(&context, nullptr, two), 246);

    // Comes back as a raw pointer that the caller owns, hence the delete below.
    XmlMessaging::Object* descriptor = HDATemperature::DescribeMethod(&unit.drive);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetProperty("name"), "HDATemperature");
    EXPECT_EQ(descriptor->GetProperty("category"), "advanced");
    delete descriptor;
    // Changes the drive itself, so it stays last: from here on no descriptor is offered, and the
    // steps above need the drive as it was.
    unit.drive.AddNvmeSet();
    EXPECT_EQ(HDATemperature::DescribeMethod(&unit.drive), nullptr);
}

} // namespace
