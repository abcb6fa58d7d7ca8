#pragma once

#include <cstdint>
#include <string>

namespace ReadLog
{

// The 52-byte header of one Nlog image (little-endian); bytes 20 to 51 are carried unread.
struct NlogHeader
{
    static constexpr uint32_t Bytes = 52;

    uint16_t VersionMajor = 0;
    uint16_t VersionMinor = 0;
    uint32_t NumNlogs = 0;   // Nlog buffers behind the header
    uint32_t TotalBytes = 0; // the length to read; after compaction the image length minus 20
    uint32_t HeaderBytes = 0;
    uint16_t TimestampVersionMajor = 0;
    uint16_t TimestampVersionMinor = 0;

    // From the first 52 bytes (which the caller has checked are there).
    static NlogHeader From(const uint8_t* bytes);
    // One "label: value" line per field.
    std::string ToText() const;
};

} // namespace ReadLog
