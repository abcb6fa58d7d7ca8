#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The SCT command sector: 512 bytes written as one sector to SMART log E0h. Word n occupies
// bytes 2n and 2n+1, low byte first; wider values run little-endian across consecutive words.
// Word 0 is the action code, word 1 the function code, words 2 and up the action's parameters.
// Every word a command does not set stays 0.
struct SctCommandBlock
{
    static constexpr size_t Size = 512;
    static constexpr size_t WordCount = Size / 2;

    std::array<uint8_t, Size> bytes{};

    void Clear() { bytes.fill(0); }

    // Writes to a word past the sector are dropped: the sector never grows.
    void SetWord(size_t word, uint16_t value)
    {
        if (word >= WordCount)
            return;
        bytes[2 * word] = static_cast<uint8_t>(value & 0xFF);
        bytes[2 * word + 1] = static_cast<uint8_t>(value >> 8);
    }
    uint16_t GetWord(size_t word) const
    {
        if (word >= WordCount)
            return 0;
        return static_cast<uint16_t>(bytes[2 * word] | (bytes[2 * word + 1] << 8));
    }
    // The low byte of a word alone; the high byte keeps what it held.
    void SetLowByte(size_t word, uint8_t value)
    {
        if (word < WordCount)
            bytes[2 * word] = value;
    }
    // `words` consecutive words from `firstWord`, low word first.
    void SetWide(size_t firstWord, uint64_t value, size_t words)
    {
        for (size_t i = 0; i < words; ++i)
            SetWord(firstWord + i, static_cast<uint16_t>(value >> (16 * i)));
    }
    uint64_t GetWide(size_t firstWord, size_t words) const
    {
        uint64_t value = 0;
        for (size_t i = words; i-- > 0;)
            value = (value << 16) | GetWord(firstWord + i);
        return value;
    }

    uint8_t* Data() { return bytes.data(); }
    const uint8_t* Data() const { return bytes.data(); }
};
