/*
 * Passes argument lists for the SCT settings options to a front end over a simulated drive, then
 * checks the exit status, the printed text and the SCT sectors written. A test may first set the
 * front end's prepare hook to give the drive a product, firmware, log or reply, and then call Run,
 * whose result holds the status, output and commands. Sent reduces those commands to action,
 * function and six words, compared in order with expectations built by Sector. Larger sets of
 * inputs are tables of rows fed to parameterized tests. Two tests bypass the front end: one
 * inspects the power options' parsers, the other a log record.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "features/settings/SCT_Custom_PHY.h"
#include "features/settings/SCT_NCQ_Supported.h"
#include "features/settings/SCT_PHY_Speed.h"
#include "features/settings/SCT_Physical_Sector_Size.h"
#include "features/settings/SCT_Power_Governor_Avg_Power.h"
#include "features/settings/SCT_Power_Governor_Burst_Power.h"
#include "features/settings/SCT_SSC.h"
#include "features/settings/SettingsTestSupport.h"
#include "support/CapturedLog.h"
#include "support/StdoutCapture.h"

namespace
{

using namespace SettingsTest;

const std::string Saves100Firmware = "BKF10100"; // Belvorn, maker's variant, below the level that counts saves

// Pairs each setting's parser factory with its run function under the setting's name. Tests build
// their own front end from this list, so a hook or second drive set in one does not carry over to
// another. An option left out here cannot be reached through Run.
FrontEnd SettingsFrontEnd()
{
    return FrontEnd({
        {"SCT_Custom_PHY", &SCT_Custom_PHY::GetCLI, &SCT_Custom_PHY::RunCLI},
        {"SCT_NCQ_Supported", &SCT_NCQ_Supported::GetCLI, &SCT_NCQ_Supported::RunCLI},
        {"SCT_PHY_Speed", &SCT_PHY_Speed::GetCLI, &SCT_PHY_Speed::RunCLI},
        {"SCT_Physical_Sector_Size", &SCT_Physical_Sector_Size::GetCLI, &SCT_Physical_Sector_Size::RunCLI},
        {"SCT_Power_Governor_Avg_Power", &SCT_Power_Governor_Avg_Power::GetCLI,
         &SCT_Power_Governor_Avg_Power::RunCLI},
        {"SCT_Power_Governor_Burst_Power", &SCT_Power_Governor_Burst_Power::GetCLI,
         &SCT_Power_Governor_Burst_Power::RunCLI},
        {"SCT_SSC", &SCT_SSC::GetCLI, &SCT_SSC::RunCLI},
    });
}

// The action, function and words 2 to 7 of each SCT sector sent, in order.
struct SentSector
{
    uint16_t action;
    uint16_t function;
    // Holds six entries on both sides of a comparison. The defaulted equality also compares vector
    // lengths, so a shorter list would differ even if its missing words were zero.
    std::vector<uint16_t> words;
    bool operator==(const SentSector&) const = default;
};

// GoogleTest prints sectors through this when a comparison fails. Values come out in hex, so
// Sector(4, 1, {0xD800, 0, 1}) reads 4/1[d800 0 1 0 0 0 ]. The closing std::dec matters because
// the base sticks to the stream and would change numbers printed later.
std::ostream& operator<<(std::ostream& stream, const SentSector& sector)
{
    stream << std::hex << sector.action << "/" << sector.function << "[";
    for (uint16_t word : sector.words)
        stream << word << " ";
    return stream << "]" << std::dec;
}

// Keeps just the writes that SctWrites picks out, in the order of the run. An empty result
// therefore means no SCT sector was written, not that the drive received no command; tests that
// need the stronger claim look at run.commands.
std::vector<SentSector> Sent(const RunResult& run)
{
    std::vector<SentSector> sectors;
    for (const SimCommand& write : SctWrites(run.commands))
        sectors.push_back({Word(write, 0), Word(write, 1), Words(write, 2, 6)});
    return sectors;
}

SentSector Sector(uint16_t action, uint16_t function, std::vector<uint16_t> words = {})
{
    // Pads with zeros to the six words that Sent extracts, so an expectation also asserts that the
    // words it leaves out were sent as zero. A list longer than six would be cut without notice.
    words.resize(6, 0);
    return {action, function, words};
}

const std::string Ok = "Completed successfully.";

// An empty text is found in every output, so a table row whose line is "" passes this check
// without demanding any wording.
bool Has(const std::string& output, const std::string& text)
{
    return output.find(text) != std::string::npos;
}

// ---- NCQ support ----

TEST(NcqSupport, RunsOnlyOnAListOfOneDrive)
{
    FrontEnd frontEnd = SettingsFrontEnd();
    // With two drives and no selector the run ends in 73 and writes nothing. The same option is
    // accepted further down without a selector once the second drive is gone.
    frontEnd.secondDrive = true;
    RunResult run = frontEnd.Run({"-enable_ncq_support"});
    EXPECT_EQ(run.status, 73);
    EXPECT_TRUE(Sent(run).empty());

    frontEnd.secondDrive = false;
    // Enable wins when both options are given. The state in word 3 is inverted against the
    // option's name: enabling sends 0 and disabling, in the next run, sends 1.
    run = frontEnd.Run({"-enable_ncq_support", "-disable_ncq_support"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Sent(run), (std::vector<SentSector>{Sector(4, 1, {0xD800, 0, 1})}));

    run = frontEnd.Run({"-drive_index", "0", "-disable_ncq_support"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Sent(run), (std::vector<SentSector>{Sector(4, 1, {0xD800, 1, 1})}));
}

TEST(NcqSupport, HiddenFromHelp)
{
    FrontEnd frontEnd = SettingsFrontEnd();
    const RunResult run = frontEnd.Run({"-help"});
    // The second expectation keeps this one meaningful: it proves that the help was printed, so
    // the missing name is not just the result of empty output.
    EXPECT_FALSE(Has(run.output, "ncq_support"));
    EXPECT_TRUE(Has(run.output, "-physical_sector_size [state]"));
}

// ---- Physical sector size ----

struct SectorSizeCase
{
    // Also becomes the suffix of the generated test name, so it must be unique within its table
    // and made of letters and digits.
    const char* name;
    std::vector<std::string> values;
    int status;
    std::vector<SentSector> sent;
    const char* line; // a line the run prints, or "" for none besides the status
};

// Makes GoogleTest describe a row by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& stream, const SectorSizeCase& c)
{
    return stream << c.name;
}

// No value means show, sent as function 2; a value means set, sent as function 1 with the state in
// word 3 and a 1 in word 4. The rows with status 73 expect no sector, so a bad value has to be
// caught before the write.
const SectorSizeCase SectorSizeCases[] = {
    {"ShowFourK", {}, 0, {Sector(4, 2, {0xD801})}, "Physical Sector Size = 4K Bytes\n"},
    {"SetOne", {"1"}, 0, {Sector(4, 1, {0xD801, 1, 1})}, ""},
    {"SetZero", {"0"}, 0, {Sector(4, 1, {0xD801, 0, 1})}, ""},
    // The numeric test accepts "1.5" and the conversion reads its integer part.
    {"OnePointFive", {"1.5"}, 0, {Sector(4, 1, {0xD801, 1, 1})}, ""},
    {"Two", {"2"}, 73, {}, "Error: Invalid state value provided. The value can be either 0 or 1.\n"},
    {"Letters", {"abc"}, 73, {}, ""},
    // Texts the numeric test lets through but that hold no number: never state 0.
    {"Point", {"."}, 73, {}, ""},
    {"Minus", {"-"}, 73, {}, ""},
    {"Empty", {""}, 73, {}, ""},
    {"TwoValues", {"0", "1"}, 73, {}, ""},
};

class PhysicalSectorSizeTest : public ::testing::TestWithParam<SectorSizeCase>
{
};

TEST_P(PhysicalSectorSizeTest, Values)
{
    const SectorSizeCase& c = GetParam();
    FrontEnd frontEnd = SettingsFrontEnd();
    // Returns takes the low byte first, so this reply stands for the value 1, which the row
    // without values expects to see printed as 4K. It is prepared for the other rows too, where
    // the printed size is not checked.
    frontEnd.prepare = [](SataDrive& drive) { drive.sim->AddReply({SmartCommand, SmartWriteLog}, Returns(1, 0)); };
    std::vector<std::string> arguments{"-drive_index", "0", "-physical_sector_size"};
    // An empty list leaves the option as the last argument with no value, which selects the show
    // path.
    arguments.insert(arguments.end(), c.values.begin(), c.values.end());
    const RunResult run = frontEnd.Run(arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(Sent(run), c.sent);
    if (*c.line != '\0')
    {
        EXPECT_TRUE(Has(run.output, c.line)) << run.output;
    }
    // True for any successful row whatever it prints; the check bites on refusals, which must not
    // mention a size.
    EXPECT_FALSE(Has(run.output, "Physical Sector Size") && c.status != 0);
}

INSTANTIATE_TEST_SUITE_P(Values, PhysicalSectorSizeTest, ::testing::ValuesIn(SectorSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicalSectorSize, RefusalsPrintNoSize)
{
    FrontEnd frontEnd = SettingsFrontEnd();
    // This product is refused with 118 for both showing and setting. The hook stays in place
    // between the two runs, since Run is called again on the same front end.
    frontEnd.prepare = [](SataDrive& drive) { drive.Set(DevAttr::Product, std::string("Polvary")); };
    RunResult run = frontEnd.Run({"-drive_index", "0", "-physical_sector_size"});
    EXPECT_EQ(run.status, 118);
    EXPECT_TRUE(Sent(run).empty());
    run = frontEnd.Run({"-drive_index", "0", "-physical_sector_size", "1"});
    EXPECT_EQ(run.status, 118);

    // The new hook replaces the product hook, so the drive is accepted again and the failure now
    // comes from the aborted write. The error line must appear without a size line, as no value
    // was returned.
    frontEnd.prepare = [](SataDrive& drive) { drive.sim->AddReply({SmartCommand, SmartWriteLog}, SimAtaReply::Abort()); };
    run = frontEnd.Run({"-drive_index", "0", "-physical_sector_size"});
    EXPECT_EQ(run.status, 116);
    EXPECT_FALSE(Has(run.output, "Physical Sector Size"));
    EXPECT_TRUE(Has(run.output, "Error: Write SMART Log command failed."));

    frontEnd.prepare = nullptr;
    // No selector is given, and this option then refuses with 73, whereas the NCQ option runs on a
    // list of one drive.
    run = frontEnd.Run({"-physical_sector_size"});
    EXPECT_EQ(run.status, 73);
    EXPECT_TRUE(Sent(run).empty());
}

// ---- Power governor readouts ----

TEST(PowerGovernorReadouts, MilliwattsFromTheReturnedValue)
{
    FrontEnd frontEnd = SettingsFrontEnd();
    frontEnd.prepare = [](SataDrive& drive) {
        // Low byte 0x10 and high byte 0x27 form 0x2710, which is 10000. Swapped bytes would give
        // 0x1027, or 4135, so the expected text also fixes the byte order.
        drive.sim->AddReply({SmartCommand, SmartWriteLog}, Returns(0x10, 0x27));
    };
    RunResult run = frontEnd.Run({"-drive_index", "0", "-pg_average"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.output, "Power governor average power = 10000 Milliwatts\n")) << run.output;
    EXPECT_EQ(Sent(run), (std::vector<SentSector>{Sector(4, 2, {0xD004})}));

    // Zero is a valid reading and must be printed as such, not treated as a missing value. The
    // burst setting differs from the average in its word 2, 0xD003 instead of 0xD004.
    frontEnd.prepare = [](SataDrive& drive) { drive.sim->AddReply({SmartCommand, SmartWriteLog}, Returns(0, 0)); };
    run = frontEnd.Run({"-drive_index", "0", "-pg_burst"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.output, "Power governor burst power = 0 Milliwatts\n")) << run.output;
    EXPECT_EQ(Sent(run), (std::vector<SentSector>{Sector(4, 2, {0xD003})}));

    // Without a selector, even with one drive.
    run = frontEnd.Run({"-pg_average"});
    EXPECT_EQ(run.status, 73);
    EXPECT_TRUE(Sent(run).empty());

    // A drive of this product is refused with 118 before a readout is printed.
    frontEnd.prepare = [](SataDrive& drive) { drive.Set(DevAttr::Product, std::string("Olvast SLC")); };
    run = frontEnd.Run({"-drive_index", "0", "-pg_burst"});
    EXPECT_EQ(run.status, 118);
    EXPECT_FALSE(Has(run.output, "Milliwatts"));
}

// The two power options share their wording; each names its own setting in it.
TEST(PowerGovernorReadouts, HelpNamesTheSetting)
{
    const struct
    {
        CLIParser* (*getCLI)();
        const char* option;
        const char* description;
    } cases[] = {
        {&SCT_Power_Governor_Avg_Power::GetCLI, "-pg_average",
         "Display the selected drive's power governor average power setting. Value is returned in miliwatts."},
        {&SCT_Power_Governor_Burst_Power::GetCLI, "-pg_burst",
         "Display the selected drive's power governor burst power setting. Value is returned in miliwatts."},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<CLIParser> parser(c.getCLI());
        // An assertion rather than an expectation, because it leaves the test at once and so keeps
        // front() below from being called on an empty list.
        ASSERT_EQ(parser->GetParameters().size(), 1u);
        const CLIParameter* option = parser->GetParameters().front();
        EXPECT_EQ(option->GetName(), c.option);
        EXPECT_EQ(option->GetType(), CLIType::Flag) << c.option;
        EXPECT_EQ(option->GetGroup(), CLIGroup::Feature) << c.option;
        // Descriptions and examples are compared as whole lists, letter for letter, so a change of
        // wording or an extra entry in either option has to be made here as well.
        EXPECT_EQ(option->GetDescriptions(), std::vector<std::string>{c.description}) << c.option;
        EXPECT_EQ(option->GetExamples(), std::vector<std::string>{std::string("-drive_index 1 ") + c.option})
            << c.option;
        // The parser does not own its records.
        for (CLIParameter* record : parser->GetParameters())
            delete record;
    }
}

// ---- Custom PHY configuration ----

struct PhyConfigCase
{
    const char* name;
    std::vector<std::string> values;
    // Null leaves the simulated drive as the front end supplies it. Rows that need another
    // product, firmware, log or reply set it here, before the run starts.
    std::function<void(SataDrive&)> prepare;
    int status;
    std::vector<SentSector> sent;
    std::vector<std::string> lines; // lines of the output, in order
};

std::ostream& operator<<(std::ostream& stream, const PhyConfigCase& c)
{
    return stream << c.name;
}

// The sector expected right after a setting write that succeeded. It must be defined above the
// tables that copy it, because objects in one source file are initialized in the order they
// appear.
const SentSector Cominit = Sector(0xC100, 0);

// The configuration number travels as the function of action 0xC002, and configuration 6 adds six
// hex values in words 2 to 7. A bad number gives 184 and bad custom values give 198. The row with
// 65539 guards against narrowing: it is 0x10003, whose low 16 bits are 3, so a cut to one word
// would wrongly select configuration 3.
const PhyConfigCase PhyConfigCases[] = {
    {"Client", {"1"}, nullptr, 0, {Sector(0xC002, 1), Cominit},
     {"Successfully set drive's PHY Config to 1\nPlease power cycle the drive.\n"}},
    // The configuration text is echoed as typed; extra values are not looked at.
    {"TypedWithZero", {"02", "7"}, nullptr, 0, {Sector(0xC002, 2), Cominit},
     {"Successfully set drive's PHY Config to 02\n"}},
    {"Custom", {"6", "a", "b", "0x0C", "d", "e", "f"}, nullptr, 0,
     {Sector(0xC002, 6, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF}), Cominit}, {}},
    {"NoValue", {}, nullptr, 184, {}, {}},
    {"Four", {"4"}, nullptr, 184, {}, {}},
    {"Seven", {"7"}, nullptr, 184, {}, {}},
    {"LowBitsThree", {"65539"}, nullptr, 184, {}, {}},
    // A text that reads as no number would pick configuration 0.
    {"Letters", {"abc"}, nullptr, 184, {}, {}},
    {"Point", {"."}, nullptr, 184, {}, {}},
    {"CustomNoValues", {"6"}, nullptr, 198, {}, {}},
    {"CustomSevenValues", {"6", "1", "2", "3", "4", "5", "6", "7"}, nullptr, 198, {}, {}},
    {"CustomAboveFF", {"6", "1", "2", "3", "4", "5", "100"}, nullptr, 198, {}, {}},
    {"CustomNotHex", {"6", "1", "2", "3", "4", "5", "G1"}, nullptr, 198, {}, {"Invalid parameter value given: G1\n"}},
    // The prefix alone, or nothing, holds no value: it would be sent as 0.
    {"CustomPrefixOnly", {"6", "1", "2", "3", "4", "5", "0x"}, nullptr, 198, {}, {"Invalid parameter value given: 0x\n"}},
    {"CustomEmpty", {"6", "", "2", "3", "4", "5", "6"}, nullptr, 198, {}, {"Invalid parameter value given: \n"}},
    {"ServerOnDrisdel",
     {"3"},
     [](SataDrive& d) {
         // Differs from the next row just in letter case, with the same firmware, and is refused
         // with 118: the product comparison is case sensitive.
         d.Set(DevAttr::Product, std::string("DRISDEL 3"));
         d.Set(DevAttr::Firmware, std::string("DKF143"));
     },
     118, {}, {}},
    {"ServerQualifies",
     {"3"},
     [](SataDrive& d) {
         // The accepted pair for configuration 3. The rows after it keep this product and change
         // the firmware, so their 183 comes from the firmware alone.
         d.Set(DevAttr::Product, std::string("Drisdel 3"));
         d.Set(DevAttr::Firmware, std::string("DKF143"));
     },
     0, {Sector(0xC002, 3), Cominit}, {}},
    {"ServerFirmware42",
     {"3"},
     [](SataDrive& d) {
         // One below the accepted DKF143, which places the limit between the two numbers.
         d.Set(DevAttr::Product, std::string("Drisdel 3"));
         d.Set(DevAttr::Firmware, std::string("DKF142"));
     },
     183, {}, {}},
    {"ServerShortFirmware",
     {"3"},
     [](SataDrive& d) {
         // A firmware text that ends before its digits must be refused like one that is too low,
         // without reading past its end.
         d.Set(DevAttr::Product, std::string("Drisdel 3"));
         d.Set(DevAttr::Firmware, std::string("DKF"));
     },
     183, {}, {}},
    {"ServerOnDisabledDrive",
     {"3"},
     [](SataDrive& d) { d.Set(DevAttr::ErrorString, std::string("Disabled")); },
     253, {}, {}},
    {"OutsideSataLine", {"1"}, [](SataDrive& d) { d.Set(DevAttr::Product, std::string("Olvast SLC")); }, 118, {}, {}},
    {"CommandFails",
     {"1"},
     [](SataDrive& d) { d.sim->AddReply({SmartCommand, SmartWriteLog}, SimAtaReply::Abort(), true); },
     116, {Sector(0xC002, 1)}, {"Failed to set drive's PHY Config to 1\n"}},
    // COMINIT's own failure does not change the outcome.
    {"CominitFails",
     {"0"},
     [](SataDrive& d) {
         d.sim->AddReply({SmartCommand, SmartWriteLog}, SimAtaReply::Abort());
         // Added last and marked true, this reply has to answer the setting write and then be used
         // up, leaving the abort for COMINIT. If the abort met the setting write instead, the
         // status would be 116, as in the row above.
         d.sim->AddReply({SmartCommand, SmartWriteLog}, SimAtaReply::Data({}), true);
     },
     0, {Sector(0xC002, 0), Cominit}, {"Successfully set drive's PHY Config to 0\n"}},
    {"SavesUnreadable",
     {"1"},
     [](SataDrive& d) { d.sim->AddReply({SmartCommand, SmartReadLog, 0xE0}, SimAtaReply::Abort()); },
     81, {}, {"Error: Failed to read the remaining number of SCT saves.\n"}},
    {"SavesLow",
     {"1"},
     [](SataDrive& d) { d.SetSavesRemaining(7); },
     0, {Sector(0xC002, 1), Cominit},
     {"Warning: The number of SCT saves remaining = 7\n", "Successfully set drive's PHY Config to 1\n"}},
    {"SavesNone",
     {"1"},
     [](SataDrive& d) { d.SetSavesRemaining(0); },
     0, {Sector(0xC002, 1), Cominit},
     {"Warning: The number of SCT saves remaining has reached 0. Settings will NOT persist over power-cycle!\n",
      "Successfully set drive's PHY Config to 1\n"}},
    // What the user typed is echoed as it is: no markup is rendered and no marker removed.
    {"EchoedPlain", {"2TRANS_<c:RED>x</c>"}, nullptr, 0, {Sector(0xC002, 2), Cominit},
     {"Successfully set drive's PHY Config to 2TRANS_<c:RED>x</c>\n"}},
};

class PhyConfigTest : public ::testing::TestWithParam<PhyConfigCase>
{
};

TEST_P(PhyConfigTest, Run)
{
    const PhyConfigCase& c = GetParam();
    FrontEnd frontEnd = SettingsFrontEnd();
    frontEnd.prepare = c.prepare;
    std::vector<std::string> arguments{"-drive_index", "0", "-set_phy_config"};
    arguments.insert(arguments.end(), c.values.begin(), c.values.end());
    const RunResult run = frontEnd.Run(arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(Sent(run), c.sent);
    // Each search starts behind the previous match, which enforces the order: for seven saves
    // left, the warning must come before the success line. After a miss the position stays put, so
    // the remaining lines are still checked and reported.
    size_t from = 0;
    for (const std::string& line : c.lines)
    {
        const size_t at = run.output.find(line, from);
        EXPECT_NE(at, std::string::npos) << line << "\n" << run.output;
        from = at == std::string::npos ? from : at + line.size();
    }
    // Success and a failed write (116) both print a line containing this text, so they are exempt.
    // A refusal must not suggest that a write was tried.
    if (c.status != 0 && c.status != 116 && c.status != 4)
    {
        EXPECT_FALSE(Has(run.output, "PHY Config to")) << run.output;
    }
    // A value refused is refused before anything reaches the drive.
    if (c.status == 184 || c.status == 198)
    {
        // Looks at the full command list, which is stricter than Sent: even the read of the
        // remaining saves must not have happened.
        EXPECT_TRUE(run.commands.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Values, PhyConfigTest, ::testing::ValuesIn(PhyConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhyConfig, ExemptFirmwareSendsNoSavesRead)
{
    FrontEnd frontEnd = SettingsFrontEnd();
    // The drive as supplied does read the saves log, which is why the unreadable log row above
    // ends in 81. With this firmware the setting must succeed without touching log 0xE0.
    frontEnd.prepare = [](SataDrive& d) { d.Set(DevAttr::Firmware, Saves100Firmware); };
    const RunResult run = frontEnd.Run({"-drive_index", "0", "-set_phy_config", "0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(SmartLogReads(run.commands, 0xE0).empty());
    // If anything was sent, the first command must be a SMART command, opcode 0xB0, so no other
    // kind of command comes ahead of the setting.
    EXPECT_TRUE(run.commands.empty() || run.commands.front().Opcode() == 0xB0);
}

// ---- PHY speed ----

struct PhySpeedCase
{
    const char* name;
    std::vector<std::string> values;
    int status;
    std::vector<SentSector> sent;
    const char* line;
};

std::ostream& operator<<(std::ostream& stream, const PhySpeedCase& c)
{
    return stream << c.name;
}

// The speed travels as the function of action 0xC004: 0 for 1.5, 1 for 3 and 2 for 6. Spelling
// counts, not numeric value: 3 and 3.0 are accepted while 3.00 and 1.50 are refused with 157. The
// success line repeats the text as typed.
const PhySpeedCase PhySpeedCases[] = {
    {"OnePointFive", {"1.5"}, 0, {Sector(0xC004, 0), Cominit},
     "Successfully set drive's PHY Speed to 1.5\nPlease power cycle the drive.\n"},
    {"Three", {"3"}, 0, {Sector(0xC004, 1), Cominit}, "Successfully set drive's PHY Speed to 3\n"},
    {"ThreePointZero", {"3.0"}, 0, {Sector(0xC004, 1), Cominit}, "PHY Speed to 3.0\n"},
    {"Six", {"6"}, 0, {Sector(0xC004, 2), Cominit}, "PHY Speed to 6\n"},
    {"SixPointZero", {"6.0"}, 0, {Sector(0xC004, 2), Cominit}, "PHY Speed to 6.0\n"},
    {"OnePointFiveZero", {"1.50"}, 157, {}, ""},
    {"ThreePointZeroZero", {"3.00"}, 157, {}, ""},
    {"Twelve", {"12"}, 157, {}, ""},
    {"Comma", {"1,5"}, 157, {}, ""},
    {"TwoValues", {"3", "6"}, 157, {}, ""},
};

class PhySpeedTest : public ::testing::TestWithParam<PhySpeedCase>
{
};

TEST_P(PhySpeedTest, Set)
{
    const PhySpeedCase& c = GetParam();
    FrontEnd frontEnd = SettingsFrontEnd();
    std::vector<std::string> arguments{"-drive_index", "0", "-phy_speed"};
    arguments.insert(arguments.end(), c.values.begin(), c.values.end());
    const RunResult run = frontEnd.Run(arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(Sent(run), c.sent);
    // Refused rows carry an empty line, so for them this passes and the status and empty sector
    // list do the checking.
    EXPECT_TRUE(Has(run.output, c.line)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Values, PhySpeedTest, ::testing::ValuesIn(PhySpeedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhySpeed, ShowReadsTheTableAndChangesNothing)
{
    FrontEnd frontEnd = SettingsFrontEnd();
    frontEnd.prepare = [](SataDrive& d) {
        std::vector<uint8_t> table(512, 0);
        // The table uses another scale than the set command: here 2 reads as 3 Gb/s, while setting
        // 3 sends 1.
        table[0] = 2;
        d.sim->SetSmartLog(0xE1, table);
    };
    RunResult run = frontEnd.Run({"-drive_index", "0", "-phy_speed"});
    EXPECT_EQ(run.status, 0) << run.output;
    // Showing sends action 5, function 1, and names the speed setting's action 0xC004 in word 2.
    // Being the single sector, it also proves that nothing was set and no COMINIT followed.
    EXPECT_EQ(Sent(run), (std::vector<SentSector>{Sector(5, 1, {0xC004})}));
    EXPECT_TRUE(Has(run.output, "Phy Speed")) << run.output;
    EXPECT_TRUE(Has(run.output, "3 Gb/s")) << run.output;

    // The product check covers both paths, so showing and setting each end in 118 with nothing
    // written.
    frontEnd.prepare = [](SataDrive& d) { d.Set(DevAttr::Product, std::string("Olvast SLC")); };
    run = frontEnd.Run({"-drive_index", "0", "-phy_speed"});
    EXPECT_EQ(run.status, 118);
    EXPECT_FALSE(Has(run.output, "Phy Speed"));
    EXPECT_TRUE(Sent(run).empty());
    run = frontEnd.Run({"-drive_index", "0", "-phy_speed", "6"});
    EXPECT_EQ(run.status, 118);
    EXPECT_TRUE(Sent(run).empty());

    frontEnd.prepare = [](SataDrive& d) { d.sim->AddReply({SmartCommand, SmartWriteLog}, SimAtaReply::Abort()); };
    run = frontEnd.Run({"-drive_index", "0", "-phy_speed", "6"});
    EXPECT_EQ(run.status, 116);
    // After the aborted write the run stops: COMINIT must not follow a setting that was not made.
    EXPECT_EQ(Sent(run), (std::vector<SentSector>{Sector(0xC004, 2)}));
    EXPECT_TRUE(Has(run.output, "Failed to set drive's PHY speed to 6\n")) << run.output;
}

// ---- Spread-spectrum clocking ----

struct SscCase
{
    const char* name;
    std::vector<std::string> options;
    const char* product;
    const char* firmware;
    int status;
    std::vector<SentSector> sent;
    // Whether the run is expected to read log 0xE0, which holds the remaining saves.
    bool savesRead;
};

std::ostream& operator<<(std::ostream& stream, const SscCase& c)
{
    return stream << c.name;
}

// Two routes appear here. Belvorn and Kastrin use action 0xC003, read the saves first and finish
// with COMINIT; Azdrel uses 0xC60E with neither. Azdrel's firmware rows fit plain text order
// around QVM10: QVN01 and the single letter R sort above it, QVL99 and the shorter QV below. The
// product must match exactly, so another case or a longer name gives 118.
const SscCase SscCases[] = {
    {"SataLineEnable", {"-enable_ssc"}, "Belvorn", "BKF10400", 0, {Sector(0xC003, 1), Cominit}, true},
    {"SataLineDisable", {"-disable_ssc"}, "Kastrin", "KKF10400", 0, {Sector(0xC003, 0), Cominit}, true},
    {"BothEnable", {"-disable_ssc", "-enable_ssc"}, "Belvorn", "BKF10400", 0, {Sector(0xC003, 1), Cominit}, true},
    {"AzdrelAtLevel", {"-enable_ssc"}, "Azdrel", "QVM10", 0, {Sector(0xC60E, 1)}, false},
    {"AzdrelAbove", {"-disable_ssc"}, "Azdrel", "QVN01", 0, {Sector(0xC60E, 0)}, false},
    {"AzdrelOneLetterAbove", {"-disable_ssc"}, "Azdrel", "R", 0, {Sector(0xC60E, 0)}, false},
    {"AzdrelBelow", {"-enable_ssc"}, "Azdrel", "QVL99", 118, {}, false},
    {"AzdrelShortBelow", {"-enable_ssc"}, "Azdrel", "QV", 118, {}, false},
    {"AzdrelOtherCase", {"-enable_ssc"}, "AZDREL", "QVM10", 118, {}, false},
    {"AzdrelLonger", {"-enable_ssc"}, "Azdrel 2", "QVM10", 118, {}, false},
};

class SscTest : public ::testing::TestWithParam<SscCase>
{
};

TEST_P(SscTest, ActionByProduct)
{
    const SscCase& c = GetParam();
    FrontEnd frontEnd = SettingsFrontEnd();
    // Capturing by reference works because the row outlives the test body, and the hook is used
    // within it.
    frontEnd.prepare = [&c](SataDrive& d) {
        d.Set(DevAttr::Product, std::string(c.product));
        d.Set(DevAttr::Firmware, std::string(c.firmware));
    };
    std::vector<std::string> arguments{"-drive_index", "0"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult run = frontEnd.Run(arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(Sent(run), c.sent);
    // Checked for refused rows as well, which must not have read the saves.
    EXPECT_EQ(!SmartLogReads(run.commands, 0xE0).empty(), c.savesRead);
    if (c.status == 0)
    {
        // Rows with status 0 list at least one sector, so front() is valid here. Taking the word
        // from the sector ties the message to what was sent: with both options given, function 1
        // demands "Enable".
        const std::string word = c.sent.front().function == 1 ? "Enable" : "Disable";
        EXPECT_TRUE(Has(run.output, word + " SSC succeeded.\nPower cycle the drive for changes to take effect.\n"))
            << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, SscTest, ::testing::ValuesIn(SscCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ssc, FailureLineAndNoCominit)
{
    FrontEnd frontEnd = SettingsFrontEnd();
    frontEnd.prepare = [](SataDrive& d) { d.sim->AddReply({SmartCommand, SmartWriteLog}, SimAtaReply::Abort()); };
    RunResult run = frontEnd.Run({"-drive_index", "0", "-disable_ssc"});
    EXPECT_EQ(run.status, 116);
    EXPECT_EQ(Sent(run), (std::vector<SentSector>{Sector(0xC003, 0)}));
    EXPECT_TRUE(Has(run.output, "Disable SSC failed!\n")) << run.output;

    // Like the sector size option and unlike NCQ, this one needs a drive selector.
    run = frontEnd.Run({"-enable_ssc"});
    EXPECT_EQ(run.status, 73);
    EXPECT_TRUE(Sent(run).empty());
}

// The power settings' shared run logs at the line of the setting's call.
TEST(SctPowerGovernor, TheStartRecordNamesTheCallersLine)
{
    std::vector<DeviceManagement::Device*> devices;
    QuillonTest::StdoutCapture capture;
    QuillonTest::CapturedLog log;
    // The call must stay on the very next line. Anything inserted between the two, even a comment,
    // shifts the call and makes the line check fail.
    const int32_t line = __LINE__ + 1;
    EXPECT_EQ(SCT_Power_Governor_Burst_Power::RunPowerCLI(nullptr, devices), Status::InvalidArguments);
    // Stops the test here unless exactly one record exists, since the checks below index it. The
    // log is created before the call so that it can catch the start record.
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].message, "Start");
    // The shared run must report the setting that called it, not its own source.
    EXPECT_EQ(log.records[0].fileName, "SCT_Power_Governor_Burst_Power");
    EXPECT_EQ(log.records[0].line, line);
}

} // namespace
