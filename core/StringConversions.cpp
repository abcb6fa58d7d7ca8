/*
 * Converts between text and numbers, bytes, sizes and XML trees, and offers the comparing,
 * splitting, trimming and padding that go with it. The number formatters write through string
 * streams, and the dumps and joiners are built on them. The character tests use explicit ASCII
 * ranges, so their answers do not depend on the locale. Parsing is mostly lenient: text that does
 * not read as a number gives a value rather than an error, so callers that need strictness must
 * test the text first.
 */
#include "core/StringConversions.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <boost/regex.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "core/ConsoleWriter.h"
#include "core/Platform.h"

namespace
{
// tolower of the "C" locale: only A-Z change, whatever locale the process runs in.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerText(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
    {
        c = Lower(c);
    }
    return lower;
}

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool HasHexPrefix(const std::string& text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

const char HexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, uint8_t byte)
{
    out.push_back(HexDigits[byte >> 4]);
    out.push_back(HexDigits[byte & 0x0F]);
}

// The range starts at '!', so a blank is shown as a dot too and cannot be mistaken for the blanks
// between the columns.
char PrintableOrDot(uint8_t byte)
{
    return (byte >= '!' && byte <= '~') ? static_cast<char>(byte) : '.';
}

// The shared frame of both dumps: offset, the byte column built by the caller, a blank and the
// characters. Lines are joined by "\n" with none after the last.
template <typename ByteColumn>
std::string Dump(const uint8_t* bytes, uint64_t length, uint64_t perLine, ByteColumn byteColumn)
{
    std::string out;
    if (bytes == nullptr || length == 0)
    {
        return out;
    }
    // `perLine` must not be 0, or the loop would never advance; both callers see to that.
    for (uint64_t start = 0; start < length; start += perLine)
    {
        // The last line may be short. With 20 bytes at 16 per line, the second line starts at
        // offset "0010" and holds 4 bytes; its byte column is not padded, so its characters begin
        // further left.
        uint64_t count = std::min<uint64_t>(perLine, length - start);
        if (start != 0)
        {
            out += "\n";
        }
        out += ToHexString(start, 4);
        out += ": ";
        byteColumn(out, bytes + start, count);
        out += " ";
        for (uint64_t i = 0; i < count; ++i)
        {
            out.push_back(PrintableOrDot(bytes[start + i]));
        }
    }
    return out;
}
}  // namespace

// Empty text passes, since no character fails the test; callers that need at least one digit must
// check for that themselves.
bool IsDigits(const std::string& text)
{
    for (char c : text)
    {
        if (!IsDecimalDigit(c))
        {
            return false;
        }
    }
    return true;
}

// Tests the characters, not the form of a number: one leading minus is allowed and points may
// stand anywhere, so "-1.5", "1.2.3" and empty text all pass.
bool IsNumeric(const std::string& text)
{
    std::size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
    for (std::size_t i = start; i < text.size(); ++i)
    {
        if (!IsDecimalDigit(text[i]) && text[i] != '.')
        {
            return false;
        }
    }
    return true;
}

// The prefix is optional, and nothing needs to follow it: "1F", "0x1F" and "0x" pass.
bool IsHexString(const std::string& text)
{
    std::size_t start = HasHexPrefix(text) ? 2 : 0;
    for (std::size_t i = start; i < text.size(); ++i)
    {
        if (!IsHexDigit(text[i]))
        {
            return false;
        }
    }
    return true;
}

// A text shorter than the prefix is no match, because the comparison meets the text's terminator
// first. An empty prefix matches every text.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return strncmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

bool EqualsNoCase(const std::string& text, const std::string& other)
{
    if (text.size() != other.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (Lower(text[i]) != Lower(other[i]))
        {
            return false;
        }
    }
    return true;
}

bool ContainsNoCase(const std::string& text, const std::string& pattern)
{
    // Going through c_str() ends the pattern at its first NUL, while the searched text keeps its
    // full length. An empty pattern is found in every text.
    std::string lowerPattern = LowerText(std::string(pattern.c_str()));
    return LowerText(text).find(lowerPattern) != std::string::npos;
}

bool RegexSearch(const std::string& text, const std::string& pattern)
{
    try
    {
        boost::regex expression(pattern);
        // Only a yes or no is needed, so match_any lets the search settle for whichever match it
        // finds first. A pattern that does not compile throws and counts as no match.
        return boost::regex_search(text, expression, boost::match_any);
    }
    catch (...)
    {
        return false;
    }
}

int64_t ToInteger(const std::string& text)
{
    // Stream extraction gives 0 when nothing reads and the type's limit on overflow.
    std::istringstream stream(text);
    int64_t value = 0;
    // Reading stops at the first character that does not fit, so "12abc" gives 12.
    stream >> value;
    return value;
}

int64_t HexToInteger(const std::string& text)
{
    std::stringstream stream;
    WriteMarkupText(stream, text);
    int64_t value = 0;
    // The target is signed, so values above 7FFFFFFFFFFFFFFF end at that limit instead of wrapping
    // to negative numbers.
    stream >> std::hex >> value;
    return value;
}

int64_t ParseNumber(const std::string& text)
{
    // Hexadecimal needs the prefix and nothing but hex digits after it. "0x1F" takes this route;
    // "0x1G" falls through to the decimal reader, which stops at the x and gives 0; "010" is
    // decimal 10, not octal.
    if (HasHexPrefix(text) && IsHexString(text))
    {
        return HexToInteger(text);
    }
    return ToInteger(text);
}

// On success the new buffer is handed to the caller and `count` is its length. Odd-length text
// returns null and leaves `count` as it was. The digits themselves are not checked here.
uint8_t* HexTextToBytes(const std::string& text, uint32_t& count)
{
    if (text.size() % 2 != 0)
    {
        return nullptr;
    }
    uint32_t n = static_cast<uint32_t>(text.size() / 2);
    uint8_t* bytes = AllocZeroed(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Byte i comes from characters 2i and 2i + 1: in "0AFF", byte 1 is read from "FF". The
        // index is widened before doubling so that the product cannot wrap at 32 bits.
        bytes[i] = static_cast<uint8_t>(HexToInteger(text.substr(2 * static_cast<std::size_t>(i), 2)));
    }
    count = n;
    return bytes;
}

// The width is a minimum: 7 at width 3 gives "007", while 1234 at width 3 stays "1234".
std::string ToDecimalString(uint64_t value, int width)
{
    std::ostringstream stream;
    stream << std::setfill('0') << std::setw(width) << value;
    return stream.str();
}

std::string ToSignedDecimalString(int64_t value, int width)
{
    std::ostringstream stream;
    stream << std::setfill('0') << std::setw(width) << value;
    return stream.str();
}

std::string ToHexString(uint64_t value, int width)
{
    std::ostringstream stream;
    stream << std::uppercase << std::hex << std::setfill('0') << std::setw(width) << value;
    return stream.str();
}

// The width covers the whole number including the point and decimals: width 6 and precision 2 turn
// 3.14159 into "003.14".
std::string ToFixedString(int width, int precision, double value)
{
    std::ostringstream stream;
    stream << std::fixed << std::setprecision(precision) << std::setfill('0') << std::setw(width)
           << value;
    return stream.str();
}

std::string BytesToHexString(const uint8_t* bytes, int64_t count)
{
    std::string out;
    if (bytes == nullptr || count <= 0)
    {
        return out;
    }
    for (int64_t i = 0; i < count; ++i)
    {
        AppendHexByte(out, bytes[i]);
    }
    return out;
}

std::string JoinBytes(const uint8_t* bytes, int64_t count)
{
    std::string out;
    if (bytes == nullptr || count <= 0)
    {
        return out;
    }
    for (int64_t i = 0; i < count; ++i)
    {
        if (i != 0)
        {
            out += "~";
        }
        // The byte is widened to an integer on the way in, so it prints as a number such as 65 and
        // not as the character "A".
        out += ToDecimalString(bytes[i]);
    }
    return out;
}

std::string FormatSize(int64_t byteCount, bool base1000, bool integer)
{
    double base = base1000 ? 1000.0 : 1024.0;
    // The two divisions make megabytes the smallest unit, so sizes below one megabyte show as a
    // fraction, or as 0 in integer form.
    double value = static_cast<double>(byteCount) / base / base;
    const char* unit = "MB";
    // Each step up needs at least one full base of the unit below. 1,500,000,000 bytes in base
    // 1000 are 1500 MB, so one more division gives "1.50 GB", or "1 GB" in integer form, which
    // cuts the fraction off. Petabytes are the last step, and larger values simply grow in that
    // unit.
    if (value >= base)
    {
        value /= base;
        unit = "GB";
        if (value >= base)
        {
            value /= base;
            unit = "TB";
            if (value >= base)
            {
                value /= base;
                unit = "PB";
            }
        }
    }
    std::string number;
    if (integer)
    {
        number = ToSignedDecimalString(static_cast<int64_t>(std::trunc(value)));
    }
    else
    {
        number = ToFixedString(0, 2, value);
    }
    return number + " " + unit;
}

std::string BoolToText(bool value)
{
    return value ? "True" : "False";
}

std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement)
{
    // An empty pattern is found at every position, and the loop below would never end.
    if (pattern.empty())
    {
        return text;
    }
    std::string result = text;
    std::size_t position = 0;
    while ((position = result.find(pattern, position)) != std::string::npos)
    {
        result.replace(position, pattern.size(), replacement);
        // Moves past the inserted text so that it is not searched again; otherwise replacing "a"
        // with "aa" would go on forever.
        position += replacement.size();
    }
    return result;
}

std::string PadRight(const std::string& text, int64_t width)
{
    // The width is measured on the text without its markup, but the blanks are added to the
    // original, so marked-up and plain cells line up. Text that is already wide enough is returned
    // uncut.
    int64_t visible = static_cast<int64_t>(StripMarkup(text).size());
    if (visible >= width)
    {
        return text;
    }
    return text + std::string(static_cast<std::size_t>(width - visible), ' ');
}

void CleanText(std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
    {
        unsigned char byte = static_cast<unsigned char>(c);
        // Tabs, line breaks and bytes above 126 are dropped, not turned into blanks, so "a\tb"
        // becomes "ab".
        if (byte >= 32 && byte <= 126)
        {
            kept.push_back(c);
        }
    }
    // Trimming comes after the filter, so blanks that stood behind a dropped character at either
    // end go as well. Blanks inside the text stay.
    std::size_t first = kept.find_first_not_of(' ');
    if (first == std::string::npos)
    {
        text.clear();
        return;
    }
    std::size_t last = kept.find_last_not_of(' ');
    text = kept.substr(first, last - first + 1);
}

// Every character of `delimiters` cuts on its own. "a,,b" cut at "," gives "a", "" and "b", so
// empty pieces keep their place. The pieces are appended to what the list already holds.
void SplitString(const std::string& text, std::list<std::string>& pieces,
                 const std::string& delimiters)
{
    std::string cut(delimiters.c_str());
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (cut.find(text[i]) != std::string::npos)
        {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last cut is added even when empty, so empty text gives one empty piece
    // and "a," gives two pieces.
    pieces.push_back(text.substr(start));
}

std::vector<std::string> SplitString(const std::string& text, const std::string& delimiters)
{
    std::list<std::string> pieces;
    SplitString(text, pieces, delimiters);
    return std::vector<std::string>(pieces.begin(), pieces.end());
}

void SplitToVector(const std::string& text, std::vector<std::string>& pieces,
                   const std::string& delimiters)
{
    std::list<std::string> found;
    SplitString(text, found, delimiters);
    // The new pieces go in front of whatever the vector already holds, unlike the list form, which
    // appends.
    pieces.insert(pieces.begin(), found.begin(), found.end());
}

std::string DeepCopyString(const std::string& text)
{
    // The length is taken up to the first NUL, so anything behind an embedded NUL is left out of
    // the copy.
    std::size_t length = strlen(text.c_str());
    std::vector<char> buffer(text.c_str(), text.c_str() + length);
    return std::string(buffer.begin(), buffer.end());
}

// The copy comes from malloc and belongs to the caller, who must release it with free. Null means
// that the allocation failed.
char* DuplicateCString(const std::string& text)
{
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    if (copy == nullptr)
    {
        return nullptr;
    }
    // The extra byte is the terminator; embedded NULs are copied along with the rest.
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int SafeMemcpy(void* destination, std::size_t destinationSize, const void* source,
               std::size_t count)
{
    // Tested before the pointers, so copying nothing succeeds even with null pointers.
    if (count == 0)
    {
        return 0;
    }
    if (destination == nullptr || source == nullptr)
    {
        return EINVAL;
    }
    if (count > destinationSize)
    {
        // Refuse rather than truncate: half a structure is worse than none.
        return ERANGE;
    }
    // memmove, because the two ranges may overlap.
    memmove(destination, source, count);
    return 0;
}

std::string HexDump(const uint8_t* bytes, uint64_t length, int bytesPerLine)
{
    // A line length below 1 becomes 16, which also keeps the step in Dump from being 0.
    uint64_t perLine = bytesPerLine < 1 ? 16 : static_cast<uint64_t>(bytesPerLine);
    return Dump(bytes, length, perLine, [](std::string& out, const uint8_t* line, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i)
        {
            AppendHexByte(out, line[i]);
            out += " ";
            // A second blank sets groups of eight apart. The test against `count` leaves it out
            // after the last byte of a line.
            if ((i + 1) % 8 == 0 && i + 1 < count)
            {
                out += " ";
            }
        }
    });
}

std::string CompactHexDump(const uint8_t* bytes, uint64_t length)
{
    return Dump(bytes, length, 16, [](std::string& out, const uint8_t* line, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i)
        {
            AppendHexByte(out, line[i]);
            // Bytes stand together in groups of four, so 01 02 03 04 05 is written "01020304 05".
            if ((i + 1) % 4 == 0 && i + 1 < count)
            {
                out += " ";
            }
        }
    });
}

std::string PtreeToXmlText(const boost::property_tree::ptree& tree)
{
    std::ostringstream stream;
    try
    {
        boost::property_tree::write_xml(
            stream, tree, boost::property_tree::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
    }
    catch (...)
    {
        // What was written before the failure is the result.
    }
    return stream.str();
}

bool XmlTextToPtree(const std::string& xmlText, boost::property_tree::ptree& tree)
{
    std::stringstream stream;
    WriteMarkupText(stream, xmlText);
    // Parsing goes into a separate tree, and the caller's tree is replaced only after both the
    // parse and the NUL check succeed; on false it is unchanged.
    boost::property_tree::ptree parsed;
    try
    {
        boost::property_tree::read_xml(stream, parsed,
                                       boost::property_tree::xml_parser::trim_whitespace);
    }
    catch (...)
    {
        return false;
    }
    if (XmlTreeHoldsNul(parsed))
        return false;
    tree = std::move(parsed);
    return true;
}

// Looks at the node's own text, then at each child's name and, by recursion, everything below it.
// Attributes are covered as well, since Boost stores them as child nodes. The name of the root is
// not known here, as a tree does not hold its own name.
bool XmlTreeHoldsNul(const boost::property_tree::ptree& tree)
{
    if (tree.data().find('\0') != std::string::npos)
        return true;
    for (const auto& [name, child] : tree)
    {
        if (name.find('\0') != std::string::npos || XmlTreeHoldsNul(child))
            return true;
    }
    return false;
}
