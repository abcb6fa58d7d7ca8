#include "cli/Confirm.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{

TEST(ConfirmTest, AnswersAndWhatIsLeftOfTheInput)
{
    const struct
    {
        const char* input;
        bool answer;
        const char* left;  // what the next reader of the input gets
    } cases[] = {
        {"y\nnext\n", true, "next\n"},
        {"Y\n", true, ""},
        {"yes\nnext\n", true, "next\n"},
        {"n\n", false, ""},
        {"N\n", false, ""},
        {"x\n", false, ""},
        {" y\n", false, ""},
        // An empty answer line is a no, and the line after it is left for whoever reads next.
        {"\nnext\n", false, "next\n"},
        {"", false, ""},
        {"y", true, ""},
    };
    for (const auto& c : cases)
    {
        std::istringstream input(c.input);
        std::ostringstream output;
        EXPECT_EQ(Confirm("Careful.", "Go on?", input, output), c.answer) << '"' << c.input << '"';
        std::string rest((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.left) << '"' << c.input << '"';
    }
}

TEST(ConfirmTest, WarningThenQuestion)
{
    std::istringstream input("n\n");
    std::ostringstream output;
    Confirm("<c:LIGHTRED>WARNING:</c> all data will be lost.\nSecond line.", "Continue?", input, output);
    const std::string text = output.str();
    // Colour markup is not printed; each warning line is a row; the question has no line end.
    EXPECT_EQ(text.find("<c:"), std::string::npos);
    EXPECT_EQ(text.find("WARNING: all data will be lost."), 0u);
    EXPECT_NE(text.find("\nSecond line."), std::string::npos);
    const std::string question = "\nContinue? (Y|N): ";
    ASSERT_GE(text.size(), question.size());
    EXPECT_EQ(text.substr(text.size() - question.size()), question);
}

TEST(ConfirmTest, LongWarningWrapsAtSeventyColumns)
{
    std::istringstream input("y\n");
    std::ostringstream output;
    const std::string warning(40, 'a');
    EXPECT_TRUE(Confirm(warning + " " + std::string(40, 'b'), "", input, output));
    const std::string text = output.str();
    EXPECT_EQ(text.find(warning), 0u);
    EXPECT_NE(text.find("\n" + std::string(40, 'b')), std::string::npos);
    // Without a question only the warning is written.
    EXPECT_EQ(text.find("(Y|N)"), std::string::npos);
}

}  // namespace
