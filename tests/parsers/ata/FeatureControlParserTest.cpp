/*
 * Drives six SCT feature parsers through a simulated command line and checks exit status, printed
 * text and the exact SCT sectors sent. A test hands arguments and an optional drive setup to
 * RunOnSata, which prepares the drive, runs the front end and returns a RunResult. Show cases
 * queue the drive's replies with Answers; set cases look at the one sector sent and at whether the
 * SCT status was read. The last test skips the command line and calls the parsers' property
 * getters and setters directly on a drive.
 */
#include <functional>
#include <memory>

#include "AtaParserTestSupport.h"
#include "core/XmlProperty.h"
#include "parsers/ata/ErrorRecoveryControl.h"
#include "parsers/ata/PLICapTestTimeIntervalParser.h"
#include "parsers/ata/TempLoggingIntervalParser.h"
#include "parsers/ata/Word47ToggleParser.h"
#include "parsers/ata/WriteCacheReorderingStateParser.h"
#include "parsers/ata/WriteCacheStateParser.h"
#include "products/Products.h"

namespace
{
using namespace AtaParserTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimCommand;

// SMART opcode; Features D6h writes a log and D5h reads one. Log E0h takes SCT command sectors
// when written and gives the SCT status when read, so the same log number appears with both.
constexpr uint8_t Smart = 0xB0;
constexpr uint8_t WriteLog = 0xD6;
constexpr uint8_t ReadLog = 0xD5;

const std::vector<FeatureRow> Rows{
    {"ErrorRecoveryControl", &ErrorRecoveryControl::GetCLI, &ErrorRecoveryControl::RunCLI},
    {"PLICapTestTimeIntervalParser", &PLICapTestTimeIntervalParser::GetCLI, &PLICapTestTimeIntervalParser::RunCLI},
    {"TempLoggingIntervalParser", &TempLoggingIntervalParser::GetCLI, &TempLoggingIntervalParser::RunCLI},
    {"Word47ToggleParser", &Word47ToggleParser::GetCLI, &Word47ToggleParser::RunCLI},
    {"WriteCacheReorderingStateParser", &WriteCacheReorderingStateParser::GetCLI,
     &WriteCacheReorderingStateParser::RunCLI},
    {"WriteCacheStateParser", &WriteCacheStateParser::GetCLI, &WriteCacheStateParser::RunCLI},
};

// Counts reads of the SCT status sector, the trace a saves check leaves. It tells options that
// check the remaining saves from those that do not.
size_t StatusSectorReads(const std::vector<SimCommand>& commands)
{
    size_t reads = 0;
    for (const SimCommand& command : commands)
        if (command.Opcode() == Smart && command.Current().Features == ReadLog && command.Current().LbaLow == 0xE0)
            ++reads;
    return reads;
}

// The drive answers its SCT commands, in order, with these values; later ones get 0.
void Answers(TestDrive& drive, const std::vector<uint16_t>& values)
{
    // A reply added later is served before an earlier one, so the values go in from last to first.
    // With {2, 1} the 1 is added and then the 2, and the drive answers 2 to the first command and
    // 1 to the second.
    for (auto value = values.rbegin(); value != values.rend(); ++value)
        drive.ata->AddReply({Smart, WriteLog, 0xE0}, Returns(*value), true);
}

// Runs one command line on a drive of its own. The product matters because options are tied to
// product lines: -word47 works on Kastrin but ends with 118 on Belvorn.
RunResult RunOnSata(const std::vector<std::string>& arguments, std::function<void(TestDrive&)> shape = nullptr,
                    const std::string& product = PRODUCTS::Belvorn)
{
    FrontEnd front(Rows, Kind::Ata, product);
    // SavesLeft comes first so that shape can replace it: a case that sets 3 saves or an aborted
    // status read wins over the 1000. The lambda copies shape because it is called later, inside
    // Run.
    front.prepare = [shape](TestDrive& drive) {
        SavesLeft(drive, 1000);
        if (shape)
            shape(drive);
    };
    std::vector<std::string> all{"-drive_serial", "TESTSN01"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return front.Run(all);
}

struct ShowCase
{
    const char* name;
    std::vector<std::string> arguments;
    std::string product;
    std::vector<uint16_t> answers;
    // Words 0 to 4 of the expected sectors. Word 0 is the action (4 feature control, 3 error
    // recovery control), word 1 the function (2 asks for the state or timer, 3 for the option
    // flags), word 2 the feature code or the timer.
    std::vector<std::vector<uint16_t>> sent;
    std::vector<std::string> lines; // lines of the boxed table that must be printed
};

TEST(FeatureControlShow, EachOptionQueriesAndShowsItsRows)
{
    // The first answer fills the state row and the second the option flag row, so {10, 1} prints
    // 10 minute(s) and 1. Word 47 differs: the same state query goes out twice and the expected
    // row holds the state alone. The timers send one query for each timer shown, with 1 for read
    // and 2 for write in word 2, so write_timer alone sends one sector.
    const ShowCase cases[] = {
        {"PLI interval",
         {"-pli_test_time_interval"},
         PRODUCTS::Belvorn,
         {2, 1},
         {{4, 2, 0xD000, 0, 0}, {4, 3, 0xD000, 0, 0}},
         {"| PLI Cap Test Time Interval    | 2 minute(s) |", "| Option Flag: Non-volatile bit | 1           |"}},
        {"write cache state",
         {"-wc_state"},
         PRODUCTS::Belvorn,
         {2, 0},
         {{4, 2, 0x0001, 0, 0}, {4, 3, 0x0001, 0, 0}},
         {"| Write Cache State             | 2     |", "| Option Flag: Non-volatile bit | 0     |"}},
        {"temperature logging",
         {"-temp_logging_interval", "-volatile"},
         PRODUCTS::Belvorn,
         {10, 1},
         {{4, 2, 0x0003, 0, 0}, {4, 3, 0x0003, 0, 0}},
         {"| Temperature Logging interval  | 10 minute(s) |", "| Option Flag: Non-volatile bit | 1            |"}},
        {"word 47 enabled, sent twice",
         {"-word47"},
         PRODUCTS::Kastrin,
         {1, 1},
         {{4, 2, 0xD803, 0, 0}, {4, 2, 0xD803, 0, 0}},
         {"| Word 47 | Enabled |"}},
        {"word 47 disabled",
         {"-word47"},
         PRODUCTS::Kastrin_Pelunai,
         {0, 0},
         {{4, 2, 0xD803, 0, 0}, {4, 2, 0xD803, 0, 0}},
         {"| Word 47 | Disabled |"}},
        {"word 47 other state",
         {"-word47"},
         PRODUCTS::Kastrin,
         {2, 2},
         {{4, 2, 0xD803, 0, 0}, {4, 2, 0xD803, 0, 0}},
         {"| Word 47 |       |"}},
        {"reordering enabled",
         {"-wc_reordering_state"},
         PRODUCTS::Belvorn,
         {1, 1},
         {{4, 2, 0x0002, 0, 0}, {4, 3, 0x0002, 0, 0}},
         {"| Write Cache Reordering State  | enabled |", "| Option Flag: Non-volatile bit | 1       |"}},
        {"reordering unknown state",
         {"-wc_reordering_state"},
         PRODUCTS::Belvorn,
         {3, 0},
         {{4, 2, 0x0002, 0, 0}, {4, 3, 0x0002, 0, 0}},
         {"| Write Cache Reordering State  | Unkown |"}},
        {"both timers, read first",
         {"-error_recovery_control"},
         PRODUCTS::Belvorn,
         {50, 70},
         {{3, 2, 1, 0, 0}, {3, 2, 2, 0, 0}},
         {"| Timer                      | Value (100ms units) |",
          "| Error Read Recovery Timer  | 50                  |",
          "| Error Write Recovery Timer | 70                  |"}},
        {"write timer alone",
         {"-error_recovery_control", "write_timer"},
         PRODUCTS::Belvorn,
         {70},
         {{3, 2, 2, 0, 0}},
         {"| Error Write Recovery Timer | 70                  |"}},
    };
    for (const ShowCase& c : cases)
    {
        const RunResult run = RunOnSata(
            c.arguments, [&c](TestDrive& d) { Answers(d, c.answers); }, c.product);
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.output;
        EXPECT_EQ(SctSectors(run.commands), c.sent) << c.name;
        // Lines are searched with their padding, so a changed column width fails here as well as a
        // wrong value.
        for (const std::string& line : c.lines)
            EXPECT_NE(run.output.find(line), std::string::npos) << c.name << ": " << line << "\n" << run.output;
        EXPECT_EQ(StatusSectorReads(run.commands), 0u) << c.name; // a show runs no saves check
    }
}

TEST(FeatureControlShow, AFailedOptionFlagsQueryLeavesUnknown)
{
    for (const char* option :
         {"-wc_state", "-temp_logging_interval", "-wc_reordering_state", "-pli_test_time_interval"})
    {
        const RunResult run = RunOnSata({option}, [](TestDrive& d) {
            // Added before the answer below, so it is served after it: the state query gets 1 and
            // the option flags query is refused. The run still ends with 0, since the state itself
            // is known.
            d.ata->AddReply({Smart, WriteLog, 0xE0}, SimAtaReply::Abort(), true);
            Answers(d, {1});
        });
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_NE(run.output.find("| Option Flag: Non-volatile bit | Unknown"), std::string::npos) << option << "\n"
                                                                                                   << run.output;
    }
}

TEST(FeatureControlShow, FailuresPrintNoTable)
{
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        std::string product;
        std::function<void(TestDrive&)> shape;
        int status;
        size_t sectors;
    } cases[] = {
        {"outside the SATA line", {"-pli_test_time_interval"}, "Merrowick", nullptr, 118, 0},
        {"word 47 on another product", {"-word47"}, PRODUCTS::Belvorn, nullptr, 118, 0},
        {"timers outside the SATA line", {"-error_recovery_control"}, "Merrowick", nullptr, 118, 0},
        {"RAID volume", {"-wc_state"}, PRODUCTS::Belvorn, [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, 97, 0},
        {"state query refused",
         {"-wc_state"},
         PRODUCTS::Belvorn,
         [](TestDrive& d) {
             // Without the last argument the refusal is not used up by one command. Two sectors
             // are expected even though the first is refused.
             d.ata->AddReply({Smart, WriteLog, 0xE0}, SimAtaReply::Abort());
         },
         116,
         2},
        {"write timer refused after the read timer",
         {"-error_recovery_control"},
         PRODUCTS::Belvorn,
         [](TestDrive& d) {
             // Added first, so it is served after the 50: the read timer succeeds and the write
             // timer fails.
             d.ata->AddReply({Smart, WriteLog, 0xE0}, SimAtaReply::Abort(), true);
             Answers(d, {50});
         },
         116,
         2},
    };
    for (const auto& c : cases)
    {
        const RunResult run = RunOnSata(c.arguments, c.shape, c.product);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(SctSectors(run.commands).size(), c.sectors) << c.name;
        // The two headings stand for the feature tables and the timer table. A value already read,
        // such as the 50 above, must not show up in a partial table.
        EXPECT_EQ(run.output.find("| Field"), std::string::npos) << c.name;
        EXPECT_EQ(run.output.find("| Timer"), std::string::npos) << c.name;
    }
}

struct SetCase
{
    const char* name;
    std::vector<std::string> arguments;
    std::string product;
    // The function in word 1 is 1 for a set. Feature options put the value in word 3 and the flag
    // in word 4, where 1 asks for a setting that survives a power cycle and -volatile gives 0. The
    // timers leave word 4 at 0.
    std::vector<uint16_t> sector; // words 0 to 4
    bool savesCheck;
};

TEST(FeatureControlSet, EachOptionSendsOneSectorWithItsFlags)
{
    // A number is read up to the first character that cannot belong to it: 5min sends 5 and 1.5
    // sends 1. 65535 fills the 16-bit word. Word 47 keeps flag 1 even with -volatile, and its
    // Disable sends 0 where reordering sends 2.
    const SetCase cases[] = {
        {"PLI persistent", {"-pli_test_time_interval", "6"}, PRODUCTS::Belvorn, {4, 1, 0xD000, 6, 1}, false},
        {"PLI volatile", {"-pli_test_time_interval", "5", "-volatile"}, PRODUCTS::Belvorn, {4, 1, 0xD000, 5, 0}, false},
        {"PLI zero", {"-pli_test_time_interval", "0"}, PRODUCTS::Belvorn, {4, 1, 0xD000, 0, 1}, false},
        {"cache state", {"-wc_state", "3"}, PRODUCTS::Belvorn, {4, 1, 0x0001, 3, 1}, true},
        {"cache state volatile", {"-wc_state", "1", "-volatile"}, PRODUCTS::Belvorn, {4, 1, 0x0001, 1, 0}, true},
        {"logging 65535", {"-temp_logging_interval", "65535"}, PRODUCTS::Belvorn, {4, 1, 0x0003, 0xFFFF, 1}, false},
        {"logging 10 volatile",
         {"-temp_logging_interval", "10", "-volatile"},
         PRODUCTS::Belvorn,
         {4, 1, 0x0003, 10, 0},
         false},
        {"logging read up to a letter",
         {"-temp_logging_interval", "5min"},
         PRODUCTS::Belvorn,
         {4, 1, 0x0003, 5, 1},
         false},
        {"word 47 ENABLE", {"-word47", "ENABLE"}, PRODUCTS::Kastrin, {4, 1, 0xD803, 1, 1}, true},
        {"word 47 Disable ignores -volatile",
         {"-word47", "Disable", "-volatile"},
         PRODUCTS::Kastrin,
         {4, 1, 0xD803, 0, 1},
         true},
        {"reordering Enable", {"-wc_reordering_state", "Enable"}, PRODUCTS::Belvorn, {4, 1, 0x0002, 1, 1}, true},
        {"reordering DISABLE volatile",
         {"-wc_reordering_state", "DISABLE", "-volatile"},
         PRODUCTS::Belvorn,
         {4, 1, 0x0002, 2, 0},
         true},
        {"read timer 65535",
         {"-error_recovery_control", "read_timer", "65535"},
         PRODUCTS::Belvorn,
         {3, 1, 1, 0xFFFF, 0},
         false},
        {"write timer one and a half",
         {"-error_recovery_control", "write_timer", "1.5"},
         PRODUCTS::Belvorn,
         {3, 1, 2, 1, 0},
         false},
    };
    for (const SetCase& c : cases)
    {
        const RunResult run = RunOnSata(c.arguments, nullptr, c.product);
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.output;
        // A list of exactly one sector also proves that no query follows the set.
        EXPECT_EQ(SctSectors(run.commands), (std::vector<std::vector<uint16_t>>{c.sector})) << c.name;
        EXPECT_EQ(StatusSectorReads(run.commands), c.savesCheck ? 1u : 0u) << c.name;
        EXPECT_EQ(run.output.find("| Field"), std::string::npos) << c.name; // a change shows nothing
    }
}

TEST(FeatureControlSet, SavesCheckWarnsOrCancels)
{
    for (const char* option : {"-wc_state", "-wc_reordering_state", "-word47"})
    {
        // -wc_state takes a number, the other two a word.
        const std::string value = std::string(option) == "-wc_state" ? "2" : "enable";
        const std::string product = std::string(option) == "-word47" ? PRODUCTS::Kastrin : PRODUCTS::Belvorn;

        // A low count is a warning, not a stop: with 3 saves left the text is printed and the
        // sector still goes out.
        const RunResult few = RunOnSata(
            {option, value}, [](TestDrive& d) { SavesLeft(d, 3); }, product);
        EXPECT_EQ(few.status, 0) << option;
        EXPECT_NE(few.output.find("Warning: The number of SCT saves remaining = 3"), std::string::npos) << option;
        EXPECT_EQ(SctSectors(few.commands).size(), 1u) << option;

        const RunResult unreadable = RunOnSata(
            {option, value},
            [](TestDrive& d) {
                // The refused status read leaves the count unknown. That cancels the change with
                // 81 before an SCT sector is sent.
                d.ata->AddReply({Smart, ReadLog, 0xE0}, SimAtaReply::Abort());
            },
            product);
        EXPECT_EQ(unreadable.status, 81) << option;
        EXPECT_NE(unreadable.output.find("Canceled."), std::string::npos) << option;
        EXPECT_TRUE(SctSectors(unreadable.commands).empty()) << option;
    }
}

TEST(FeatureControlArguments, RefusedBeforeAnythingIsSent)
{
    // Each option has its own status for a bad value. The limits pair with the accepted cases: PLI
    // takes 6 but not 7, logging takes 65535 but not 65536. Logging refuses 0, which PLI accepts.
    // Timer names must match in case, unlike enable and disable, and must come before the value.
    // An extra argument gives 161 on PLI, logging, word 47 and reordering, but 158 on the timers.
    const struct
    {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{"-pli_test_time_interval", "7"}, 164},
        {{"-pli_test_time_interval", "abc"}, 164},
        {{"-pli_test_time_interval", ""}, 164},
        {{"-pli_test_time_interval", "."}, 164},
        {{"-pli_test_time_interval", "1", "2"}, 161},
        {{"-wc_state", "."}, 163},
        {{"-wc_state", "x2"}, 163},
        {{"-wc_state", "."}, 163},
        {{"-wc_state", "x2"}, 163},
        {{"-wc_state", "abc"}, 163},
        {{"-wc_state", "."}, 163},
        {{"-wc_state", "x2"}, 163},
        {{"-temp_logging_interval", "0"}, 162},
        {{"-temp_logging_interval", "65536"}, 162},
        {{"-temp_logging_interval", "abc"}, 162},
        {{"-temp_logging_interval", ""}, 162},
        {{"-temp_logging_interval", "2", "3"}, 161},
        {{"-word47", "on"}, 73},
        {{"-word47", "enable", "disable"}, 161},
        {{"-wc_reordering_state", "on"}, 165},
        {{"-wc_reordering_state", "1"}, 165},
        {{"-wc_reordering_state", "enable", "x"}, 161},
        {{"-error_recovery_control", "read"}, 158},
        {{"-error_recovery_control", "Read_Timer"}, 158},
        {{"-error_recovery_control", "5", "read_timer"}, 158},
        {{"-error_recovery_control", "read_timer", "65536"}, 158},
        {{"-error_recovery_control", "read_timer", "abc"}, 158},
        {{"-error_recovery_control", "read_timer", "."}, 158},
        {{"-error_recovery_control", "write_timer", ""}, 158},
        {{"-error_recovery_control", "read_timer", "1", "2"}, 158},
    };
    for (const auto& c : cases)
    {
        const RunResult run = RunOnSata(c.arguments);
        std::string text;
        // Brackets keep an empty argument visible in the failure text, as [].
        for (const std::string& a : c.arguments)
            text += "[" + a + "]";
        EXPECT_EQ(run.status, c.status) << text;
        // Not even the saves check may run for a bad value, so the command list must be empty.
        EXPECT_TRUE(run.commands.empty()) << text;
    }

    FrontEnd front(Rows);
    for (const char* option : {"-wc_state", "-word47", "-error_recovery_control", "-wc_reordering_state"})
        EXPECT_EQ(front.Run({option}).status, 73) << option; // no drive selected
}

TEST(FeatureControlMessages, PropertiesReadAndSetThroughTheParsers)
{
    ParentedDrive sata(Kind::Ata, PRODUCTS::Belvorn);
    SavesLeft(sata.drive, 1000);
    Answers(sata.drive, {2, 1});
    Attribute key(DevAttr::WriteCacheState);
    // The getter hands over an object that the caller must delete, hence the unique_ptr. The first
    // queued answer, 2, becomes its Value.
    std::unique_ptr<XmlMessaging::Property> read(WriteCacheStateParser::GetCimProperty(&key, &sata.drive));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Value, "2");
    EXPECT_EQ(read->GetProperty("status"), "0");

    std::unique_ptr<XmlMessaging::Property> noDevice(WriteCacheStateParser::GetCimProperty(&key, nullptr));
    ASSERT_NE(noDevice, nullptr);
    EXPECT_EQ(noDevice->Value, "");

    ParentedDrive nvme(Kind::Nvme, "Merrowick");
    EXPECT_EQ(WriteCacheStateParser::GetCimProperty(&key, &nvme.drive), nullptr); // 118 gives no property

    XmlMessaging::Property property;
    property.SetProperty("name", "TempLoggingInterval");
    // A number out of range gives 162 as on the command line, but text that is no number gives 73
    // here, where the command line gives 162.
    const struct
    {
        std::string value;
        FeatureStatus status;
    } cases[] = {{"0", 162}, {"65536", 162}, {"abc", 73}, {"", 73}, {"15", 0}};
    for (const auto& c : cases)
    {
        property.Value = c.value;
        EXPECT_EQ(TempLoggingIntervalParser::SetCimProperty(&property, &sata.drive), c.status) << c.value;
    }
    // 2 would be in range for this setter, so the 73 comes from the name alone.
    property.SetProperty("name", "WriteCacheState");
    property.Value = "2";
    EXPECT_EQ(TempLoggingIntervalParser::SetCimProperty(&property, &sata.drive), 73); // another key

    XmlMessaging::Property timer;
    timer.SetProperty("name", "WriteErrorRecoveryTimer");
    timer.Value = "70000"; // cut to 16 bits, no range test
    // Drops the commands of the calls above, so the comparison sees the timer's sector alone.
    sata.drive.ata->ClearCommands();
    EXPECT_EQ(ErrorRecoveryControl::SetCimProperty(&timer, &sata.drive), 0);
    // 70000 less 65536 leaves 4464 in word 3.
    EXPECT_EQ(SctSectors(sata.drive.ata->Commands()),
              (std::vector<std::vector<uint16_t>>{{3, 1, 2, static_cast<uint16_t>(70000), 0}}));
}

} // namespace
