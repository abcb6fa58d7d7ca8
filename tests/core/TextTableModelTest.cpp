/*
 * Builds TextTable objects from text, rows and columns and checks their structure: row kinds, cell
 * texts, key marks and widths. Many of the table tests reduce a table to lines with Describe and
 * compare these with the expected ones. Rows and columns of a table share their cells, so a mark
 * set through a column is looked up through the rows. The cell and column tests check the wrapping
 * and width rules that the text rendering builds on.
 */
#include "core/TextCell.h"
#include "core/TextColumn.h"
#include "core/TextRow.h"
#include "core/TextTable.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace
{

// Each row as its kind ("H" header, "S" subheading, "D" data) and its cell texts joined by "|".
std::vector<std::string> Describe(const TextTable& table)
{
    std::vector<std::string> rows;
    for (const TextRow* row : table.GetRows(true))
    {
        std::string line = row->IsHeader() ? "H:" : (row->IsSubheading() ? "S:" : "D:");
        for (auto it = row->CellsBegin(); it != row->CellsEnd(); ++it)
        {
            // The bar stands before every cell but the first. A row without cells therefore reads
            // like a row with one empty cell: both give "D:".
            line += (it == row->CellsBegin() ? "" : "|") + (*it)->GetText();
        }
        rows.push_back(line);
    }
    return rows;
}

using Lines = std::vector<std::string>;

TEST(TextTableModelTest, TextIsCutIntoRowsAndLeadingQuotedLinesBecomeHeaders)
{
    // Header detection starts at the first line and stops at the first one without an apostrophe,
    // so 'x' in the second line of "A,B" stays data with its quotes. Header cells lose their
    // apostrophes: "It's" becomes "Its".
    const struct
    {
        const char* name;
        std::string text;
        std::string separator;
        Lines rows;  // after Normalize
    } cases[] = {
        {"headers then data, short row filled", "'A','B'\n1,2\n3", ",", {"H:A|B", "D:1|2", "D:3|"}},
        {"no quote on the first line: no headers at all", "A,B\n'x',y", ",", {"D:A|B", "D:'x'|y"}},
        {"apostrophe inside a word still marks a header", "It's,x\n1,2", ",", {"H:Its|x", "D:1|2"}},
        {"several header lines", "'a'\n'b'\nc", ",", {"H:a", "H:b", "D:c"}},
        {"empty text: one data row with one empty cell", "", ",", {"D:"}},
        {"final line end gives a last empty row", "a~b\n", "~", {"D:a|b", "D:|"}},
        {"empty pieces are kept", "Partition~", "~", {"D:Partition|"}},
        {"every separator character cuts", "a~b,c", "~,", {"D:a|b|c"}},
    };
    for (const auto& c : cases)
    {
        TextTable table(c.text, c.separator);
        // Fills short rows with empty cells up to the widest row, so "3" becomes "D:3|".
        table.Normalize();
        EXPECT_EQ(Describe(table), c.rows) << c.name;
    }
}

TEST(TextTableModelTest, AddTextNeverMakesHeaders)
{
    TextTable table;
    // The constructor would turn this first line into a header; here the apostrophes stay part of
    // the cell text.
    table.AddText("'A','B'\n1,2", ",");
    EXPECT_EQ(Describe(table), (Lines{"D:'A'|'B'", "D:1|2"}));
}

TEST(TextTableModelTest, RowOperationsKeepKindsAndEmptyTheirLists)
{
    TextTable table;
    table.AddHeader("Index,Model");
    table.AddRow("1~ABC", "~");
    table.AddSubheading("Disks");
    std::list<std::string> texts{"2", "DEF"};
    // The list form takes the texts out of the list, which can then be filled again for the next
    // row. The const vector further down is left as it was.
    table.AddDataRow(texts);
    EXPECT_TRUE(texts.empty());
    texts = {"S"};
    table.AddSubheadingRow(texts);
    texts = {"H2"};
    table.AddHeaderRow(texts);
    const std::vector<std::string> kept{"H3", "x"};
    table.AddHeaderRow(kept);
    EXPECT_EQ(kept.size(), 2u);

    EXPECT_EQ(Describe(table), (Lines{"H:Index|Model", "D:1|ABC", "S:Disks", "D:2|DEF", "S:S", "H:H2", "H:H3|x"}));
    EXPECT_EQ(table.GetHeaderRows().size(), 3u);
    // Data rows leave the headers out but keep the subheadings.
    ASSERT_EQ(table.GetDataRows().size(), 4u);
    EXPECT_TRUE(table.GetDataRows()[1]->IsSubheading());
}

TEST(TextTableModelTest, AppendedColumnSkipsHeaderRowsAndCreatesRows)
{
    TextTable table;
    table.AddHeader("Name");
    table.AddRow("a");
    // The header row gets an empty cell, x goes to the existing data row, and y and z each need a
    // new row whose first cell is empty.
    table.AddColumn("x,y,z");
    EXPECT_EQ(Describe(table), (Lines{"H:Name|", "D:a|x", "D:|y", "D:|z"}));

    // The cells of the rebuilt column are the row cells: marking the column reaches them.
    table.SetKeyColumn(1);
    for (const TextRow* row : table.GetRows(true))
    {
        EXPECT_FALSE(row->GetCell(0)->IsKey());
        EXPECT_TRUE(row->GetCell(1)->IsKey());
    }
}

TEST(TextTableModelTest, ColumnAfterWiderRowsLandsAtItsOwnPosition)
{
    // Rows appended since the last normalising widen the table without columns; the new column
    // must still be the third one, not take the place of the first.
    TextTable table;
    table.AddRow("aaa,bbbb");
    table.AddRow("c,d");
    table.AddColumn("xxxxxxx,y");
    EXPECT_EQ(Describe(table), (Lines{"D:aaa|bbbb|xxxxxxx", "D:c|d|y"}));
    // Had the new column taken the first place, the mark would land on the wrong cells. The widths
    // 3, 4 and 7 give the rule below 2 + 3 + 3 + 4 + 3 + 7 + 2 = 24 dashes.
    table.SetKeyColumn(0);
    EXPECT_TRUE(table.GetRows(true)[1]->GetCell(0)->IsKey());
    EXPECT_FALSE(table.GetRows(true)[1]->GetCell(2)->IsKey());
    EXPECT_EQ(table.ToText(), "------------------------\n"
                              "| aaa | bbbb | xxxxxxx |\n"
                              "| c   | d    | y       |\n"
                              "------------------------");
}

TEST(TextTableModelTest, AppendedRowsAndColumnsAreTakenOver)
{
    TextTable table;
    TextRow* row = new TextRow(false);
    row->AddCell(new TextCell("r1"));
    row->AddCell(new TextCell("r2"));
    // From here on the table owns the row and its cells, so the test does not delete them; the
    // same holds for the column below.
    table.AppendRow(row);
    TextColumn* column = new TextColumn();
    column->AddCell(new TextCell("c1"));
    column->AddCell(new TextCell("c2"));
    table.AppendColumn(column);
    std::list<std::string> texts{"k1"};
    table.AddColumnCells(texts);
    EXPECT_TRUE(texts.empty());
    // c2 has no row yet, so a second row is made with two empty cells before it, and k1 leaves
    // that row one empty cell at the end.
    EXPECT_EQ(Describe(table), (Lines{"D:r1|r2|c1|k1", "D:||c2|"}));
}

TEST(TextTableModelTest, SetKeyColumnOutsideTheColumnsDoesNothing)
{
    TextTable table("a,b", ",");
    table.SetKeyColumn(2);
    table.SetKeyColumn(-1);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FALSE(table.GetRows(true)[0]->GetCell(c)->IsKey());
    }
}

TEST(TextTableModelTest, CopiedRowsAreIndependentAndKeepTheirKind)
{
    TextTable source("'Head'\nrow", ",");
    source.AddSubheading("sub");

    TextTable copy;
    copy.AddRows(source);
    // Three rows come from the whole table, then two more without the header: subheadings count as
    // data rows.
    copy.AddRows(source.GetDataRows());
    EXPECT_EQ(Describe(copy), (Lines{"H:Head", "D:row", "S:sub", "D:row", "S:sub"}));
    source.GetRows(true)[1]->GetCell(0)->SetText("changed");
    EXPECT_EQ(copy.GetRows(true)[1]->GetCell(0)->GetText(), "row");

    // A table may append copies of its own rows.
    copy.AddRows(copy);
    // Five rows become ten: the copy must stop at the rows that were there at the start, or it
    // would chase its own additions.
    EXPECT_EQ(copy.GetRows(true).size(), 10u);

    TextTable* fromRows = TextTable::FromRows(source.GetHeaderRows());
    EXPECT_EQ(Describe(*fromRows), (Lines{"H:Head"}));
    delete fromRows;
}

TEST(TextTableModelTest, CellIndexesOutsideTheListGiveNull)
{
    TextRow row(false);
    row.AddCell(new TextCell("a"));
    TextColumn column;
    column.AddCell(new TextCell("b"));
    for (int index : {-1, 1, 100})
    {
        EXPECT_EQ(row.GetCell(index), nullptr) << index;
        EXPECT_EQ(column.GetCell(index), nullptr) << index;
    }
    EXPECT_EQ(row.GetCell(0)->GetText(), "a");
    // The row and the column hold different cells here, so each can free its own; a cell that sits
    // in both must be freed once.
    row.DeleteCells();
    column.DeleteCells();
    EXPECT_EQ(row.GetCellCount(), 0);
}

TEST(TextTableModelTest, ClearEmptiesTheTableAndItCanBeRefilled)
{
    TextTable table("'H'\nd", ",");
    // Had this width survived the clear, the last rule would be 14 long (10 plus two blanks and
    // two bars) and not 5.
    table.SetColumnWidth(0, 10);
    table.Clear();
    EXPECT_TRUE(table.GetRows(true).empty());
    EXPECT_EQ(table.ToCsv(), "");
    table.AddRow("x");
    // The fixed width went with the clear.
    EXPECT_EQ(table.ToText(), "-----\n| x |\n-----");
}

TEST(TextCellTest, LinesAreWrappedAtBlanksAndFilledToTheWidth)
{
    // A width of 0 or more wraps the text and joins runs of blanks; -1 leaves it untouched. At 10,
    // "aaa bbb" takes 7 and " ccc" would make 11, so the line breaks. A word longer than the width
    // is not cut. The tab, the line break and the two bytes outside ASCII are dropped without
    // leaving a blank. Each coloured word gets its own pair of tags, so a line break cannot leave
    // one open.
    const struct
    {
        std::string text;
        int64_t width;
        Lines lines;
    } cases[] = {
        {"aaa bbb ccc", 10, {"aaa bbb   ", "ccc       "}},
        {"aaa bbb ccc", 2, {"aaa", "bbb", "ccc"}},
        {"aaa bbb", 7, {"aaa bbb"}},
        {"", 4, {"    "}},
        {"", -1, {""}},
        {"  keep   as is ", -1, {"  keep   as is "}},
        {"  runs   of  blanks  ", 30, {"runs of blanks" + std::string(16, ' ')}},
        {"a\tb c\nd", 10, {"ab cd     "}},
        {"caf\xc3\xa9 x", 6, {"caf x "}},
        {"abcdefgh ij", 3, {"abcdefgh", "ij "}},
        {"x", 0, {"x"}},
        {"<c:LIGHTRED>Failed to read</c>", 9,
         {"<c:LIGHTRED>Failed</c> <c:LIGHTRED>to</c>", "<c:LIGHTRED>read</c>     "}},
        // A blank inside a colour piece must not leave a blank at the start of the line.
        {"<c:LIGHTRED> x</c>", 3, {"<c:LIGHTRED>x</c>  "}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TextCell(c.text, c.width).GetLines(), c.lines) << "'" << c.text << "' at " << c.width;
    }
}

TEST(TextCellTest, DisplayLengthIgnoresMarkupAndCloneCopiesEverything)
{
    EXPECT_EQ(TextCell("<c:LIGHTGREEN>Pass</c>!").GetDisplayLength(), 5);
    EXPECT_EQ(TextCell("").GetDisplayLength(), 0);

    TextCell cell("text", 7, 1);
    TextCell* copy = cell.Clone();
    cell.SetText("other");
    EXPECT_EQ(copy->GetText(), "text");
    EXPECT_EQ(copy->GetWidth(), 7);
    EXPECT_TRUE(copy->IsKey());
    delete copy;

    EXPECT_EQ(TextCell().GetWidth(), -1);
    EXPECT_EQ(TextCell(int64_t{5}).GetText(), "");
    EXPECT_EQ(TextCell(int64_t{5}).GetWidth(), 5);
    // The second argument is the width, not the key mark.
    EXPECT_FALSE(TextCell("a", 1).IsKey());
}

TEST(TextColumnTest, WidthIsTheLongestTextOrTheFixedWidthWidenedToTheLongestWord)
{
    // Automatic width takes the whole text: "ab cd ef" gives 8. A fixed width grows to the longest
    // word, as words are not cut: 5 becomes 8 for "abcdefgh", and 0 becomes 4 for "ab abcd".
    const struct
    {
        const char* name;
        int64_t fixed;  // -1: automatic
        std::vector<std::string> texts;
        int64_t used;
    } cases[] = {
        {"automatic: longest whole text, not longest word", -1, {"ab cd ef", "xyz"}, 8},
        {"automatic: markup not counted", -1, {"<c:LIGHTRED>Fail</c>", "ok"}, 4},
        {"fixed below the longest word", 5, {"abcdefgh x"}, 8},
        {"fixed above every text", 20, {"a", "bb"}, 20},
        {"fixed zero: exactly the longest word", 0, {"ab abcd", "abc"}, 4},
        {"fixed, empty cells count one", 0, {"", ""}, 1},
        {"automatic, no text", -1, {""}, 0},
    };
    for (const auto& c : cases)
    {
        TextColumn column(c.fixed);
        for (const std::string& text : c.texts)
        {
            column.AddCell(new TextCell(text));
        }
        column.ApplyWidth();
        for (auto it = column.CellsBegin(); it != column.CellsEnd(); ++it)
        {
            EXPECT_EQ((*it)->GetWidth(), c.used) << c.name;
        }
        column.DeleteCells();
    }
    EXPECT_EQ(TextColumn().GetMaxDisplayLength(), 0);
    EXPECT_EQ(TextColumn().GetLongestWord(), 0);
}

TEST(TextTableModelTest, FixedWidthWaitsForItsColumn)
{
    TextTable table("a,b", ",");
    // The width is kept for index 3 though the table has two columns. It takes effect when d
    // arrives there: d and five blanks.
    table.SetColumnWidth(3, 6);
    EXPECT_EQ(table.ToText(), "---------\n| a | b |\n---------");
    table.AddColumn("c");
    table.AddColumn("d");
    EXPECT_EQ(table.ToText(), "----------------------\n"
                              "| a | b | c | d      |\n"
                              "----------------------");
}

}  // namespace
