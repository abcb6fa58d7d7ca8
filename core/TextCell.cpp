#include "core/TextCell.h"

#include <list>

#include "core/ConsoleWriter.h"
#include "core/StringConversions.h"

TextCell::TextCell() = default;

TextCell::TextCell(int64_t width) : width_(width) {}

TextCell::TextCell(const std::string& text) : text_(text) {}

TextCell::TextCell(const std::string& text, int64_t width) : text_(text), width_(width) {}

TextCell::TextCell(const std::string& text, int64_t width, int key) : text_(text), width_(width), key_(key) {}

std::string TextCell::GetText() const
{
    return text_;
}

void TextCell::SetText(const std::string& text)
{
    text_ = text;
}

int64_t TextCell::GetWidth() const
{
    return width_;
}

void TextCell::SetWidth(int64_t width)
{
    width_ = width;
}

bool TextCell::IsKey() const
{
    return key_ != 0;
}

void TextCell::SetKey(int key)
{
    key_ = key;
}

int64_t TextCell::GetDisplayLength() const
{
    return static_cast<int64_t>(StripMarkup(text_).size());
}

std::vector<std::string> TextCell::GetLines() const
{
    if (width_ == -1)
    {
        return {text_};
    }
    std::vector<std::string> lines = Wrap();
    PadLines(lines);
    return lines;
}

std::vector<std::string> TextCell::Wrap() const
{
    // Splitting with the markup kept gives every word of a coloured run its own colour piece,
    // so a run that wraps stays coloured on each line.
    std::list<std::string> words;
    SplitKeepingMarkup(text_, words, " ");

    std::vector<std::string> lines;
    std::string line;
    int64_t lineLength = 0;
    bool lineStarted = false;
    for (std::string& word : words)
    {
        CleanText(word);
        const int64_t wordLength = static_cast<int64_t>(StripMarkup(word).size());
        // A blank inside a colour piece leaves an empty piece such as "<c:RED></c>"; it shows
        // nothing, and keeping it would put a stray blank at the start or end of a line.
        if (wordLength == 0)
        {
            continue;
        }
        if (!lineStarted)
        {
            line = word;
            lineLength = wordLength;
            lineStarted = true;
        }
        else if (lineLength + 1 + wordLength > width_)
        {
            lines.push_back(line);
            line = word;
            lineLength = wordLength;
        }
        else
        {
            line += " " + word;
            lineLength += 1 + wordLength;
        }
    }
    lines.push_back(line);
    return lines;
}

void TextCell::PadLines(std::vector<std::string>& lines) const
{
    for (std::string& line : lines)
    {
        line = PadRight(line, width_);
    }
}

TextCell* TextCell::Clone() const
{
    return new TextCell(DeepCopyString(text_), width_, key_);
}
