/*
 * Checks the handling of colour markup such as <c:RED>text</c> in console text: removing it for
 * plain output, cutting text at it, reading its colour, and splitting words without losing it. The
 * plain-text functions and StripMarkup treat unclosed tags differently, so one cannot stand in for
 * the other. The expected results are tables of input and output, and the exceptions in them are
 * the rules to keep.
 */
#include <gtest/gtest.h>

#include <list>
#include <sstream>
#include <vector>

#include "core/ConsoleWriter.h"

namespace
{

// Captures what WriteMarkupText sends to a stream, so it can be held against ToPlainText, which
// must give the same result.
std::string Written(const std::string& text)
{
    std::ostringstream out;
    WriteMarkupText(out, text);
    return out.str();
}

TEST(ConsoleWriter, WritesOnlyPlainText)
{
    struct Case
    {
        std::string text;
        std::string written;
    };
    // Removing the inner marker from "TRANSTRANS__x" leaves "TRANS_x", a new marker, so removal
    // has to repeat until none is left. The explicit length 15 keeps the zero byte inside the
    // string; output ends at that byte, giving "ab".
    const std::vector<Case> cases = {
        {"<c:LIGHTRED>Fail</c>", "Fail"},
        {"Native MAX LBA:~<c:LIGHTRED>Failed to read native max.</c>",
         "Native MAX LBA:~Failed to read native max."},
        {"TRANS_Completed", "Completed"},
        {"trans_kept", "trans_kept"},              // the marker is upper case only
        {"TRANSTRANS__x", "x"},                    // no marker survives its own removal
        {"<c:RED>open only", "<c:RED>open only"},  // no closing tag anywhere
        {"<C:RED>upper</C>", "<C:RED>upper</C>"},  // tags are lower case only
        {"A<c:RED>B</c>C<c:LIGHTGREEN>D</c>E", "ABCDE"},
        {"a > b <c:RED>x</c> c > d", "a > b x c > d"},
        {"<c:RED>a>b</c>", "a>b"},
        {"<c:RED>x</c> and <c:RED>unclosed", "x and <c:RED>unclosed"},
        {"a</c>b<c:RED>x</c>", "a</c>bx"},
        {std::string("ab\0<c:RED>x</c>", 15), "ab"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Written(c.text), c.written) << c.text;
        EXPECT_EQ(ToPlainText(c.text), c.written) << c.text;
    }
}

TEST(ConsoleWriter, ReturnsTheStream)
{
    std::ostringstream out;
    WriteMarkupText(out, "<c:LIGHTGREEN>Pass</c>") << "\n";
    EXPECT_EQ(out.str(), "Pass\n");
}

TEST(ConsoleWriter, PiecesColoursAndStrip)
{
    // Joining the pieces restores the input: each closed tag pair stays whole, and an unclosed tag
    // takes the rest of the text.
    EXPECT_EQ(SplitMarkupPieces("A<c:RED>B</c>C<c:GREEN>D</c>E"),
              (std::vector<std::string>{"A", "<c:RED>B</c>", "C", "<c:GREEN>D</c>", "E"}));
    EXPECT_EQ(SplitMarkupPieces("plain"), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(SplitMarkupPieces("<c:RED>x</c>y<c:RED>z"),
              (std::vector<std::string>{"<c:RED>x</c>", "y", "<c:RED>z"}));

    struct Case
    {
        std::string text;
        std::string colour;
        std::string stripped;
    };
    // The colour is found even when plain text comes first. Unlike ToPlainText, StripMarkup also
    // drops an unclosed tag, so the second "<c:RED>" here disappears.
    const std::vector<Case> cases = {
        {"", "", ""},
        {"plain", "", "plain"},
        {"x<c:LIGHTGREEN>Pass</c>", "LIGHTGREEN", "xPass"},
        {"<c:RED>x</c>y<c:RED>z", "RED", "xyz"},  // an unclosed last piece keeps its text
        {"<c:RED</c>", "", "<c:RED</c>"},         // no name end: not markup
        {"<c:RED>a</c>b>c", "RED", "ab>c"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetMarkupColour(c.text), c.colour) << c.text;
        EXPECT_EQ(StripMarkup(c.text), c.stripped) << c.text;
    }
}

TEST(ConsoleWriter, SplitKeepingMarkupKeepsColourOnWords)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> pieces;
    };
    // Plain and coloured stretches are split separately, and each coloured word gets its own tags.
    // In the last case "x " gives "x" and "", "y  z" gives three coloured pieces with an empty one
    // in the middle, and " w" gives "" and "w".
    const std::vector<Case> cases = {
        {"<c:LIGHTRED>two words</c>", {"<c:LIGHTRED>two</c>", "<c:LIGHTRED>words</c>"}},
        {"ab<c:RED>cd</c>", {"ab", "<c:RED>cd</c>"}},
        {"a b", {"a", "b"}},
        {"x <c:RED>y  z</c> w", {"x", "", "<c:RED>y</c>", "<c:RED></c>", "<c:RED>z</c>", "", "w"}},
    };
    for (const Case& c : cases)
    {
        // Starts with an entry already in the list, to show that new pieces are appended and
        // earlier ones kept.
        std::list<std::string> pieces = {"first"};
        SplitKeepingMarkup(c.text, pieces, " ");
        std::vector<std::string> expected = {"first"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), expected) << c.text;
    }
}

}  // namespace
