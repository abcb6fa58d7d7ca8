#include "cli/StatusCodes.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "core/StringConversions.h"

namespace
{

struct ExpectedMessage
{
    FeatureStatus code;
    std::string text;
};

// The shipped message of every table code, one "code<TAB>message" line each. The messages that
// quote build settings hold placeholders for them.
std::vector<ExpectedMessage> LoadExpectedMessages()
{
    std::vector<ExpectedMessage> rows;
    std::ifstream in(std::string(QUILLON_TEST_DATA) + "/status_messages.txt");
    std::string line;
    while (std::getline(in, line))
    {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
        {
            ADD_FAILURE() << "malformed line: " << line;
            continue;
        }
        std::string text = line.substr(tab + 1);
        text = ReplaceAll(text, "{SupportWebAddress}", SupportWebAddress);
        text = ReplaceAll(text, "{DriverDownloadPageName}", DriverDownloadPageName);
        text = ReplaceAll(text, "{DriverDownloadPageAddress}", DriverDownloadPageAddress);
        rows.push_back({static_cast<FeatureStatus>(std::stoi(line.substr(0, tab))), text});
    }
    return rows;
}

TEST(StatusCodesTest, EveryTableCodeGivesItsShippedMessage)
{
    const std::vector<ExpectedMessage> expected = LoadExpectedMessages();
    // The data file must describe the whole table, code by code, or the comparison proves little.
    ASSERT_EQ(expected.size(), static_cast<size_t>(StatusTableSize));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ(expected[i].code, static_cast<FeatureStatus>(i)) << "data file out of order";
        EXPECT_EQ(StatusText(expected[i].code), expected[i].text) << "code " << expected[i].code;
    }
}

TEST(StatusCodesTest, CodesOutsideTheTableGetFallbackMessages)
{
    const struct
    {
        FeatureStatus code;
        std::string text;
    } cases[] = {
        {-1, "OS Error: -1"},
        {-13, "OS Error: -13"},
        {INT32_MIN, "OS Error: -2147483648"},
        // The first code past the table, wherever the table ends.
        {StatusTableSize, "Unknown error: " + std::to_string(StatusTableSize)},
        {1000, "Unknown error: 1000"},
        {INT32_MAX, "Unknown error: 2147483647"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(StatusText(c.code), c.text) << "code " << c.code;
    }
}

TEST(StatusCodesTest, BuildSettingsAppearInTheirMessages)
{
    // The defaults must be usable texts; an empty setting would leave the messages dangling.
    EXPECT_NE(std::string(SupportWebAddress), "");
    EXPECT_NE(std::string(DriverDownloadPageName), "");
    EXPECT_NE(std::string(DriverDownloadPageAddress), "");
    const std::string driver = StatusText(289);
    EXPECT_NE(driver.find(std::string(DriverDownloadPageName) + " (" + DriverDownloadPageAddress + ") to download"),
              std::string::npos)
        << driver;
    EXPECT_EQ(StatusText(68),
              std::string("Please contact Vexel Customer Support for further assistance at the following website: ") +
                  SupportWebAddress + ".");
}

}  // namespace
