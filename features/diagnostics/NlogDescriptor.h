#pragma once

#include <cstdint>
#include <string>

namespace ReadLog
{

// The 20-byte descriptor ahead of each Nlog buffer (little-endian).
struct NlogDescriptor
{
    static constexpr uint32_t Bytes = 20;

    uint32_t Name = 0;
    uint32_t Num = 0;     // the Nlog's number
    uint32_t BufPtr = 0;
    uint32_t BufSize = 0; // dwords of buffer data behind the descriptor
    uint32_t Config = 0;

    // From 20 bytes (which the caller has checked are there).
    static NlogDescriptor From(const uint8_t* bytes);
    // One "label: value" line per field.
    std::string ToText() const;
};

} // namespace ReadLog
