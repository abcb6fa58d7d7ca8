/*
 * Reduces marked-up text to plain text for a stream or a string, and splits it without losing its
 * colours. SplitMarkupPieces does the cutting; GetMarkupColour and StripMarkup then take the name
 * and the text out of each piece. HasMarkup ignores case while the searches for tags do not, so
 * text can pass that test and still hold no tag the searches find.
 */
#include "core/ConsoleWriter.h"

#include <sstream>

#include "core/Platform.h"
#include "core/StringConversions.h"

namespace
{
const std::string OpenTag = "<c:";
const std::string CloseTag = "</c>";
const std::string Marker = "TRANS_";

// The writer's test for marked-up text: both tags present, case ignored.
bool HasMarkup(const std::string& text)
{
    return ContainsNoCase(text, OpenTag) && ContainsNoCase(text, CloseTag);
}

// The coloured text of one piece that starts with "<c:", or false when the piece has no ">"
// ending its colour name before its closing tag (then it is not markup at all).
bool PieceText(const std::string& piece, std::string& text)
{
    // In "<c:red>hi</c>" the name ends at 6 and the closing tag starts at 9, so the text is the 9
    // - 6 - 1 = 2 characters from 7, "hi".
    std::size_t nameEnd = piece.find('>', OpenTag.size());
    if (nameEnd == std::string::npos)
    {
        return false;
    }
    std::size_t close = piece.find(CloseTag, OpenTag.size());
    if (close == std::string::npos)
    {
        text = piece.substr(nameEnd + 1);
        return true;
    }
    // In "<c:red</c>" the first ">" is the closing tag's own, at 9, behind the tag's start at 6.
    if (nameEnd > close)
    {
        return false;
    }
    text = piece.substr(nameEnd + 1, close - nameEnd - 1);
    return true;
}

std::string RemoveMarkers(std::string text)
{
    // Case is ignored only in this early test; the removal below is exact, so "trans_" stays in
    // the text.
    if (!ContainsNoCase(text, Marker))
    {
        return text;
    }
    // Repeat so that a marker formed by removing another ("TRANSTRANS__") goes as well.
    while (text.find(Marker) != std::string::npos)
    {
        text = ReplaceAll(text, Marker, "");
    }
    return text;
}
}  // namespace

// Joined in order, the pieces give back the text unchanged: "a<c:red>b</c>c" becomes "a",
// "<c:red>b</c>" and "c". Text without markup, even when empty, comes back as a single piece.
std::vector<std::string> SplitMarkupPieces(const std::string& text)
{
    std::vector<std::string> pieces;
    if (!HasMarkup(text))
    {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t position = 0;
    while (position < text.size())
    {
        std::size_t open = text.find(OpenTag, position);
        if (open == std::string::npos)
        {
            pieces.push_back(text.substr(position));
            break;
        }
        if (open > position)
        {
            pieces.push_back(text.substr(position, open - position));
        }
        // The first closing tag ends the piece, so an opening tag nested inside stays part of the
        // outer piece.
        std::size_t close = text.find(CloseTag, open + OpenTag.size());
        if (close == std::string::npos)
        {
            pieces.push_back(text.substr(open));
            break;
        }
        pieces.push_back(text.substr(open, close + CloseTag.size() - open));
        position = close + CloseTag.size();
    }
    return pieces;
}

std::string GetMarkupColour(const std::string& text)
{
    if (!HasMarkup(text))
    {
        return "";
    }
    std::size_t open = text.find(OpenTag);
    if (open == std::string::npos)
    {
        return "";
    }
    std::size_t nameStart = open + OpenTag.size();
    std::size_t nameEnd = text.find('>', nameStart);
    std::size_t close = text.find(CloseTag, nameStart);
    // A ">" only inside the closing tag does not end a colour name.
    if (nameEnd == std::string::npos || (close != std::string::npos && nameEnd > close))
    {
        return "";
    }
    return text.substr(nameStart, nameEnd - nameStart);
}

std::string StripMarkup(const std::string& text)
{
    if (!HasMarkup(text))
    {
        return text;
    }
    std::string result;
    for (const std::string& piece : SplitMarkupPieces(text))
    {
        std::string coloured;
        // Plain runs and malformed pieces are kept as they stand, so "<c:red</c>" comes through
        // whole.
        if (piece.compare(0, OpenTag.size(), OpenTag) == 0 && PieceText(piece, coloured))
        {
            result += coloured;
        }
        else
        {
            result += piece;
        }
    }
    return result;
}

std::ostream& WriteMarkupText(std::ostream& stream, const std::string& text)
{
    // Output ends at the first NUL, whatever follows it.
    std::string plain = RemoveMarkers(std::string(text.c_str()));
    // Markers are already gone here, so a tag interrupted by one, as in "<TRANS_c:red>", is
    // recognised as markup.
    if (HasMarkup(plain))
    {
        for (const std::string& piece : SplitMarkupPieces(plain))
        {
            WriteInColor(stream, GetMarkupColour(piece), StripMarkup(piece));
        }
    }
    else
    {
        stream << plain;
    }
    return stream;
}

std::string ToPlainText(const std::string& text)
{
    std::ostringstream stream;
    WriteMarkupText(stream, text);
    return stream.str();
}

// Each piece is split on its own, so a change of colour also ends a word: "a<c:red>b</c>" gives
// two entries even without a delimiter between them.
void SplitKeepingMarkup(const std::string& text, std::list<std::string>& pieces,
                        const std::string& delimiters)
{
    if (!HasMarkup(text))
    {
        SplitString(text, pieces, delimiters);
        return;
    }
    for (const std::string& piece : SplitMarkupPieces(text))
    {
        std::string colour = GetMarkupColour(piece);
        // This takes plain runs and also pieces whose colour name is empty or not ended; the
        // latter are cut with their tags still in them.
        if (colour.empty())
        {
            SplitString(piece, pieces, delimiters);
            continue;
        }
        std::list<std::string> words;
        SplitString(StripMarkup(piece), words, delimiters);
        for (const std::string& word : words)
        {
            // With a space as delimiter, "<c:red>one two</c>" becomes "<c:red>one</c>" and
            // "<c:red>two</c>".
            pieces.push_back(OpenTag + colour + ">" + word + CloseTag);
        }
    }
}
