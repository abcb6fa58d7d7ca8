#pragma once

#include <cstdint>

#include "parsers/identify/ParseIdentify_NVMe.h"

// Short names for the field makers of the NVMe identify row tables, so that a table row reads
// like one line of the structure's layout.
namespace IdentifyFields
{
using Field = ParseIdentify_NVMe::Field;

constexpr Field Fixed()
{
    return ParseIdentify_NVMe::FixedLine();
}
constexpr Field Hex(uint16_t offset, uint8_t bytes, uint8_t digits = 0)
{
    return ParseIdentify_NVMe::HexValue(offset, bytes, digits);
}
constexpr Field HexBits(uint16_t offset, uint8_t bytes, uint8_t low, uint8_t high)
{
    return ParseIdentify_NVMe::HexBits(offset, bytes, low, high);
}
constexpr Field Decimal(uint16_t offset, uint8_t bytes, uint8_t low, uint8_t high)
{
    return ParseIdentify_NVMe::DecimalBits(offset, bytes, low, high);
}
constexpr Field DecimalBigEndian(uint16_t offset, uint8_t bytes)
{
    return ParseIdentify_NVMe::DecimalValueBigEndian(offset, bytes);
}
constexpr Field Text(uint16_t offset, uint8_t length)
{
    return ParseIdentify_NVMe::TextField(offset, length);
}
constexpr Field Pairs(uint16_t offset, uint8_t length)
{
    return ParseIdentify_NVMe::HexPairsField(offset, length);
}
} // namespace IdentifyFields
