#pragma once

#include <cstdint>

namespace DeviceManagement
{

// An 8-byte image of the ATA command registers. A command uses two: the current taskfile is the
// command block, the previous taskfile (the high-order bytes of a 48-bit command) the response
// block. On return the ATA paths overwrite both with the registers the device gave back; in the
// current taskfile Features then holds Error and Command holds Status.
struct AtaTaskfile
{
    uint8_t Features = 0; // sent: Features 7:0 (previous: 15:8); returned: Error
    uint8_t Count = 0;    // Count 7:0 (previous: 15:8)
    uint8_t LbaLow = 0;   // LBA 7:0 (previous: 31:24)
    uint8_t LbaMid = 0;   // LBA 15:8 (previous: 39:32)
    uint8_t LbaHigh = 0;  // LBA 23:16 (previous: 47:40)
    uint8_t Device = 0;   // 40h, plus LBA 27:24 in bits 3:0 for 28-bit commands
    uint8_t Command = 0;  // sent: opcode; returned: Status
    uint8_t Control = 0;  // becomes the CONTROL byte of the pass-through CDB

    // Status register bits the paths evaluate.
    static constexpr uint8_t StatusErr = 0x01;
    static constexpr uint8_t StatusDf = 0x20;
    static constexpr uint8_t StatusBsy = 0x80;
    // Error register bit.
    static constexpr uint8_t ErrorAbrt = 0x04;

    uint8_t Error() const { return Features; }
    uint8_t Status() const { return Command; }
};

static_assert(sizeof(AtaTaskfile) == 8, "the taskfile is an 8-byte register image");

} // namespace DeviceManagement
