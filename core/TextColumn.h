#pragma once

#include <cstdint>
#include <vector>

class TextCell;

// One column of a text table: its cells top to bottom and the width asked for it. Like a row,
// it does not own its cells.
class TextColumn
{
public:
    using CellList = std::vector<TextCell*>;

    // Width -1: automatic, as wide as the longest cell text.
    TextColumn();
    explicit TextColumn(int64_t width);

    TextColumn(const TextColumn&) = delete;
    TextColumn& operator=(const TextColumn&) = delete;

    void AddCell(TextCell* cell);
    // Null when the index is below 0 or not below the cell count.
    TextCell* GetCell(int index) const;
    CellList::const_iterator CellsBegin() const;
    CellList::const_iterator CellsEnd() const;
    int64_t GetCellCount() const;

    // The longest cell text without markup; 0 without cells.
    int64_t GetMaxDisplayLength() const;
    // The visible length of the longest single word of any cell (an empty cell counts 1); 0
    // without cells. Leaves every cell at width 1.
    int64_t GetLongestWord();
    // Gives every cell the width the column uses: the longest cell text when automatic,
    // otherwise the asked width widened to the longest word, so no word is ever cut.
    void ApplyWidth();
    int64_t GetWidth() const;
    // Stores the width and applies it.
    void SetWidth(int64_t width);
    // Deletes every cell and empties the list; only for a column no table owns.
    void DeleteCells();

private:
    int64_t width_;
    CellList cells_;
};
