#pragma once

#include <cstdint>

namespace DeviceManagement
{

// The buffer of the SCSI pass-through request (class 6, code 0): a 64-byte header followed by
// the data bytes, zero-filled, little-endian.
struct LsiScsiPassThroughFrame
{
    static constexpr uint32_t HeaderSize = 64;

    static constexpr uint32_t DeviceId = 0;    // 16-bit, the physical device id's low byte
    static constexpr uint32_t Constant1 = 2;   // 8-bit, 1
    static constexpr uint32_t Constant0 = 3;   // 8-bit, 0
    static constexpr uint32_t Direction = 4;   // 8-bit
    static constexpr uint32_t Timeout = 8;     // 16-bit, seconds
    static constexpr uint32_t CdbLength = 11;  // 8-bit
    static constexpr uint32_t Cdb = 12;        // 16 bytes; the library may rewrite it
    static constexpr uint32_t Sense = 28;      // 32 bytes, returned
    static constexpr uint32_t DataLength = 60; // 32-bit
    static constexpr uint32_t Data = 64;

    static constexpr uint32_t CdbRoom = 16;
    static constexpr uint32_t SenseRoom = 32;

    // Direction values.
    static constexpr uint8_t NoData = 0;
    static constexpr uint8_t DataOut = 1;
    static constexpr uint8_t DataIn = 2;
};

} // namespace DeviceManagement
