/*
 * Compares the help, type and group of each diagnostics option with expected values. A table pairs
 * every GetCLI function with its golden text, and one loop builds the parser, checks its single
 * option and frees the records.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HelpBlocksGolden.h"
#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "features/diagnostics/DriveSelfTest.h"
#include "features/diagnostics/EnduranceAnalyzer.h"
#include "features/diagnostics/LatencyTracking.h"
#include "features/diagnostics/ReadLog.h"
#include "features/diagnostics/ReadLog_AssertLog.h"
#include "features/diagnostics/ReadLog_EventLog.h"
#include "features/diagnostics/ReadLog_Nlog.h"

namespace
{

TEST(DiagnosticsHelp, EveryBlockExactly)
{
    const struct
    {
        CLIParser* (*getCLI)();
        // Refers to the shared golden string without copying it, which works because those strings
        // live as long as the program.
        const std::string& golden;
        int32_t type;
    } cases[] = {
        {&DriveSelfTest::GetCLI, DiagnosticsTest::SelfTestHelp, CLIType::Optional},
        {&EnduranceAnalyzer::GetCLI, DiagnosticsTest::EnduranceAnalyzerHelp, CLIType::Optional},
        {&LatencyTracking::GetCLI, DiagnosticsTest::LatencyTrackingHelp, CLIType::Optional},
        {&ReadLog::ReadLog::GetCLI, DiagnosticsTest::ReadGplHelp, CLIType::Optional},
        {&ReadLog::ReadLog_AssertLog::GetCLI, DiagnosticsTest::ReadAssertLogHelp, CLIType::Text},
        {&ReadLog::ReadLog_EventLog::GetCLI, DiagnosticsTest::ReadEventLogHelp, CLIType::Text},
        {&ReadLog::ReadLog_Nlog::GetCLI, DiagnosticsTest::ReadNlogHelp, CLIType::Text},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<CLIParser> parser(c.getCLI());
        // Stops the test here if the count is wrong, since front() on an empty list is undefined.
        ASSERT_EQ(parser->GetParameters().size(), 1u);
        const CLIParameter* option = parser->GetParameters().front();
        // The option name is added to each message because all cases share these lines.
        EXPECT_EQ(option->GetHelp(), c.golden) << option->GetName();
        EXPECT_EQ(option->GetType(), c.type) << option->GetName();
        EXPECT_EQ(option->GetGroup(), CLIGroup::Feature) << option->GetName();
        // The parser does not own its records: whoever takes them deletes them.
        for (CLIParameter* record : parser->GetParameters())
            delete record;
    }
}

} // namespace
