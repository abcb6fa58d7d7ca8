/*
 * Tests two on/off feature switches, DIPM and write cache, through one table so that both are held
 * to the same behaviour. The table pairs each feature's parser and run functions with its expected
 * texts. The tests walk it to check the option records, then run the front end on a simulated ATA
 * drive and read the captured log. A last test calls the shared run directly to check which source
 * line its record carries.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SetFeatureTestSupport.h"
#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "features/settings/DIPM.h"
#include "features/settings/WriteCache.h"
#include "support/CapturedLog.h"

using namespace SetFeatureTest;

namespace
{

// The switches share their option pair, run and log lines; each keeps its own texts.
struct SwitchCase
{
    FeatureRow row;
    const char* enableOption;
    const char* enableHelp;
    const char* disableOption;
    const char* disableHelp;
    const char* source;
};

// A new switch needs just another entry here. The texts are compared in full, so changing a help
// string in the feature means changing it here too.
const SwitchCase Switches[] = {
    {{"DIPM", &DIPM::GetCLI, &DIPM::RunCLI}, "-enable_dipm",
     "Enable drive's DIPM feature. Word 79, bit 3 of Identify Device data will report 1 when DIPM is enabled.",
     "-disable_dipm",
     "Disable drive's DIPM feature. Word 79, bit 3 of Identify Device data will report 0 when DIPM is disabled.",
     "DIPM"},
    {{"WriteCache", &WriteCache::GetCLI, &WriteCache::RunCLI}, "-enable_wc",
     "Enable drive's write cache feature via ATA set features command. Word 85, bit 5 of Identify Device data "
     "will report 1 when Write Cache is enabled.",
     "-disable_wc",
     "Disable drive's write cache feature via ATA set features command. Word 85, bit 5 of Identify Device data "
     "will report 0 when Write Cache is disabled.",
     "WriteCache"},
};

TEST(SetFeatureSwitch, HelpOfBothOptions)
{
    for (const SwitchCase& c : Switches)
    {
        std::unique_ptr<CLIParser> parser(c.row.getCLI());
        // This is an ASSERT because the next lines index entries 0 and 1. It also fixes the order:
        // enable first, then disable.
        ASSERT_EQ(parser->GetParameters().size(), 2u) << c.source;
        const CLIParameter* enable = parser->GetParameters()[0];
        const CLIParameter* disable = parser->GetParameters()[1];
        EXPECT_EQ(enable->GetName(), c.enableOption);
        EXPECT_EQ(enable->GetDescriptions(), std::vector<std::string>{c.enableHelp}) << c.source;
        EXPECT_EQ(enable->GetExamples(), std::vector<std::string>{std::string("-drive_index 1 ") + c.enableOption});
        EXPECT_EQ(disable->GetName(), c.disableOption);
        EXPECT_EQ(disable->GetDescriptions(), std::vector<std::string>{c.disableHelp}) << c.source;
        EXPECT_EQ(disable->GetExamples(), std::vector<std::string>{std::string("-drive_index 1 ") + c.disableOption});
        for (const CLIParameter* option : {enable, disable})
        {
            EXPECT_EQ(option->GetType(), CLIType::Flag) << option->GetName();
            EXPECT_EQ(option->GetGroup(), CLIGroup::Feature) << option->GetName();
        }
        // The parser does not own its records.
        for (CLIParameter* record : parser->GetParameters())
            delete record;
    }
}

// The log names the option that won under the switch's own source, after the start record.
TEST(SetFeatureSwitch, RunLogsTheOptionGiven)
{
    for (const SwitchCase& c : Switches)
    {
        // Each option gets a fresh log and front end, so messages of one run cannot satisfy the
        // check of the next.
        for (const char* option : {c.enableOption, c.disableOption})
        {
            QuillonTest::CapturedLog log(LogInfo);
            FrontEnd front({c.row}, Kind::Ata);
            front.Run({option});
            std::vector<std::string> messages;
            // Records are narrowed first by function name and then by source, which leaves out
            // what other RunCLI functions log during the same run.
            for (const LogRecord& record : log.From("RunCLI"))
                if (record.fileName == c.source)
                    messages.push_back(record.message);
            EXPECT_EQ(messages, (std::vector<std::string>{"Start", std::string(option) + " option given."}))
                << option;
        }
    }
}

// The shared run logs at the line of the switch's call, so a record points into the switch's
// own file.
TEST(SetFeatureSwitch, RecordsNameTheCallersLine)
{
    std::vector<DeviceManagement::Device*> devices;
    QuillonTest::CapturedLog log;
    // The value is the line of the call that follows directly. Keep the two statements adjacent:
    // anything inserted between them, even a comment, makes the last expectation fail.
    const int32_t line = __LINE__ + 1;
    EXPECT_EQ(DIPM::RunSwitchCLI(nullptr, devices), Status::InvalidArguments);
    // The start record is written before the null command line is refused, so it is the one record
    // present.
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].message, "Start");
    EXPECT_EQ(log.records[0].fileName, "DIPM");
    EXPECT_EQ(log.records[0].line, line);
}

} // namespace
