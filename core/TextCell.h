#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One cell of a text table. The text may carry colour markup; widths count visible characters
// only. A cell is shared by its row, its column and its table's cell index; only the table
// deletes it.
class TextCell
{
public:
    TextCell();
    explicit TextCell(int64_t width);
    explicit TextCell(const std::string& text);
    TextCell(const std::string& text, int64_t width);
    TextCell(const std::string& text, int64_t width, int key);

    std::string GetText() const;
    void SetText(const std::string& text);
    // -1: not set; the text is then one line, unchanged.
    int64_t GetWidth() const;
    void SetWidth(int64_t width);
    // Marks a cell of a key column; only the XML form of a table reads it.
    bool IsKey() const;
    void SetKey(int key);

    // Length of the text without colour markup.
    int64_t GetDisplayLength() const;
    // The text wrapped at blanks to the width and each line filled with blanks to it; with no
    // width, the text as one line. Always at least one line.
    std::vector<std::string> GetLines() const;
    // The wrapped lines before filling: cleaned words, single blanks, never an empty list.
    std::vector<std::string> Wrap() const;
    // Fills each line with blanks to the width.
    void PadLines(std::vector<std::string>& lines) const;

    // A new cell with its own copy of the text, the same width and key flag.
    TextCell* Clone() const;

private:
    std::string text_;
    int64_t width_ = -1;
    int key_ = 0;
};
