#pragma once

#include <cstddef>
#include <cstdint>

namespace DeviceManagement
{

// The one request block the LSI adapter library's ProcessLibCommand takes: 40 bytes,
// little-endian, every byte not named here zero. The caller owns the block and the buffer it
// points to; the library reads the block and fills the buffer.
struct LsiLibraryCommand
{
    uint8_t CommandClass = 0;
    uint8_t CommandCode = 0;
    uint8_t Reserved1[2] = {0, 0};
    // The id the library reported for the controller; 0 for library-wide requests.
    uint32_t ControllerIndex = 0;
    // The physical drive of a pass-through request.
    uint16_t PhysicalDeviceId = 0;
    // The logical drive of a members request.
    uint8_t LogicalDriveId = 0;
    uint8_t Reserved2[17] = {};
    uint32_t BufferLength = 0;
    // Null when there is no buffer.
    uint64_t BufferAddress = 0;

    // Request classes and codes.
    static constexpr uint8_t ClassLibrary = 0;
    static constexpr uint8_t CodeSelfTest = 0;
    static constexpr uint8_t CodeControllerList = 3;
    static constexpr uint8_t CodeShutdown = 9;
    static constexpr uint8_t ClassController = 1;
    static constexpr uint8_t CodePhysicalList = 4;
    static constexpr uint8_t CodeLogicalOsMap = 12;
    static constexpr uint8_t CodeLogicalList = 13;
    static constexpr uint8_t ClassLogicalDrive = 3;
    static constexpr uint8_t CodeLogicalMembers = 11;
    static constexpr uint8_t ClassPassThrough = 6;
    static constexpr uint8_t CodeScsiPassThrough = 0;
    static constexpr uint8_t CodeSataPassThrough = 2;

    // The library's result for a pass-through whose time-out (the frame's 16-bit seconds) ran
    // out before the drive answered. This is the one place that knows the value.
    static constexpr int32_t ResultTimedOut = 0x103;
    // The longest time-out the pass-through frames carry, in seconds.
    static constexpr int32_t LongestFrameTimeout = 0xFFFF;

    // Points the request at a buffer (null with length 0 for none).
    void SetBuffer(void* buffer, uint32_t length)
    {
        BufferAddress = reinterpret_cast<uintptr_t>(buffer);
        BufferLength = buffer != nullptr ? length : 0;
    }
};

static_assert(sizeof(LsiLibraryCommand) == 40, "the library takes a 40-byte request");
static_assert(offsetof(LsiLibraryCommand, ControllerIndex) == 4);
static_assert(offsetof(LsiLibraryCommand, PhysicalDeviceId) == 8);
static_assert(offsetof(LsiLibraryCommand, LogicalDriveId) == 10);
static_assert(offsetof(LsiLibraryCommand, BufferLength) == 28);
static_assert(offsetof(LsiLibraryCommand, BufferAddress) == 32);

// The library's single entry point: 0 for success, anything else for failure.
using LsiEntryPoint = int32_t (*)(LsiLibraryCommand*);

} // namespace DeviceManagement
