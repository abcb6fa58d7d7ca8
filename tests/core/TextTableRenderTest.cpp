/*
 * Compares whole renderings of TextTable with literal text: framed and plain tables, delimited
 * text, and files. The widths are worked out from header and data rows when a table is rendered,
 * so rows can be added between two renderings. Colour markup stays in the rendered strings and
 * does not count in the widths; it goes when the text passes through the console writer or into a
 * file. The file tests write to one path in a temporary folder and read it back after a write.
 */
#include "core/TextTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ConsoleWriter.h"
#include "support/TempDirectory.h"

namespace
{

// The example table of the drive screens: a header row and two data rows.
void FillDrives(TextTable& table)
{
    // These rows set the widths the expected texts rely on: 5 from "Index" and 11 from "LONGER
    // NAME".
    table.AddHeader("Index,Model");
    table.AddRow("1,ABC");
    table.AddRow("2,LONGER NAME");
}

TEST(TextTableRenderTest, TextRenderingsOfOneTable)
{
    // A boxed line is 2 + 5 + 3 + 11 + 2 = 23 characters and so is its rule. Unboxed, the columns
    // are two blanks apart, which makes 18. Indenting adds three blanks, and an unboxed row one
    // more, so its rule starts one character to the left of the text. None of these renderings
    // ends in a line end.
    const struct
    {
        const char* name;
        bool indent;
        bool boxed;
        bool headers;
        std::string expected;
    } cases[] = {
        {"boxed, as the parsers print", false, true, true,
         "-----------------------\n"
         "| Index | Model       |\n"
         "-----------------------\n"
         "| 1     | ABC         |\n"
         "| 2     | LONGER NAME |\n"
         "-----------------------"},
        {"boxed and indented", true, true, true,
         "   -----------------------\n"
         "   | Index | Model       |\n"
         "   -----------------------\n"
         "   | 1     | ABC         |\n"
         "   | 2     | LONGER NAME |\n"
         "   -----------------------"},
        {"unboxed and indented, as the screens print", true, false, true,
         "    Index  Model      \n"
         "   -------------------\n"
         "    1      ABC        \n"
         "    2      LONGER NAME"},
        {"unboxed without indent", false, false, true,
         "Index  Model      \n"
         "------------------\n"
         "1      ABC        \n"
         "2      LONGER NAME"},
        {"boxed without headers: they still set the widths", false, true, false,
         "-----------------------\n"
         "| 1     | ABC         |\n"
         "| 2     | LONGER NAME |\n"
         "-----------------------"},
        {"unboxed without headers: no rule at all", false, false, false,
         "1      ABC        \n"
         "2      LONGER NAME"},
    };
    for (const auto& c : cases)
    {
        TextTable table;
        FillDrives(table);
        EXPECT_EQ(table.Render(c.indent, c.boxed, c.headers), c.expected) << c.name;
    }
}

TEST(TextTableRenderTest, ShortFormsOfToTextAreBoxed)
{
    TextTable table;
    FillDrives(table);
    EXPECT_EQ(table.ToText(), table.Render(false, true, true));
    EXPECT_EQ(table.ToText(true), table.Render(true, true, true));
    EXPECT_EQ(table.ToText(true, false), table.Render(true, false, true));
    // Rendering again after adding a row recomputes the widths.
    table.AddRow("3,THE LONGEST NAME");
    // The second column grows from 11 to 16, so the rule goes from 23 to 28.
    EXPECT_EQ(table.ToText(), "----------------------------\n"
                              "| Index | Model            |\n"
                              "----------------------------\n"
                              "| 1     | ABC              |\n"
                              "| 2     | LONGER NAME      |\n"
                              "| 3     | THE LONGEST NAME |\n"
                              "----------------------------");
}

TEST(TextTableRenderTest, SubheadingsCloseBlocksWithARuleUnderTheLaterColumns)
{
    TextTable table;
    table.AddHeader("Index,Model");
    table.AddRow("1,ABC");
    table.AddSubheading("Disks");
    table.AddRow("2,LONGER NAME");
    // The rule under a subheading leaves out the first column: 10 blanks for "| Index | ", then 13
    // dashes for the 11 characters of the second column, the blank and the bar.
    EXPECT_EQ(table.ToText(), "-----------------------\n"
                              "| Index | Model       |\n"
                              "-----------------------\n"
                              "| 1     | ABC         |\n"
                              "| Disks |             |\n"
                              "          -------------\n"
                              "| 2     | LONGER NAME |\n"
                              "-----------------------");
    EXPECT_EQ(table.ToText(true, false), "    Index  Model      \n"
                                         "   -------------------\n"
                                         "    1      ABC        \n"
                                         "    Disks             \n"
                                         "           -----------\n"
                                         "    2      LONGER NAME");
    // A subheading at the end closes the last block; no rule follows it.
    TextTable tail;
    tail.AddRow("a,b");
    tail.AddSubheading("s,t");
    EXPECT_EQ(tail.ToText(), "---------\n| a | b |\n| s | t |\n---------");
}

TEST(TextTableRenderTest, TablesWithoutDataRows)
{
    // The body is joined in even when it is empty, so a line with nothing on it stands before the
    // last rule. With no columns the rules have no dashes either, and two line ends remain.
    // Indenting reaches the rules but not the empty body.
    const struct
    {
        const char* name;
        const char* header;  // null: no header row
        bool indent;
        std::string expected;
    } cases[] = {
        {"empty", nullptr, false, "\n\n"},
        {"empty, indented", nullptr, true, "   \n\n   "},
        {"header only", "A,BB", false, "----------\n| A | BB |\n----------\n\n----------"},
    };
    for (const auto& c : cases)
    {
        TextTable table;
        if (c.header != nullptr)
        {
            table.AddHeader(c.header);
        }
        EXPECT_EQ(table.ToText(c.indent), c.expected) << c.name;
    }
}

TEST(TextTableRenderTest, HeaderRowsComeFirstWhereverTheyStand)
{
    TextTable table;
    table.AddRow("1,ABC");
    // Added last, yet both renderings put it in front, and the text form still draws a rule
    // between header and data.
    table.AddHeader("Index,Model");
    EXPECT_EQ(table.ToText(), "-----------------\n"
                              "| Index | Model |\n"
                              "-----------------\n"
                              "| 1     | ABC   |\n"
                              "-----------------");
    EXPECT_EQ(table.ToCsv(), "'Index','Model'\n1,ABC");
}

TEST(TextTableRenderTest, LongCellsWrapWithinAFixedWidthAndTheFrameContinues)
{
    TextTable table;
    // Set before there is a column to apply it to; it waits for the second one.
    table.SetColumnWidth(1, 8);
    table.AddHeader("Field,Value");
    table.AddRow("Model,Vexel SSD 760p Series");
    table.AddRow("Serial,ABC");
    // "Vexel SSD" would need 9 of the 8 characters, so the line breaks there, while "SSD 760p"
    // fits exactly. The other cell of the row is filled with blanks on the extra lines to keep the
    // frame closed.
    EXPECT_EQ(table.ToText(), "---------------------\n"
                              "| Field  | Value    |\n"
                              "---------------------\n"
                              "| Model  | Vexel    |\n"
                              "|        | SSD 760p |\n"
                              "|        | Series   |\n"
                              "| Serial | ABC      |\n"
                              "---------------------");
}

TEST(TextTableRenderTest, ColourMarkupStaysInTheTextButNotInTheWidths)
{
    TextTable table;
    table.AddHeader("Test,Result");
    table.AddRow("Read,<c:LIGHTRED>Fail</c>");
    table.AddSubheading("Writes");
    table.AddRow("Write,<c:LIGHTGREEN>Pass</c>");
    const std::string text = table.ToText();
    // "Fail" counts 4 in a column of 6, so two blanks follow the closing tag, and the line looks
    // too long until the tags are gone.
    EXPECT_EQ(text, "-------------------\n"
                    "| Test   | Result |\n"
                    "-------------------\n"
                    "| Read   | <c:LIGHTRED>Fail</c>   |\n"
                    "| Writes |        |\n"
                    "           --------\n"
                    "| Write  | <c:LIGHTGREEN>Pass</c>   |\n"
                    "-------------------");
    // What reaches the console is aligned.
    std::ostringstream shown;
    WriteMarkupText(shown, text);
    EXPECT_EQ(shown.str(), "-------------------\n"
                           "| Test   | Result |\n"
                           "-------------------\n"
                           "| Read   | Fail   |\n"
                           "| Writes |        |\n"
                           "           --------\n"
                           "| Write  | Pass   |\n"
                           "-------------------");
}

TEST(TextTableRenderTest, DelimitedRenderings)
{
    // Reading strips the apostrophes from header cells and writing puts them back, even around an
    // empty one. A row with one cell under three headers is filled up to "1,,".
    const struct
    {
        const char* name;
        std::string text;  // read with header detection, cells cut at ","
        std::string separator;
        bool headers;
        std::string expected;
    } cases[] = {
        {"header cells are quoted with apostrophes", "'Index','Model'\n1,ABC", ",", true,
         "'Index','Model'\n1,ABC"},
        {"without headers: data only, no leading line end", "'Index','Model'\n1,ABC", ",", false, "1,ABC"},
        {"short rows end in separators", "'A','B','C'\n1", ",", true, "'A','B','C'\n1,,"},
        {"an empty header cell", "'A',\n1,2", ",", true, "'A',''\n1,2"},
        {"other separators", "'A','B'\n1,2\n3,4", "~", true, "'A'~'B'\n1~2\n3~4"},
        {"markup is kept for the file writer to remove", "x,<c:LIGHTRED>Fail</c>", ",", true,
         "x,<c:LIGHTRED>Fail</c>"},
    };
    for (const auto& c : cases)
    {
        // The input is cut at commas in every case; the separator of the case is used for the
        // output alone.
        TextTable table(c.text, ",");
        EXPECT_EQ(table.ToDelimitedText(c.separator, c.headers), c.expected) << c.name;
    }
}

TEST(TextTableRenderTest, DelimitedFieldsThatWouldBreakTheLineAreQuoted)
{
    // A field needs double quotes when it holds the separator in use, a double quote or a line end
    // character, and quotes inside are doubled. The same "a,b" is therefore quoted under a comma
    // and plain under "~".
    const struct
    {
        const char* name;
        std::string cell;
        std::string separator;
        std::string expected;
    } cases[] = {
        {"separator inside", "a,b", ",", "x,\"a,b\""},
        {"double quotes doubled", "say \"hi\"", ",", "x,\"say \"\"hi\"\"\""},
        {"line break", "two\nlines", ",", "x,\"two\nlines\""},
        {"carriage return", "a\rb", ",", "x,\"a\rb\""},
        {"comma is plain under another separator", "a,b", "~", "x~a,b"},
        {"the other separator is quoted", "a~b", "~", "x~\"a~b\""},
        {"blanks and apostrophes stay plain", " it's ", ",", "x, it's "},
    };
    for (const auto& c : cases)
    {
        TextTable table;
        // The list form keeps a cell whole; AddRow would cut "a,b" in two.
        std::list<std::string> texts{"x", c.cell};
        table.AddDataRow(texts);
        EXPECT_EQ(table.ToDelimitedText(c.separator), c.expected) << c.name;
    }

    // A header field is quoted as a whole, apostrophes included, so a CSV reader gets 'a,b'.
    TextTable table;
    std::list<std::string> header{"x", "a,b"};
    table.AddHeaderRow(header);
    table.AddRow("1,2");
    EXPECT_EQ(table.ToCsv(), "'x',\"'a,b'\"\n1,2");
}

TEST(TextTableRenderTest, DelimitedTextReadsBackIntoTheSameTable)
{
    TextTable table;
    FillDrives(table);
    // Written as "3,", so the copy reads two cells and gives the same frame.
    table.AddRow("3");
    TextTable copy(table.ToCsv(), ",");
    EXPECT_EQ(copy.ToCsv(), "'Index','Model'\n1,ABC\n2,LONGER NAME\n3,");
    EXPECT_EQ(copy.ToText(), table.ToText());
}

TEST(TextTableRenderTest, RowsToTextMakesAOneColumnTable)
{
    // Unboxed, the strings come back as delimited text, cut at commas, with "c" filled to two
    // cells.
    EXPECT_EQ(TextTable::RowsToText({"a,b", "c"}, false), "a,b\nc,");
    const std::string boxed = TextTable::RowsToText({"x"}, true);
    // The boxed form has a fixed width: 79 characters less two bars and two blanks leave 75 for
    // the text, here x and 74 blanks.
    const std::string rule(79, '-');
    EXPECT_EQ(boxed, rule + "\n| x" + std::string(74, ' ') + " |\n" + rule);
}

class TextTableFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body; with an empty folder name the path would be
        // /table.csv at the root.
        ASSERT_FALSE(scratch_.Path().empty());
        folder_ = scratch_.Path();
        path_ = folder_ + "/table.csv";
    }
    std::string Read() const
    {
        // Binary mode gives the bytes as they stand, so the checks see the exact line ends.
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDirectory scratch_;
    std::string folder_;
    std::string path_;
};

TEST_F(TextTableFileTest, DelimitedFilesEndInALineEndAndHoldNoMarkup)
{
    TextTable table;
    table.AddHeader("Test,Result");
    table.AddRow("Read,<c:LIGHTRED>Fail</c>");
    ASSERT_TRUE(table.WriteDelimited(path_, ","));
    EXPECT_EQ(Read(), "'Test','Result'\nRead,Fail\n");
    // A true third argument appends, and a false fourth one leaves the header out, so a file can
    // grow without repeating it.
    ASSERT_TRUE(table.WriteDelimited(path_, ",", true, false));
    EXPECT_EQ(Read(), "'Test','Result'\nRead,Fail\nRead,Fail\n");
    // Without appending, the earlier three lines are replaced and the header is back.
    ASSERT_TRUE(table.WriteDelimited(path_, "~", false));
    EXPECT_EQ(Read(), "'Test'~'Result'\nRead~Fail\n");
}

TEST_F(TextTableFileTest, TextFilesHoldTheRenderingAndALineEnd)
{
    TextTable table;
    table.AddRow("a,<c:LIGHTGREEN>b</c>");
    ASSERT_TRUE(table.WriteText(path_, false));
    EXPECT_EQ(Read(), "---------\n| a | b |\n---------\n");
    // The three flags append, indent and turn the box off, so the second rendering follows the
    // first in the same file.
    ASSERT_TRUE(table.WriteText(path_, true, true, false));
    EXPECT_EQ(Read(), "---------\n| a | b |\n---------\n    a  b\n");
}

TEST_F(TextTableFileTest, UnwritablePathsReportFailureAndLeaveTheTableAlone)
{
    TextTable table("a,b", ",");
    // The parent folders do not exist and are not created, so the write fails; the callers get
    // false, not an exception.
    const std::string missing = folder_ + "/no/such/folder/table.csv";
    EXPECT_FALSE(table.WriteDelimited(missing, ","));
    EXPECT_FALSE(table.WriteText(missing, false));
    EXPECT_EQ(table.ToCsv(), "a,b");
}

}  // namespace
