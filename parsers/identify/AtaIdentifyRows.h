#pragma once

#include <cstdint>
#include <span>

// The rows of ATA IDENTIFY DEVICE data as "-identify" shows them, words 0 to 255 in order: each
// label row names a word (or a run of words) and is followed by the bit rows of that word's
// fields. ParseIdentify_ATA walks this table; nothing in it depends on the data.
namespace AtaIdentifyRows
{

struct Row
{
    enum Kind : uint8_t
    {
        Word,            // label row: word `first`, four hex digits
        Bit,             // bit row: bit `first` of the word above, 0 or 1
        Bits,            // bit row: bits `first` (high) to `last` (low), `digits` hex digits
        Words,           // label row: words `first` to `last`, lowest first, four digits each,
                         // a blank after every `group` words when more follow (0: no blank)
        WordsDescending, // label row: words `first` down to `last`, four digits each
        SerialNumber,    // label row: the device's attribute texts
        Firmware,
        ModelNumber,
    };

    const char* text;
    Kind kind;
    uint8_t first = 0;
    uint8_t last = 0;
    uint8_t digits = 0;
    uint8_t group = 0;
};

// Every row, in the order they are shown.
std::span<const Row> All();

} // namespace AtaIdentifyRows
