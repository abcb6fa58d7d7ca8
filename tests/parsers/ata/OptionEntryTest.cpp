#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/ata/OptionEntry.h"
#include "support/CapturedLog.h"

namespace
{

// Without a front end there are no values to read; the "Start" record still names the option's
// own line, where it calls the shared entry.
TEST(OptionEntry, WithoutAFrontEndReadsNothingAndLogsAtTheCallersLine)
{
    std::vector<std::string> values{"kept"};
    QuillonTest::CapturedLog log;
    const int32_t line = __LINE__ + 1;
    EXPECT_FALSE(OptionEntry::ReadValues(nullptr, "-probe", "OptionEntryTest", values));
    EXPECT_EQ(values, std::vector<std::string>{"kept"});
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].message, "Start");
    EXPECT_EQ(log.records[0].fileName, "OptionEntryTest");
    EXPECT_EQ(log.records[0].functionName, "RunCLI");
    EXPECT_EQ(log.records[0].line, line);
}

} // namespace
