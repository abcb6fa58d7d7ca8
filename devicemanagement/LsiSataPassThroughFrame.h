#pragma once

#include <cstdint>

namespace DeviceManagement
{

// The buffer of the SATA pass-through request (class 6, code 2): a 60-byte header followed by
// the data bytes, zero-filled, little-endian. The sent FIS is a register host-to-device FIS, the
// returned one a register device-to-host FIS.
struct LsiSataPassThroughFrame
{
    static constexpr uint32_t HeaderSize = 60;

    static constexpr uint32_t DeviceId = 0;       // 8-bit, the physical device id's low byte
    static constexpr uint32_t Direction = 1;      // 8-bit
    static constexpr uint32_t Timeout = 2;        // 16-bit, seconds
    static constexpr uint32_t TransferFlags = 4;  // 32-bit
    static constexpr uint32_t SentFis = 8;        // 20 bytes
    static constexpr uint32_t FisLength = 32;     // 32-bit
    static constexpr uint32_t DataLength = 36;    // 32-bit
    static constexpr uint32_t ReturnedFis = 40;   // 20 bytes
    static constexpr uint32_t Data = 60;

    static constexpr uint32_t SentFisLength = 20;

    // Direction values.
    static constexpr uint8_t NoData = 0;
    static constexpr uint8_t DataOut = 1;
    static constexpr uint8_t DataIn = 2;

    // Transfer flags.
    static constexpr uint32_t FlagDataIn = 0x01;
    static constexpr uint32_t FlagDataOut = 0x02;
    static constexpr uint32_t FlagNoData = 0x04;
    static constexpr uint32_t FlagPio = 0x10;
    static constexpr uint32_t FlagDma = 0x20;

    // Sent FIS, as frame offsets.
    static constexpr uint32_t FisType = 8;        // 27h
    static constexpr uint32_t FisCommandBit = 9;  // 80h
    static constexpr uint32_t FisCommand = 10;
    static constexpr uint32_t FisFeatures = 11;
    static constexpr uint32_t FisLba0 = 12;
    static constexpr uint32_t FisLba1 = 13;
    static constexpr uint32_t FisLba2 = 14;
    static constexpr uint32_t FisDevice = 15;
    static constexpr uint32_t FisLba3 = 16;
    static constexpr uint32_t FisLba4 = 17;
    static constexpr uint32_t FisLba5 = 18;
    static constexpr uint32_t FisFeaturesHigh = 19;
    static constexpr uint32_t FisCount = 20;
    static constexpr uint32_t FisCountHigh = 21;

    // Returned FIS, as frame offsets.
    static constexpr uint32_t RetStatus = 42;
    static constexpr uint32_t RetError = 43;
    static constexpr uint32_t RetLba0 = 44;
    static constexpr uint32_t RetLba1 = 45;
    static constexpr uint32_t RetLba2 = 46;
    static constexpr uint32_t RetDevice = 47;
    static constexpr uint32_t RetLba3 = 48;
    static constexpr uint32_t RetLba4 = 49;
    static constexpr uint32_t RetLba5 = 50;
    static constexpr uint32_t RetCount = 52;
    static constexpr uint32_t RetCountHigh = 53;
};

} // namespace DeviceManagement
