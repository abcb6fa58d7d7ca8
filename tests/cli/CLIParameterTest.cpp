/*
 * Checks one option record of the command line: the help block it prints, how it groups argument
 * lines, and the state it starts with. The help tests compare text blank by blank, trailing
 * padding included, because the layout is what they fix. Each test builds its own record, so none
 * depends on another or on the order they run in.
 */
#include "cli/CLIParameter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Returns a fresh record by value, so a test may alter it, as the hidden-record test does, without
// touching the others.
CLIParameter MakeHelpOption()
{
    // The last constructor text is the first example; AddExample below puts a second one after it.
    CLIParameter option("-help", CLIType::Optional, CLIGroup::Global,
                        "Display the help string and exit.All other arguments will be ignored.", "-help");
    option.AddArgument("[keyword]",
                       "(Optional) Perform a keyword search on each feature name and feature description. Put quotes "
                       "around the keyword when wanting to include spaces.");
    option.AddExample("-help drive_index");
    // The path is printed in front of each example, which turns "-help" into "quillon -help" in
    // the expected block.
    option.SetProgramPath("quillon");
    return option;
}

// The text column starts at 20: four blanks, a name column of 11 (the 9 characters of "[keyword]"
// plus 2), a gutter of two, the dash and two more blanks. Wrapped lines of the description begin
// in that same column.
TEST(CLIParameterTest, HelpBlockWithArgument)
{
    const std::string expected =
        "-help [keyword]\n"
        "\n"
        "    Description                                                                \n"
        "   ----------------------------------------------------------------------------\n"
        "    Display the help string and exit.All other arguments will be ignored.      \n"
        "\n"
        "    Arguments                                                                \n"
        "   --------------------------------------------------------------------------\n"
        "    [keyword]    -  (Optional) Perform a keyword search on each feature name \n"
        "                    and feature description. Put quotes around the keyword   \n"
        "                    when wanting to include spaces.                          \n"
        "                                                                             \n"
        "                                                                             \n"
        "\n"
        "    Example                                                                    \n"
        "   ----------------------------------------------------------------------------\n"
        "    quillon -help                                                              \n"
        "    quillon -help drive_index                                                  \n"
        "\n";
    EXPECT_EQ(MakeHelpOption().GetHelp(), expected);
}

// No program path is set here, so the empty example leaves a wholly blank row.
TEST(CLIParameterTest, HelpBlockWithoutArgumentsOrTexts)
{
    // Empty first description and example still give one row each; no Arguments section.
    CLIParameter option("-x", CLIType::Flag, CLIGroup::Feature, "", "");
    const std::string expected =
        "-x\n"
        "\n"
        "    Description                                                                \n"
        "   ----------------------------------------------------------------------------\n"
        "                                                                               \n"
        "\n"
        "    Example                                                                    \n"
        "   ----------------------------------------------------------------------------\n"
        "                                                                               \n"
        "\n";
    EXPECT_EQ(option.GetHelp(), expected);
}

TEST(CLIParameterTest, HiddenRecordHasNoHelp)
{
    CLIParameter option = MakeHelpOption();
    option.SetHidden(true);
    EXPECT_EQ(option.GetHelp(), "");
}

// Names are grouped even when another argument comes between: the third call adds to the first
// "[abc]" entry and makes no third one.
TEST(CLIParameterTest, ArgumentLinesGroupByName)
{
    CLIParameter option("-fmt", CLIType::Optional, CLIGroup::Feature, "Line one", "-fmt 1");
    option.AddArgument("[abc]", "(Optional) first");
    option.AddArgument("[abcdef]", "(Required) second");
    option.AddArgument("[abc]", "more for abc");
    // Asserted, not just expected, because the lines below index both entries.
    ASSERT_EQ(option.GetArguments().size(), 2u);
    EXPECT_EQ(option.GetArguments()[0].GetName(), "[abc]");
    EXPECT_EQ(option.GetArguments()[0].GetDescriptions(), (std::vector<std::string>{"(Optional) first", "more for abc"}));
    EXPECT_EQ(option.GetArguments()[1].GetDescriptions(), (std::vector<std::string>{"(Required) second"}));

    const std::string help = option.GetHelp();
    EXPECT_EQ(help.substr(0, help.find('\n')), "-fmt [abc] [abcdef]");
    // Further lines of an argument sit in the text column, after a blank row.
    EXPECT_NE(help.find("    [abc]       -  (Optional) first"), std::string::npos);
    // The 19 blanks are 4 for the indent, 10 for the name column ("[abcdef]" is 8, plus 2), 2 for
    // the gutter, 1 for the dash and 2 after it.
    EXPECT_NE(help.find("\n                   more for abc"), std::string::npos);
}

// The name column grows only when a name does not fit, to that name's length plus 2, so it is
// not always the longest name plus 2.
TEST(CLIParameterTest, ArgumentNameColumnWidth)
{
    // The last two cases hold the same names in opposite order and differ in width, 12 against 13,
    // which shows that the order of the AddArgument calls matters.
    const struct
    {
        std::string first;
        std::string second;
        size_t width;
    } cases[] = {
        // Longer than the "Arguments" heading, which sets the column's least width.
        {"[abc]", "[abcdefgh]", 12},        // 5 -> 7, then 10 -> 12
        {"[abcdefgh]", "[abcdefghi]", 12},  // 10 -> 12, then 11 fits
        {"[abcdefghi]", "[abcdefgh]", 13},  // 11 -> 13, then 10 fits
    };
    for (const auto& c : cases)
    {
        CLIParameter option("-o", CLIType::Optional, CLIGroup::Feature, "d", "e");
        option.AddArgument(c.first, "first");
        option.AddArgument(c.second, "second");
        const std::string help = option.GetHelp();
        // The line break and indent skip the usage line, which also holds the name, and the
        // closing bracket keeps "[abc]" from matching the row of "[abcdefgh]".
        const size_t line = help.find("\n    " + c.first);
        // The names hold no dash, so the first one found from the name onwards is the dash column.
        // For a width of 12 it lies 19 characters after the line break.
        ASSERT_NE(line, std::string::npos) << c.first;
        // Indent of four, the name column, the two-blank gutter, then the dash column.
        EXPECT_EQ(help.find('-', line + 5), line + 1 + 4 + c.width + 2) << c.first << " " << c.second;
    }
}

// An empty description or example is still stored as one empty entry, not as an empty list. Values
// start out empty, and asking for the first one then gives an empty text.
TEST(CLIParameterTest, ConstructionDefaults)
{
    CLIParameter option("-o", CLIType::Numeric, CLIGroup::Selector, "", "");
    EXPECT_FALSE(option.IsPresent());
    EXPECT_FALSE(option.IsHidden());
    EXPECT_TRUE(option.IsEnabled());
    EXPECT_EQ(option.GetProgramPath(), "");
    EXPECT_EQ(option.GetDescriptions(), std::vector<std::string>{""});
    EXPECT_EQ(option.GetExamples(), std::vector<std::string>{""});
    EXPECT_EQ(option.GetFirstValue(), "");
    option.AddValue("4");
    option.AddValue("5");
    EXPECT_EQ(option.GetFirstValue(), "4");
    option.ClearValues();
    EXPECT_TRUE(option.GetValues().empty());
}

}  // namespace
