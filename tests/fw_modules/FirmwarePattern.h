#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of the stand-in modules' binaries and of the tests' firmware files: a binary named
// "pattern-N" holds N bytes whose values depend on their offset, so a drive that assembles the
// image from its pieces shows any piece sent to the wrong offset or cut short.
namespace FirmwarePattern
{

inline uint8_t ByteAt(uint64_t offset)
{
    return static_cast<uint8_t>((offset * 31u + offset / 251u + 7u) & 0xFFu);
}

inline std::vector<uint8_t> Bytes(uint64_t size)
{
    std::vector<uint8_t> bytes(size);
    for (uint64_t i = 0; i < size; ++i)
        bytes[i] = ByteAt(i);
    return bytes;
}

inline std::string Name(uint64_t size)
{
    return "pattern-" + std::to_string(size);
}

} // namespace FirmwarePattern
