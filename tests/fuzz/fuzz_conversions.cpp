// The string and number conversions on arbitrary text: the first byte picks a width and a
// delimiter, the rest is the text (and, as bytes, the dump input).
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "core/StringConversions.h"
#include "support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t control = input.Byte();
    const int width = control & 0x1F;
    std::string text = input.RestText();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());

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
    const std::string delimiters = text.substr(0, control & 3);
    std::list<std::string> pieces;
    SplitString(text, pieces, delimiters);
    std::vector<std::string> front{"x"};
    SplitToVector(text, front, delimiters);
    ReplaceAll(text, delimiters, "ab");
    StartsWith(text, delimiters);
    EqualsNoCase(text, cleaned);
    ContainsNoCase(text, delimiters);
    DeepCopyString(text);
    free(DuplicateCString(text));
    char target[16];
    SafeMemcpy(target, sizeof(target), text.data(), text.size());
    return 0;
}
