/*
 * Turns a text table into plain comparable values, so a test can check a whole table with one
 * equality and get readable output when it fails. Rows makes a RowView from each table row, while
 * H, S and D build the expected ones. The stream operator prints both sides alike, for example
 * h[Name|Size].
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"

namespace QuillonTest
{

// One table row as its kind and cells, for comparing a whole table at once.
struct RowView
{
    char kind = 'd'; // 'h' header, 's' subheading, 'd' data
    std::vector<std::string> cells;
    bool operator==(const RowView& other) const = default;
};

inline std::vector<RowView> Rows(const TextTable& table)
{
    std::vector<RowView> rows;
    for (const TextRow* row : table.GetRows(true))
    {
        RowView view;
        // A row that is both header and subheading counts as a header, as that test comes first.
        view.kind = row->IsHeader() ? 'h' : row->IsSubheading() ? 's' : 'd';
        for (int64_t i = 0; i < row->GetCellCount(); ++i)
            view.cells.push_back(row->GetCell(static_cast<int>(i))->GetText());
        rows.push_back(view);
    }
    return rows;
}

inline std::ostream& operator<<(std::ostream& stream, const RowView& row)
{
    stream << row.kind << "[";
    for (size_t i = 0; i < row.cells.size(); ++i)
        stream << (i ? "|" : "") << row.cells[i];
    return stream << "]";
}

inline RowView H(std::vector<std::string> cells)
{
    return {'h', std::move(cells)};
}
inline RowView S(std::vector<std::string> cells)
{
    return {'s', std::move(cells)};
}
inline RowView D(std::vector<std::string> cells)
{
    return {'d', std::move(cells)};
}

} // namespace QuillonTest
