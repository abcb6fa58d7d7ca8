// The string and number conversions on arbitrary text: the first byte picks a width and a
// delimiter, the rest is the text (and, as bytes, the dump input).
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "core/PrintableText.h"
#include "core/StringConversions.h"
#include "support/FuzzInput.h"

namespace
{

// Traps instead of using assert, so a failed check ends the run even in a build with NDEBUG, and
// the fuzzer records the input as a crash.
void Require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// An empty text passes, so callers that need at least one digit test for that separately.
bool AllOf(const std::string& text, const char* alphabet)
{
    return text.find_first_not_of(alphabet) == std::string::npos;
}

// The number formatters against their readers and their widths.
void CheckNumberTexts(uint64_t number, int width)
{
    const size_t fill = static_cast<size_t>(width);
    const std::string hexBare = ToHexString(number, 0);
    const std::string hex = ToHexString(number, width);
    // 64 bits fill at most 16 hex digits.
    Require(!hexBare.empty() && hexBare.size() <= 16 && AllOf(hexBare, "0123456789ABCDEF"));
    // Zero is the one value that may start with '0'. The width is a minimum and never cuts: 0x1234
    // at width 2 keeps its four digits.
    Require((hexBare.size() == 1 || hexBare[0] != '0') && hex.size() == std::max(fill, hexBare.size()));
    // The size check above comes first, so this subtraction cannot wrap.
    Require(hex == std::string(hex.size() - hexBare.size(), '0') + hexBare);
    // The readers return int64_t, so larger numbers have only their format checked.
    if (number <= static_cast<uint64_t>(INT64_MAX))
        Require(HexToInteger(hex) == static_cast<int64_t>(number) &&
                HexToInteger("0x" + hexBare) == static_cast<int64_t>(number));

    const std::string decimalBare = ToDecimalString(number, 0);
    const std::string decimal = ToDecimalString(number, width);
    // The largest value, 18446744073709551615, has 20 digits.
    Require(!decimalBare.empty() && decimalBare.size() <= 20 && AllOf(decimalBare, "0123456789"));
    Require(decimal == std::string(decimal.size() - decimalBare.size(), '0') + decimalBare);
    Require(decimal.size() == std::max(fill, decimalBare.size()));
    if (number <= static_cast<uint64_t>(INT64_MAX))
        Require(ToInteger(decimal) == static_cast<int64_t>(number));

    // A text without markup is padded to the width exactly, and kept in front.
    const std::string padded = PadRight(decimalBare, width);
    Require(padded.size() == std::max(fill, decimalBare.size()) && padded.compare(0, decimalBare.size(), decimalBare) == 0);
    Require(AllOf(padded.substr(decimalBare.size()), " "));
}

// Bytes to hex text and back.
void CheckByteTexts(const uint8_t* bytes, size_t count)
{
    const std::string hex = BytesToHexString(bytes, static_cast<int64_t>(count));
    Require(hex.size() == 2 * count && AllOf(hex, "0123456789ABCDEFabcdef"));
    uint32_t decodedCount = 0;
    uint8_t* decoded = HexTextToBytes(hex, decodedCount);
    // With no bytes the pointer may be null, and memcmp is not reached.
    Require(decodedCount == count && (count == 0 || (decoded != nullptr && std::memcmp(decoded, bytes, count) == 0)));
    FreeBuffer(decoded);
    const std::string joined = JoinBytes(bytes, static_cast<int64_t>(count));
    // Separators stand only between bytes, so three bytes give two. Zero is handled apart because
    // count - 1 would wrap.
    Require(static_cast<size_t>(std::count(joined.begin(), joined.end(), '~')) == (count == 0 ? 0 : count - 1));
}

// A printable name holds no control byte, and what it escaped can be read back to the same bytes.
void CheckPrintable(const std::string& text)
{
    const std::string shown = PrintableText(text);
    std::string back;
    for (size_t i = 0; i < shown.size(); ++i)
    {
        // Unsigned, since bytes from 0x80 up would be negative in a signed char and fail the 0x20
        // test.
        const unsigned char c = static_cast<unsigned char>(shown[i]);
        Require(c >= 0x20 && c != 0x7F);
        if (c != '\\')
        {
            back += shown[i];
            continue;
        }
        Require(i + 1 < shown.size());
        const char kind = shown[++i];
        if (kind == 'x')
        {
            // Here i is at the 'x', so the two digits are at i + 1 and i + 2. Adding 2 stops on
            // the last digit and the loop's own step moves past it.
            Require(i + 2 < shown.size());
            back += static_cast<char>(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
        {
            Require(kind == '\\' || kind == 'n' || kind == 't' || kind == 'r');
            back += kind == 'n' ? '\n' : kind == 't' ? '\t' : kind == 'r' ? '\r' : '\\';
        }
    }
    Require(back == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t control = input.Byte();
    // The uses of the control byte overlap: 0x63 gives width 3, precision 3, a three-byte
    // delimiter and both FormatSize flags.
    const int width = control & 0x1F;
    std::string text = input.RestText();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());

    // Results from here to the copy into target are not checked; these calls only have to survive
    // any text.
    IsDigits(text);
    IsNumeric(text);
    IsHexString(text);
    int64_t value = ToInteger(text);
    int64_t hex = HexToInteger(text);
    ParseNumber(text);
    uint32_t count = 0;
    if (uint8_t* decoded = HexTextToBytes(text, count))
        FreeBuffer(decoded);
    ToDecimalString(static_cast<uint64_t>(value), width);
    ToSignedDecimalString(hex, width);
    ToHexString(static_cast<uint64_t>(hex), width);
    ToFixedString(width, control >> 5, static_cast<double>(value));
    FormatSize(value, control & 0x20, control & 0x40);
    BytesToHexString(bytes, static_cast<int64_t>(text.size()));
    JoinBytes(bytes, static_cast<int64_t>(text.size()));
    HexDump(bytes, text.size(), width);
    CompactHexDump(bytes, text.size());
    std::string cleaned = text;
    CleanText(cleaned);
    PadRight(text, width);
    // Taken from the start of the text, so a non-empty delimiter is sure to occur in it. An empty
    // text gives an empty delimiter.
    const std::string delimiters = text.substr(0, control & 3);
    std::list<std::string> pieces;
    SplitString(text, pieces, delimiters);
    // Starts with one element, so the split meets a vector that already has content.
    std::vector<std::string> front{"x"};
    SplitToVector(text, front, delimiters);
    ReplaceAll(text, delimiters, "ab");
    StartsWith(text, delimiters);
    EqualsNoCase(text, cleaned);
    ContainsNoCase(text, delimiters);
    DeepCopyString(text);
    free(DuplicateCString(text));
    char target[16];
    // A text over 16 bytes asks for more than target holds, which exercises the size limit.
    SafeMemcpy(target, sizeof(target), text.data(), text.size());

    // The first byte is the lowest: bytes 01 02 make 0x0201, and a short text leaves the upper
    // bytes zero.
    uint64_t number = 0;
    for (size_t i = 0; i < 8 && i < text.size(); ++i)
        number |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    CheckNumberTexts(number, width);
    // A negative value becomes a number above INT64_MAX, which covers the format-only case.
    CheckNumberTexts(static_cast<uint64_t>(hex), width);
    CheckByteTexts(bytes, text.size() < 512 ? text.size() : 512);
    CheckPrintable(text);
    return 0;
}
