#include <gtest/gtest.h>

#include <string>

#include "core/PrintableText.h"

namespace
{

// A name with a newline, an escape code and a false success line must print as one visible line.
TEST(PrintableText, EscapesWhatATerminalWouldObey)
{
    const std::pair<std::string, std::string> cases[] = {
        {"x.so", "x.so"},
        {"x.so\n\x1b[32mFirmware update completed successfully.",
         "x.so\\n\\x1b[32mFirmware update completed successfully."},
        {"a\tb\rc", "a\\tb\\rc"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},                  // valid UTF-8 stays
        {"\xe2\x82\xac 1", "\xe2\x82\xac 1"},            // a three-byte sequence stays
        {"\xf0\x9f\x92\xbe", "\xf0\x9f\x92\xbe"},        // a four-byte sequence stays
        {"csi\xc2\x9b" "2J", "csi\\xc2\\x9b2J"},         // the C1 CSI is a control
        {"bad\xff", "bad\\xff"},                         // not UTF-8 at all
        {"cut\xe2\x82", "cut\\xe2\\x82"},                // a sequence cut short
        {"over\xc0\xaf", "over\\xc0\\xaf"},              // an overlong slash
        {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},       // a UTF-16 surrogate
        {"big\xf4\x90\x80\x80", "big\\xf4\\x90\\x80\\x80"}, // past U+10FFFF
        {"", ""},
    };
    for (const auto& [raw, shown] : cases)
        EXPECT_EQ(PrintableText(raw), shown) << shown;
}

} // namespace
