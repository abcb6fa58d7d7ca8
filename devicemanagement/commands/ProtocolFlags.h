#pragma once

#include <cstdint>

namespace DeviceManagement
{

// The byte that travels with every ATA and SCSI command and tells the path the data phase and,
// for ATA, the protocol. The NVMe path does not read it.
struct ProtocolFlags
{
    static constexpr uint8_t DataIn = 2;           // device to host
    static constexpr uint8_t DataOut = 4;          // host to device
    static constexpr uint8_t NonData = 8;          // no data phase
    static constexpr uint8_t Dma = 16;             // ATA DMA protocol (PIO without it)
    static constexpr uint8_t Lba48 = 32;           // 48-bit ATA command: the 16-byte pass-through
    static constexpr uint8_t RegisterResult = 128; // the outcome is read from the returned registers

    // The one direction a command moves data in, when several bits are set: non-data wins over
    // data-out, which wins over data-in. 0 when none of the three is set.
    static constexpr uint8_t Direction(uint8_t flags)
    {
        if (flags & NonData)
            return NonData;
        if (flags & DataOut)
            return DataOut;
        if (flags & DataIn)
            return DataIn;
        return 0;
    }
};

} // namespace DeviceManagement
