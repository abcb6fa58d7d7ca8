/*
 * Turns arbitrary bytes into text that can be printed on one line. A single pass from left to
 * right looks at the byte at the current position and either copies it, copies a whole multi-byte
 * sequence, or writes an escape in its place. Each branch moves the position by what it consumed,
 * so no input byte is dropped or handled twice.
 */
#include "core/PrintableText.h"

#include <cstdint>

namespace
{

void AppendHexByte(std::string& out, uint8_t byte)
{
    static const char Digits[] = "0123456789abcdef";
    out += "\\x";
    out += Digits[byte >> 4];
    out += Digits[byte & 0x0F];
}

bool IsContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `position`, or 0 where the bytes there are
// not one (overlong forms, surrogates and values past U+10FFFF included).
size_t SequenceLength(std::string_view text, size_t position)
{
    // Reads without a bounds check: the caller must pass a position inside the text, and the tests
    // of `left` below must come before any read past the lead byte.
    const auto at = [&](size_t i) { return static_cast<uint8_t>(text[position + i]); };
    const size_t left = text.size() - position;
    const uint8_t lead = at(0);
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && IsContinuation(at(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        if (left < 3 || !IsContinuation(at(1)) || !IsContinuation(at(2)))
            return 0;
        // A lead of E0 with a second byte below A0 would encode a value under U+0800, which fits
        // in two bytes; ED above 9F would give a surrogate.
        if ((lead == 0xE0 && at(1) < 0xA0) || (lead == 0xED && at(1) > 0x9F))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4)
    {
        if (left < 4 || !IsContinuation(at(1)) || !IsContinuation(at(2)) || !IsContinuation(at(3)))
            return 0;
        // F4 90 80 80 would be U+110000, one past the last code point, so 8F is the highest second
        // byte after F4.
        if ((lead == 0xF0 && at(1) < 0x90) || (lead == 0xF4 && at(1) > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t position = 0;
    while (position < text.size())
    {
        const uint8_t byte = static_cast<uint8_t>(text[position]);
        if (byte >= 0x20 && byte < 0x7F)
        {
            if (byte == '\\')
                out += '\\';
            out += static_cast<char>(byte);
            ++position;
            continue;
        }
        if (byte == '\n' || byte == '\t' || byte == '\r')
        {
            out += byte == '\n' ? "\\n" : byte == '\t' ? "\\t" : "\\r";
            ++position;
            continue;
        }
        const size_t length = byte >= 0x80 ? SequenceLength(text, position) : 0;
        // U+0080 to U+009F are the C1 controls (CSI among them): as UTF-8 they are C2 80 to C2 9F.
        const bool c1Control = length == 2 && byte == 0xC2 && static_cast<uint8_t>(text[position + 1]) < 0xA0;
        // Only one byte is consumed, so the scan picks up again at the very next byte. For C2 9B
        // this writes "\xc2", then finds 9B alone, which cannot start a sequence, and writes
        // "\x9b".
        if (length == 0 || c1Control)
        {
            AppendHexByte(out, byte);
            ++position;
            continue;
        }
        out.append(text.substr(position, length));
        position += length;
    }
    return out;
}
