#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TextCell;

// One row of a text table: a header, subheading or data row and its cells in order. The row
// does not own its cells: in a table the table does, and outside one (a clone, or a row being
// built) whoever made the row appends it to a table or deletes it and its cells.
class TextRow
{
public:
    using CellList = std::vector<TextCell*>;

    explicit TextRow(bool header);
    TextRow(bool header, bool subheading);

    TextRow(const TextRow&) = delete;
    TextRow& operator=(const TextRow&) = delete;

    void AddCell(TextCell* cell);
    // Null when the index is below 0 or not below the cell count.
    TextCell* GetCell(int index) const;
    CellList::const_iterator CellsBegin() const;
    CellList::const_iterator CellsEnd() const;
    int64_t GetCellCount() const;
    CellList& GetCells();

    bool IsHeader() const;
    bool IsSubheading() const;

    // The cell texts, markup kept, joined with the separator; a header cell is enclosed in "'".
    // A field holding the separator, a double quote or a line break is enclosed in double quotes
    // with its double quotes doubled, so a CSV reader gets the cell back whole.
    std::string Join(const std::string& separator) const;
    std::string Join() const;

    // One new row per output line: line i holds line i of every cell (cells shorter than the
    // tallest get blank lines at the bottom) with the cell's width and this row's flags. The
    // caller owns the rows and their cells.
    std::vector<TextRow*> SplitIntoLines() const;

    // A new row with the same flags and a clone of every cell; its future owner takes them over.
    TextRow* Clone() const;
    // Deletes every cell and empties the list; only for a row no table owns.
    void DeleteCells();

private:
    bool header_;
    bool subheading_;
    CellList cells_;
};
