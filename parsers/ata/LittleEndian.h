#pragma once

#include <cstdint>
#include <vector>

// The unsigned little-endian number in `width` bytes (at most 8) from `bytes`; the caller has
// checked that they lie inside its buffer.
inline uint64_t ReadLittleEndian(const uint8_t *bytes, uint32_t width)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < width && i < 8; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// The same at `offset` of a drive reply the caller has checked is long enough.
inline uint64_t ReadLittleEndian(const std::vector<uint8_t> &bytes, uint32_t offset, uint32_t width)
{
    return ReadLittleEndian(bytes.data() + offset, width);
}
