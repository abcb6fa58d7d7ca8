/*
 * Holds a column's cells in the order added and turns the stored width into one width given to
 * them all. SetWidth ends in ApplyWidth, which measures the cells first and then writes the result
 * into each; a cell added afterwards keeps its own width until ApplyWidth runs again.
 */
#include "core/TextColumn.h"

#include <algorithm>

#include "core/ConsoleWriter.h"
#include "core/TextCell.h"

TextColumn::TextColumn() : TextColumn(-1) {}

TextColumn::TextColumn(int64_t width) : width_(width) {}

void TextColumn::AddCell(TextCell* cell)
{
    cells_.push_back(cell);
}

TextCell* TextColumn::GetCell(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= cells_.size())
    {
        return nullptr;
    }
    return cells_[static_cast<size_t>(index)];
}

TextColumn::CellList::const_iterator TextColumn::CellsBegin() const
{
    return cells_.begin();
}

TextColumn::CellList::const_iterator TextColumn::CellsEnd() const
{
    return cells_.end();
}

int64_t TextColumn::GetCellCount() const
{
    return static_cast<int64_t>(cells_.size());
}

int64_t TextColumn::GetMaxDisplayLength() const
{
    int64_t longest = 0;
    for (const TextCell* cell : cells_)
    {
        longest = std::max(longest, cell->GetDisplayLength());
    }
    return longest;
}

int64_t TextColumn::GetLongestWord()
{
    // At width 1 the wrap puts every word on a line of its own, so the widest line is the
    // longest word.
    int64_t longest = 0;
    for (TextCell* cell : cells_)
    {
        cell->SetWidth(1);
        for (const std::string& line : cell->GetLines())
        {
            longest = std::max(longest, static_cast<int64_t>(StripMarkup(line).size()));
        }
    }
    return longest;
}

void TextColumn::ApplyWidth()
{
    // Measuring must come before the loop, because GetLongestWord leaves the cells at width 1 and
    // the loop overwrites that. With a longest word of 8, an asked width of 5 becomes 8 and one of
    // 12 stays 12.
    const int64_t used = width_ == -1 ? GetMaxDisplayLength() : std::max(width_, GetLongestWord());
    for (TextCell* cell : cells_)
    {
        cell->SetWidth(used);
    }
}

int64_t TextColumn::GetWidth() const
{
    return width_;
}

void TextColumn::SetWidth(int64_t width)
{
    width_ = width;
    ApplyWidth();
}

void TextColumn::DeleteCells()
{
    for (TextCell* cell : cells_)
    {
        delete cell;
    }
    cells_.clear();
}
