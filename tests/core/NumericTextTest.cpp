#include <gtest/gtest.h>

#include <string>

#include "core/NumericText.h"

namespace
{

struct Case
{
    std::string text;
    bool readsAsNumber;
    bool wholeNumber;
};

// The texts the decimal tests let through and the conversion reads as 0 ("", ".", "-", letters)
// must not count as numbers, or a typo writes 0 to a drive.
TEST(NumericText, DecimalTextMustStartWithADigit)
{
    const Case cases[] = {
        {"12", true, true},     {"  7", true, false}, {"-3", true, true}, {"+3", true, false},
        {"1.5", true, false},   {"0.5", true, false}, {"", false, false}, {".", false, false},
        {"-", false, false},    {"abc", false, false}, {" ", false, false}, {"-.5", false, false},
        {"1a", true, false},    {"007", true, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ReadsAsNumber(c.text), c.readsAsNumber) << '"' << c.text << '"';
        EXPECT_EQ(IsWholeNumber(c.text), c.wholeNumber) << '"' << c.text << '"';
    }
}

TEST(NumericText, HexTextNeedsADigitAfterItsPrefix)
{
    const std::pair<std::string, bool> cases[] = {
        {"1F", true}, {"0x1f", true}, {"0X0", true}, {"0", true},   {"", false},
        {"0x", false}, {"0X", false}, {"x1", false}, {"1G", false}, {"0x-1", false},
    };
    for (const auto& [text, hex] : cases)
        EXPECT_EQ(IsHexNumber(text), hex) << '"' << text << '"';
}

} // namespace
