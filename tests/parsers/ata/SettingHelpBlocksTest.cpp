/*
 * Checks the declared help of the setting options in two passes, each driven by a table with one
 * row per parser. The first pass compares the rendered help block with its golden text and checks
 * the type, group and visibility of the option. The second compares the raw texts that the layout
 * is fed with, which catches differences in spacing that rendering hides. Both get the parser
 * through its static GetCLI function and wrap it in a holder that frees the parser and its record
 * at the end of each row. A new option therefore needs a golden block and a row in both tables.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SettingHelpBlocksGolden.h"
#include "cli/CLIArgument.h"
#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "parsers/ata/CustomPhySettings.h"
#include "parsers/ata/EMStatus.h"
#include "parsers/ata/ErrorRecoveryControl.h"
#include "parsers/ata/HDATemperature.h"
#include "parsers/ata/PLICapTestTimeIntervalParser.h"
#include "parsers/ata/PhyCountersParser.h"
#include "parsers/ata/PowerGovernorModeParser.h"
#include "parsers/ata/SmartParser.h"
#include "parsers/ata/TempLoggingIntervalParser.h"
#include "parsers/ata/Word47ToggleParser.h"
#include "parsers/ata/WriteCacheReorderingStateParser.h"
#include "parsers/ata/WriteCacheStateParser.h"
#include "parsers/nvme/SMBusAddressParser.h"

namespace
{

// The one option record of a parser; the parser does not own its records, so the holder deletes it.
struct OneOption
{
    // Takes the address of a static GetCLI function, so that a table row can name a parser without
    // creating it; the call happens here, once per holder.
    explicit OneOption(CLIParser* (*getCLI)()) : parser(getCLI())
    {
        // This check is not fatal, so with more than one record the constructor goes on, keeps the
        // first and lets the loop below free the others.
        EXPECT_EQ(parser->GetParameters().size(), 1u);
        record.reset(parser->GetParameters().front());
        // Starts at 1 because record already owns the first element; deleting that one here as
        // well would free it twice.
        for (size_t i = 1; i < parser->GetParameters().size(); ++i)
            delete parser->GetParameters()[i];
    }
    // Declared before record, so it is destroyed after it. The parser's list still holds the raw
    // pointer while the record goes, which relies on the parser not touching its records when it
    // is destroyed.
    std::unique_ptr<CLIParser> parser;
    std::unique_ptr<CLIParameter> record;
};

// The checks are non-fatal and run in a loop within one test, so a mismatch in one option does not
// hide those in later rows.
TEST(SettingParsersHelp, EveryBlockExactly)
{
    const struct
    {
        CLIParser* (*getCLI)();
        // A reference is enough, since the golden strings live as long as the program; no row
        // copies a block.
        const std::string& golden;
        // Optional marks the options that take an argument which may be left out, Flag the four
        // whose help has no Arguments section.
        int32_t type;
    } cases[] = {
        {&ErrorRecoveryControl::GetCLI, SettingParsersTest::ErrorRecoveryControlHelp, CLIType::Optional},
        {&PLICapTestTimeIntervalParser::GetCLI, SettingParsersTest::PliTestTimeIntervalHelp, CLIType::Optional},
        {&PowerGovernorModeParser::GetCLI, SettingParsersTest::PowerGovernorModeHelp, CLIType::Optional},
        {&WriteCacheStateParser::GetCLI, SettingParsersTest::WriteCacheStateHelp, CLIType::Optional},
        {&SMBusAddressParser::GetCLI, SettingParsersTest::SmBusAddressHelp, CLIType::Optional},
        {&TempLoggingIntervalParser::GetCLI, SettingParsersTest::TempLoggingIntervalHelp, CLIType::Optional},
        {&Word47ToggleParser::GetCLI, SettingParsersTest::Word47Help, CLIType::Optional},
        {&WriteCacheReorderingStateParser::GetCLI, SettingParsersTest::WriteCacheReorderingStateHelp,
         CLIType::Optional},
        {&CustomPhySettings::GetCLI, SettingParsersTest::ReadPhySettingsHelp, CLIType::Flag},
        {&EMStatus::GetCLI, SettingParsersTest::EmStatusHelp, CLIType::Flag},
        {&HDATemperature::GetCLI, SettingParsersTest::HdaTempHelp, CLIType::Flag},
        {&PhyCountersParser::GetCLI, SettingParsersTest::PhyCountersHelp, CLIType::Flag},
        {&SmartParser::GetCLI, SettingParsersTest::SmartHelp, CLIType::Optional},
    };
    for (const auto& c : cases)
    {
        // Created inside the loop body, so the parser and record of one row are freed before the
        // next row asks for its own.
        OneOption option(c.getCLI);
        // The option name is added to the failure message because the loop gives no other hint of
        // which row failed.
        EXPECT_EQ(option.record->GetHelp(), c.golden) << option.record->GetName();
        EXPECT_EQ(option.record->GetType(), c.type) << option.record->GetName();
        EXPECT_EQ(option.record->GetGroup(), CLIGroup::Feature) << option.record->GetName();
        EXPECT_FALSE(option.record->IsHidden()) << option.record->GetName();
    }
}

// The help layout folds runs of blanks and wraps lines, so the declared texts are checked as
// well, character for character: a double blank the option's own text carries must stay.
TEST(SettingParsersHelp, DeclaredLinesAsWritten)
{
    using Argument = std::pair<std::string, std::vector<std::string>>;
    // Taken from the parser's own constant, so these rows follow a change of that name, while the
    // golden block does not. Holding it as a std::string also lets the literals below be joined to
    // it with +.
    const std::string dual = PowerGovernorModeParser::DualVolumeName;
    // The rows repeat the declared text and not the rendered one. For example, the description of
    // -pli_test_time_interval has two blanks after "interval," here and one in the golden block,
    // and "0 - " keeps its trailing blank. Long literals are split over source lines and joined by
    // the compiler, so the blank at a join must be inside one of the quotes.
    const struct
    {
        CLIParser* (*getCLI)();
        std::string name;
        // A single string, because each option is expected to declare its description as one
        // entry.
        std::string description;
        // Argument names with their text lines, in declared order; empty braces stand for an
        // option that takes no arguments.
        std::vector<Argument> arguments;
        std::vector<std::string> examples; // what follows "-drive_index 1 " and the option name
    } cases[] = {
        {&ErrorRecoveryControl::GetCLI,
         "-error_recovery_control",
         "Display the selected drive's current error read and write recovery timers.",
         {{"[timer]",
           {"(Optional) Display the selected drive's current error recovery time value for the specified timer. "
            "Supported values are: read_timer and write_timer."}},
          {"[value]",
           {"(Optional) Write the given value to the selected drive's error recovery timer. Must specify a [timer]. "
            "Value must be a decimal integer literal and is in 100ms units."}}},
         {"", " read_timer", " write_timer 5"}},
        {&PLICapTestTimeIntervalParser::GetCLI,
         "-pli_test_time_interval",
         "Display the selected drive's PLI test time interval,  and option flag.",
         {{"[test_time_interval]",
           {"0: stop interval testing, no immediate test", "1: stop interval testing, do immediate test",
            "2: test every hour (60 minutes), do immediate test", "3: test every day (1440 minutes), do immediate test",
            "4: test every 3 days (4320 minutes), do immediate test",
            "5: test every 7 days (10080 minutes), do immediate test",
            "6: test every 14 days (20160 minutes), do immediate test"}}},
         {"", " 2", " 5 -volatile"}},
        {&PowerGovernorModeParser::GetCLI,
         "-pg_mode",
         "Display the selected drive's power governor mode.",
         {{"[mode]",
           {"(Optional) Set the power governor mode. Valid mode values are: 0, 1, 2.", "0 - ",
            "ATA: Unconstrained. Power will be limited by maximum budget only.", "NVMe: 25W",
            dual + ": 40W for 8 Lane Slot power", "1 - ", "ATA: Typical (7W).", "NVMe: 20W",
            dual + ": 35W for 8 Lane Slot power", "2 - ", "ATA: Low (5W).", "NVMe: 10W",
            dual + ": 25W for 8 Lane Slot power"}}},
         {"", " 2"}},
        {&WriteCacheStateParser::GetCLI,
         "-wc_state",
         "Display the selected drive's write cache state, and option flag.",
         {{"[state]",
           {"1 - write cache state is determined by Set Features.", "2 - write cache state is enabled.",
            "3 - write cache state is disabled."}}},
         {"", " 3", " 1 -volatile"}},
        {&SMBusAddressParser::GetCLI,
         "-smbus_address",
         "Display the selected drive's SM bus address.",
         {{"[address]",
           {"(Optional) Set the SM Bus Address. Address is an 8-bit value. Range: 0x01, 0xFF", "0xFF - ",
            "An address of 0xFF (255) disables the SM Bus ASIC access."}}},
         {"", " 106"}},
        {&TempLoggingIntervalParser::GetCLI,
         "-temp_logging_interval",
         "Display the selected drive's temperature logging interval time,  and option flag.",
         {{"[time]",
           {"(Optional) Set the selected drives temperature logging interval time in minutes. 1 <= time <= 65535.",
            "Use -volatile to cause the temperature logging interval to revert to default value or to the last "
            "non-volatile setting after power cycle."}}},
         {"", " 2", " 5 -volatile"}},
        {&Word47ToggleParser::GetCLI,
         "-word47",
         "Display the selected drive's status of Identify Device Word 47.",
         {{"[disable | enable]", {"(Optional) Enable or Disable Word 47"}}},
         {"", " enable", " disable"}},
        // The argument is named without a line of its own; the record holds one empty line.
        {&WriteCacheReorderingStateParser::GetCLI,
         "-wc_reordering_state",
         "Display the selected drive's write cache reordering state, and option flag.",
         {{"[enable OR disable]", {""}}},
         {"", " enable", " disable -volatile"}},
        {&CustomPhySettings::GetCLI, "-read_phy_settings", "Display selected drive's PHY Settings.", {}, {""}},
        {&EMStatus::GetCLI, "-em_status", "Display selected drive's Endurance Manager status data.", {}, {""}},
        {&HDATemperature::GetCLI, "-hda_temp", "Display selected drive's HDA Temperature data.", {}, {""}},
        {&PhyCountersParser::GetCLI, "-phy_counters", "Display the PHY Counters data to the screen.", {}, {""}},
        {&SmartParser::GetCLI,
         "-smart",
         "Display selected drive's SMART data to the screen.",
         {{"[filename]", {"(Optional)  Save the SMART data to the given file. Data is saved in CSV format."}}},
         {"", " smartData.csv"}},
    };
    for (const auto& c : cases)
    {
        // The holder must outlive the reference taken on the next line, since it owns the record.
        OneOption option(c.getCLI);
        const CLIParameter& record = *option.record;
        EXPECT_EQ(record.GetName(), c.name);
        // Compares with a list of one element, so a description split into two entries fails even
        // if the joined text is the same.
        EXPECT_EQ(record.GetDescriptions(), std::vector<std::string>{c.description}) << c.name;
        std::vector<Argument> arguments;
        // Turned into pairs of plain strings so that one vector comparison covers the names, the
        // lines, their number and their order, and a failure can print both sides.
        for (const CLIArgument& argument : record.GetArguments())
            arguments.push_back({argument.GetName(), argument.GetDescriptions()});
        EXPECT_EQ(arguments, c.arguments) << c.name;
        std::vector<std::string> examples;
        // Each tail brings its own leading blank. " 5 -volatile" for -temp_logging_interval gives
        // "-drive_index 1 -temp_logging_interval 5 -volatile", and an empty tail gives the bare
        // option without a blank at the end.
        for (const std::string& tail : c.examples)
            examples.push_back("-drive_index 1 " + c.name + tail);
        EXPECT_EQ(record.GetExamples(), examples) << c.name;
    }
}

} // namespace
