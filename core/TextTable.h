#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class TextCell;
class TextColumn;
class TextRow;

// The table behind every screen, parser output and CSV file. Callers fill it row by row from
// texts cut at a separator ("~" on screens, "," in parser rows and CSV files), mark header and
// subheading rows, may add whole columns and fix column widths, then render it as aligned text
// (optionally boxed) or as delimited lines.
//
// The table owns its rows, columns and cells; row, column and cell pointers it hands out stay
// valid until it is cleared or destroyed. Rows and columns are kept rectangular lazily:
// Normalize fills short rows and columns with empty cells, and everything that reads columns
// or renders calls it first.
class TextTable
{
public:
    using RowList = std::vector<TextRow*>;

    TextTable();
    // Lines of the text become rows; leading lines holding "'" become header rows.
    TextTable(const std::string& text, const std::string& separator);
    ~TextTable();

    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    // A new table holding a clone of each row, in order; the caller owns it.
    static TextTable* FromRows(const RowList& rows);

    // One row per line of the text (cut at "\n"), cells cut at the separator's characters, empty
    // pieces kept. With header detection, leading lines that hold "'" become header rows with
    // every "'" removed, up to the first line without one.
    void AddLines(const std::string& text, const std::string& separator, bool detectHeaders);
    // AddLines without header detection: every line a data row.
    void AddText(const std::string& text, const std::string& separator);
    // The text cut at the separator's characters becomes one row of that kind.
    void AddHeader(const std::string& text, const std::string& separator = ",");
    void AddRow(const std::string& text, const std::string& separator = ",");
    void AddSubheading(const std::string& text, const std::string& separator = ",");
    // The pieces become one new column; they skip header rows, so the first lands on the
    // first row below the leading header rows.
    void AddColumn(const std::string& text, const std::string& separator = ",");

    // One row of that kind whose cells hold the texts in order; the list is emptied.
    void AddHeaderRow(std::list<std::string>& texts);
    void AddHeaderRow(const std::vector<std::string>& texts);
    void AddDataRow(std::list<std::string>& texts);
    void AddSubheadingRow(std::list<std::string>& texts);
    void AddRowCells(std::list<std::string>& texts, bool header, bool subheading = false);
    // One new automatic-width column with a cell per text; the list is emptied.
    void AddColumnCells(std::list<std::string>& texts);

    // Takes over a row or a column and its cells.
    void AppendRow(TextRow* row);
    void AppendColumn(TextColumn* column);
    // Appends a clone of each row, in order, keeping its kind; the given rows stay the caller's.
    void AddRows(const RowList& rows);
    // Appends a clone of every row of the other table, header rows included.
    void AddRows(const TextTable& other);

    // The rows in order; header rows only with the flag. Subheading rows are always included.
    RowList GetRows(bool includeHeaders) const;
    RowList GetHeaderRows() const;
    RowList GetDataRows() const;

    // Fixes the width of a column position, widened to its longest word when rendered. It may
    // be set before the column exists and takes effect at the next text rendering.
    void SetColumnWidth(int64_t column, int64_t width);
    // Marks every cell the column holds now as a key cell; a position outside the columns does
    // nothing.
    void SetKeyColumn(int64_t column);

    // Makes the table rectangular: rows and columns up to the counts, each filled with the
    // cells of its positions, empty cells created where none was entered.
    void Normalize();
    // Gives every cell its column's width (fixed widths first).
    void ApplyColumnWidths();
    // Deletes every row, column and cell and forgets the fixed widths.
    void Clear();

    // ---- Renderings ----
    // Header rows first (each cell enclosed in "'"), then the other rows, one line each, cells
    // joined with the separator; no line end after the last line.
    std::string ToDelimitedText(const std::string& separator, bool includeHeaders = true);
    std::string ToCsv(bool includeHeaders = true);
    // Writes the delimited rendering and "\n" to the file, appending or replacing it; false
    // when the file cannot be opened or written.
    bool WriteDelimited(const std::string& path, const std::string& separator, bool append = false,
                        bool includeHeaders = true);

    // The row's output lines joined by "\n"; widens widestLine and widestRest (the visible
    // width of a line behind its first cell) for the rules.
    std::string RenderRow(const TextRow* row, bool indent, int64_t& widestLine, int64_t& widestRest,
                          bool boxed);
    // Aligned columns, long cells wrapped; boxed frames cells with "|" and rules of "-"; indent
    // starts every line with three blanks. Header rows always count for the widths.
    std::string Render(bool indent, bool boxed, bool includeHeaders);
    // Render with header rows. The parsers print ToText(): boxed, not indented.
    std::string ToText(bool indent = false, bool boxed = true);
    // Writes ToText and "\n" to the file, appending or replacing it; false on failure.
    bool WriteText(const std::string& path, bool indent, bool append = false, bool boxed = true);
    // A one-column table fixed at width 75 with a data row per text cut at ","; boxed text or CSV.
    static std::string RowsToText(const std::list<std::string>& texts, bool boxed);

private:
    // The text cut at the separator, as one row of that kind.
    void AddRowText(const std::string& text, const std::string& separator, bool header, bool subheading);
    // The cell at a position, created empty and entered when missing.
    TextCell* CellAt(int64_t row, int64_t column);

    RowList rows_;
    std::vector<TextColumn*> columns_;
    // Owns every cell, each once, by row and column position.
    std::map<int64_t, std::map<int64_t, TextCell*>> cells_;
    std::map<int64_t, int64_t> fixedWidths_;
    int64_t rowCount_ = 0;
    int64_t columnCount_ = 0;
};
