/*
 * Builds a rectangular grid from added rows and columns and renders it as aligned or delimited
 * text. Texts are cut into cells by the Add methods, which end in AppendRow or AppendColumn; both
 * enter the cell pointers in cells_, the index that rows and columns share and from which Clear
 * deletes them. AppendRow can leave short rows and missing columns behind, and Normalize fills
 * them in before columns are read or text is made. Render then applies the widths and only after
 * that splits the rows into lines, since wrapping depends on them.
 */
#include "core/TextTable.h"

#include <algorithm>

#include "core/ConsoleWriter.h"
#include "core/FileSystem.h"
#include "core/StringConversions.h"
#include "core/TextCell.h"
#include "core/TextColumn.h"
#include "core/TextRow.h"

namespace
{

// Adds a piece to a text, with a line break when the text already holds something.
void AddLine(std::string& text, const std::string& line)
{
    if (!text.empty())
    {
        text += "\n";
    }
    text += line;
}

std::string Repeat(char c, int64_t count)
{
    // A negative count cast to size_t would ask for a huge string. It does occur: rendering a
    // table without rows with indent gives a rule width of 0 - 3 = -3.
    return std::string(static_cast<size_t>(std::max<int64_t>(count, 0)), c);
}

}  // namespace

TextTable::TextTable() = default;

TextTable::TextTable(const std::string& text, const std::string& separator)
{
    AddLines(text, separator, true);
}

TextTable::~TextTable()
{
    Clear();
}

TextTable* TextTable::FromRows(const RowList& rows)
{
    TextTable* table = new TextTable();
    table->AddRows(rows);
    return table;
}

void TextTable::AddLines(const std::string& text, const std::string& separator, bool detectHeaders)
{
    std::list<std::string> lines;
    SplitString(text, lines, "\n");
    for (std::string& line : lines)
    {
        bool header = false;
        if (detectHeaders)
        {
            // Detection ends for good at the first line without the mark, so later apostrophes are
            // data. With "," the lines 'A','B' then 1,2 then it's,3 give a header A B and two data
            // rows, the last still holding it's.
            if (line.find('\'') != std::string::npos)
            {
                line.erase(std::remove(line.begin(), line.end(), '\''), line.end());
                header = true;
            }
            else
            {
                detectHeaders = false;
            }
        }
        std::list<std::string> pieces;
        SplitString(line, pieces, separator);
        AddRowCells(pieces, header, false);
    }
}

void TextTable::AddText(const std::string& text, const std::string& separator)
{
    AddLines(text, separator, false);
}

void TextTable::AddRowText(const std::string& text, const std::string& separator, bool header, bool subheading)
{
    std::list<std::string> pieces;
    SplitString(text, pieces, separator);
    AddRowCells(pieces, header, subheading);
}

void TextTable::AddHeader(const std::string& text, const std::string& separator)
{
    AddRowText(text, separator, true, false);
}

void TextTable::AddRow(const std::string& text, const std::string& separator)
{
    AddRowText(text, separator, false, false);
}

void TextTable::AddSubheading(const std::string& text, const std::string& separator)
{
    AddRowText(text, separator, false, true);
}

void TextTable::AddColumn(const std::string& text, const std::string& separator)
{
    std::list<std::string> pieces;
    SplitString(text, pieces, separator);
    AddColumnCells(pieces);
}

void TextTable::AddHeaderRow(std::list<std::string>& texts)
{
    AddRowCells(texts, true, false);
}

void TextTable::AddHeaderRow(const std::vector<std::string>& texts)
{
    // The list overload empties its argument, so the constant vector is copied into a list that
    // may be consumed.
    std::list<std::string> copy(texts.begin(), texts.end());
    AddRowCells(copy, true, false);
}

void TextTable::AddDataRow(std::list<std::string>& texts)
{
    AddRowCells(texts, false, false);
}

void TextTable::AddSubheadingRow(std::list<std::string>& texts)
{
    AddRowCells(texts, false, true);
}

void TextTable::AddRowCells(std::list<std::string>& texts, bool header, bool subheading)
{
    TextRow* row = new TextRow(header, subheading);
    for (const std::string& text : texts)
    {
        row->AddCell(new TextCell(text));
    }
    texts.clear();
    AppendRow(row);
}

void TextTable::AddColumnCells(std::list<std::string>& texts)
{
    TextColumn* column = new TextColumn();
    for (const std::string& text : texts)
    {
        column->AddCell(new TextCell(text));
    }
    texts.clear();
    AppendColumn(column);
}

void TextTable::AppendRow(TextRow* row)
{
    if (row == nullptr)
    {
        return;
    }
    int64_t position = 0;
    for (auto it = row->CellsBegin(); it != row->CellsEnd(); ++it, ++position)
    {
        // rowCount_ is past every row entered so far, so this overwrites no cell the index owns.
        // The row's cells must not already belong to this or another table, or they would be
        // deleted twice.
        cells_[rowCount_][position] = *it;
    }
    columnCount_ = std::max(columnCount_, row->GetCellCount());
    ++rowCount_;
    rows_.push_back(row);
}

void TextTable::AppendColumn(TextColumn* column)
{
    if (column == nullptr)
    {
        return;
    }
    // Rows appended since the last normalising may have widened the table without columns to
    // match; the new column must land at the position its cells are entered under.
    Normalize();

    const int64_t position = columnCount_;
    bool skippedHeader = false;
    int64_t row = 0;
    // The row position advances on every pass but the cell only when placed, so header rows are
    // passed over without losing a cell. With a header in row 0 and one data row in row 1, the
    // cells x and y land in rows 1 and 2, and rowCount_ grows from 2 to 3 for Normalize to add the
    // missing row.
    for (auto it = column->CellsBegin(); it != column->CellsEnd(); ++row)
    {
        if (row < static_cast<int64_t>(rows_.size()) && rows_[static_cast<size_t>(row)]->IsHeader())
        {
            skippedHeader = true;
            continue;
        }
        cells_[row][position] = *it;
        rowCount_ = std::max(rowCount_, row + 1);
        ++it;
    }
    ++columnCount_;

    // The cells survive the deletion of the column, because a column does not own them and they
    // are already in cells_.
    if (skippedHeader)
    {
        // Its cell list no longer matches the row positions; Normalize builds the column anew
        // from the cell index.
        delete column;
    }
    else
    {
        columns_.push_back(column);
    }
    Normalize();
}

void TextTable::AddRows(const RowList& rows)
{
    for (const TextRow* row : rows)
    {
        AppendRow(row->Clone());
    }
}

void TextTable::AddRows(const TextTable& other)
{
    // A copy of the row list first, so a table may append its own rows.
    AddRows(other.GetRows(true));
}

TextTable::RowList TextTable::GetRows(bool includeHeaders) const
{
    RowList rows;
    for (TextRow* row : rows_)
    {
        if (includeHeaders || !row->IsHeader())
        {
            rows.push_back(row);
        }
    }
    return rows;
}

TextTable::RowList TextTable::GetHeaderRows() const
{
    RowList rows;
    for (TextRow* row : rows_)
    {
        if (row->IsHeader())
        {
            rows.push_back(row);
        }
    }
    return rows;
}

TextTable::RowList TextTable::GetDataRows() const
{
    return GetRows(false);
}

void TextTable::SetColumnWidth(int64_t column, int64_t width)
{
    fixedWidths_[column] = width;
}

void TextTable::SetKeyColumn(int64_t column)
{
    // Normalize makes columns_ as long as columnCount_, so the range check below is enough for
    // indexing. Rows appended afterwards are not marked.
    Normalize();
    if (column < 0 || column >= columnCount_)
    {
        return;
    }
    TextColumn* keyColumn = columns_[static_cast<size_t>(column)];
    for (auto it = keyColumn->CellsBegin(); it != keyColumn->CellsEnd(); ++it)
    {
        (*it)->SetKey(1);
    }
}

TextCell* TextTable::CellAt(int64_t row, int64_t column)
{
    // operator[] enters a null pointer for a missing position, and the reference lets the new cell
    // replace it inside the index, so the next call for the same position gets the same cell.
    TextCell*& cell = cells_[row][column];
    if (cell == nullptr)
    {
        cell = new TextCell();
    }
    return cell;
}

void TextTable::Normalize()
{
    while (static_cast<int64_t>(rows_.size()) < rowCount_)
    {
        rows_.push_back(new TextRow(false, false));
    }
    while (static_cast<int64_t>(columns_.size()) < columnCount_)
    {
        columns_.push_back(new TextColumn());
    }
    // Filling starts at each row's present cell count, which works because its cells sit at
    // positions 0 upward without gaps. Rows and columns both go through CellAt and therefore end
    // up with the same pointer: a cell created here for row 2, column 1 is found again by the
    // column loop.
    for (size_t r = 0; r < rows_.size(); ++r)
    {
        for (int64_t c = rows_[r]->GetCellCount(); c < columnCount_; ++c)
        {
            rows_[r]->AddCell(CellAt(static_cast<int64_t>(r), c));
        }
    }
    for (size_t c = 0; c < columns_.size(); ++c)
    {
        for (int64_t r = columns_[c]->GetCellCount(); r < rowCount_; ++r)
        {
            columns_[c]->AddCell(CellAt(r, static_cast<int64_t>(c)));
        }
    }
}

void TextTable::ApplyColumnWidths()
{
    for (size_t c = 0; c < columns_.size(); ++c)
    {
        const auto fixed = fixedWidths_.find(static_cast<int64_t>(c));
        if (fixed != fixedWidths_.end())
        {
            columns_[c]->SetWidth(fixed->second);
        }
        else
        {
            columns_[c]->ApplyWidth();
        }
    }
}

void TextTable::Clear()
{
    for (TextRow* row : rows_)
    {
        delete row;
    }
    for (TextColumn* column : columns_)
    {
        delete column;
    }
    // Cells are deleted through the index alone; rows and columns point to the same cells, so
    // deleting through them too would free a cell more than once.
    for (auto& [row, columns] : cells_)
    {
        for (auto& [column, cell] : columns)
        {
            delete cell;
        }
    }
    rows_.clear();
    columns_.clear();
    cells_.clear();
    fixedWidths_.clear();
    rowCount_ = 0;
    columnCount_ = 0;
}

std::string TextTable::ToDelimitedText(const std::string& separator, bool includeHeaders)
{
    // Short rows are filled first, so a row holding only a in a table of three columns comes out
    // as a,, with "," and keeps its fields in place.
    Normalize();
    std::vector<std::string> headerLines;
    std::vector<std::string> dataLines;
    for (const TextRow* row : rows_)
    {
        if (row->IsHeader())
        {
            if (includeHeaders)
            {
                headerLines.push_back(row->Join(separator));
            }
        }
        else
        {
            dataLines.push_back(row->Join(separator));
        }
    }
    auto joinLines = [](const std::vector<std::string>& lines) {
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            text += (i > 0 ? "\n" : "") + lines[i];
        }
        return text;
    };
    const std::string headerText = joinLines(headerLines);
    return headerText + (headerText.empty() ? "" : "\n") + joinLines(dataLines);
}

std::string TextTable::ToCsv(bool includeHeaders)
{
    return ToDelimitedText(",", includeHeaders);
}

bool TextTable::WriteDelimited(const std::string& path, const std::string& separator, bool append,
                               bool includeHeaders)
{
    return WriteFileText(path, ToDelimitedText(separator, includeHeaders), append);
}

std::string TextTable::RenderRow(const TextRow* row, bool indent, int64_t& widestLine, int64_t& widestRest,
                                 bool boxed)
{
    // For a boxed line without indent and two cells of 3 and 2 visible characters, start is 2
    // long, between 3 and end 2, so the line measures 2 + 3 + 3 + 2 + 2 = 12 and the part behind
    // the first cell 2 + 2 = 4.
    const std::string separator = boxed ? "|" : "";
    const std::string start = indent ? "   " + separator + " " : (boxed ? separator + " " : "");
    const std::string between = " " + separator + " ";
    const std::string end = boxed ? " " + separator : "";

    std::string output;
    bool firstLine = true;
    for (TextRow* lineRow : row->SplitIntoLines())
    {
        std::string line = start;
        int64_t rest = 0;
        const int64_t cellCount = lineRow->GetCellCount();
        for (int64_t i = 0; i < cellCount; ++i)
        {
            // Each split cell stands for one output line, so its first line is all there is to
            // print. This relies on GetLines giving at least one line even for an empty cell, as
            // front() needs an element.
            const std::string text = lineRow->GetCell(static_cast<int>(i))->GetLines().front();
            const std::string& following = i + 1 < cellCount ? between : end;
            line += text + following;
            if (i > 0)
            {
                rest += static_cast<int64_t>(StripMarkup(text).size() + following.size());
            }
        }
        widestLine = std::max(widestLine, static_cast<int64_t>(StripMarkup(line).size()));
        widestRest = std::max(widestRest, rest);
        output += (firstLine ? "" : "\n") + line;
        firstLine = false;
        lineRow->DeleteCells();
        delete lineRow;
    }
    return output;
}

std::string TextTable::Render(bool indent, bool boxed, bool includeHeaders)
{
    Normalize();
    ApplyColumnWidths();

    int64_t widestLine = 0;
    int64_t widestRest = 0;
    std::string headerText;
    std::string block;
    std::vector<std::string> blocks;
    for (const TextRow* row : rows_)
    {
        const std::string text = RenderRow(row, indent, widestLine, widestRest, boxed);
        if (row->IsHeader())
        {
            AddLine(headerText, text);
        }
        else if (row->IsSubheading())
        {
            // A subheading is the last line of its block, so the rule drawn between blocks falls
            // below it. When the table ends with one, block is empty after the loop and no block
            // rule follows.
            AddLine(block, text);
            blocks.push_back(block);
            block.clear();
        }
        else
        {
            AddLine(block, text);
        }
    }
    if (!block.empty())
    {
        blocks.push_back(block);
    }

    const std::string lead = indent ? "   " : "";
    const int64_t ruleWidth = widestLine - static_cast<int64_t>(lead.size());
    const std::string fullRule = lead + Repeat('-', ruleWidth);
    // The block rule leaves the first column open and underlines the rest. Line and rest widths of
    // 12 and 4 without indent give 8 blanks and 4 dashes; with a single column the rest is 0 and
    // the rule is all blanks.
    const std::string blockRule = lead + Repeat(' ', ruleWidth - widestRest) + Repeat('-', widestRest);

    std::string output;
    const bool headersShown = includeHeaders && !headerText.empty();
    if (headersShown)
    {
        if (boxed)
        {
            output += fullRule + "\n";
        }
        output += headerText + "\n";
    }
    // This rule closes the headers, or is the top of the box when none are shown; unboxed output
    // without headers starts straight with the rows.
    if (boxed || headersShown)
    {
        output += fullRule + "\n";
    }
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        if (i > 0)
        {
            output += "\n" + blockRule + "\n";
        }
        output += blocks[i];
    }
    if (boxed)
    {
        output += "\n" + fullRule;
    }
    return output;
}

std::string TextTable::ToText(bool indent, bool boxed)
{
    return Render(indent, boxed, true);
}

bool TextTable::WriteText(const std::string& path, bool indent, bool append, bool boxed)
{
    return WriteFileText(path, ToText(indent, boxed), append);
}

std::string TextTable::RowsToText(const std::list<std::string>& texts, bool boxed)
{
    TextTable table;
    // The width may be set while the table has no columns because it is kept by position until
    // rendering. Only the boxed form uses it; a text with a comma gives further columns, which
    // stay automatic.
    table.SetColumnWidth(0, 75);
    for (const std::string& text : texts)
    {
        table.AddRow(text);
    }
    return boxed ? table.ToText() : table.ToCsv();
}
