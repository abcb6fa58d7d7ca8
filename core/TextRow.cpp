/*
 * Holds a row's cells and its two kind flags, and turns them into delimited text or into
 * single-line rows for aligned output. Join reads the whole cell texts and ignores widths, whereas
 * SplitIntoLines takes the lines each cell gives at its current width, so column widths have to be
 * applied before it. Clone and SplitIntoLines fill their rows with new cells, so deleting those
 * leaves this row's cells alone.
 */
#include "core/TextRow.h"

#include <algorithm>

#include "core/TextCell.h"

namespace
{

// RFC 4180 quoting, applied only where a reader would otherwise cut or merge the field.
std::string QuoteField(const std::string& field, const std::string& separator)
{
    // An empty separator is ruled out first because find reports an empty string at position 0,
    // which would quote every field.
    const bool holdsSeparator = !separator.empty() && field.find(separator) != std::string::npos;
    if (!holdsSeparator && field.find_first_of("\"\r\n") == std::string::npos)
    {
        return field;
    }
    std::string quoted = "\"";
    for (char c : field)
    {
        if (c == '"')
        {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace

TextRow::TextRow(bool header) : TextRow(header, false) {}

TextRow::TextRow(bool header, bool subheading) : header_(header), subheading_(subheading) {}

void TextRow::AddCell(TextCell* cell)
{
    cells_.push_back(cell);
}

TextCell* TextRow::GetCell(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= cells_.size())
    {
        return nullptr;
    }
    return cells_[static_cast<size_t>(index)];
}

TextRow::CellList::const_iterator TextRow::CellsBegin() const
{
    return cells_.begin();
}

TextRow::CellList::const_iterator TextRow::CellsEnd() const
{
    return cells_.end();
}

int64_t TextRow::GetCellCount() const
{
    return static_cast<int64_t>(cells_.size());
}

TextRow::CellList& TextRow::GetCells()
{
    return cells_;
}

bool TextRow::IsHeader() const
{
    return header_;
}

bool TextRow::IsSubheading() const
{
    return subheading_;
}

std::string TextRow::Join(const std::string& separator) const
{
    std::string line;
    for (size_t i = 0; i < cells_.size(); ++i)
    {
        if (i > 0)
        {
            line += separator;
        }
        const std::string text = cells_[i]->GetText();
        // The "'" marks go on before the quoting, so they end up inside the double quotes: with
        // "," a header cell a,b becomes "'a,b'" and a data cell a"b becomes "a""b".
        line += QuoteField(header_ ? "'" + text + "'" : text, separator);
    }
    return line;
}

std::string TextRow::Join() const
{
    return Join(",");
}

std::vector<TextRow*> TextRow::SplitIntoLines() const
{
    std::vector<std::vector<std::string>> cellLines;
    size_t lineCount = 0;
    for (const TextCell* cell : cells_)
    {
        // All cells are cut before any row is made, since the tallest one sets the row count:
        // cells of 1 and 3 lines give 3 rows, and the first cell is blank in the last two.
        cellLines.push_back(cell->GetLines());
        lineCount = std::max(lineCount, cellLines.back().size());
    }

    std::vector<TextRow*> lineRows;
    for (size_t i = 0; i < lineCount; ++i)
    {
        TextRow* lineRow = new TextRow(header_, subheading_);
        for (size_t c = 0; c < cells_.size(); ++c)
        {
            const std::string text = i < cellLines[c].size() ? cellLines[c][i] : std::string();
            lineRow->AddCell(new TextCell(text, cells_[c]->GetWidth()));
        }
        lineRows.push_back(lineRow);
    }
    return lineRows;
}

TextRow* TextRow::Clone() const
{
    TextRow* copy = new TextRow(header_, subheading_);
    for (const TextCell* cell : cells_)
    {
        copy->AddCell(cell->Clone());
    }
    return copy;
}

void TextRow::DeleteCells()
{
    for (TextCell* cell : cells_)
    {
        delete cell;
    }
    cells_.clear();
}
