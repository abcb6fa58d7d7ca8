/*
 * Bounds-checked header reads and the narrowing of 64-bit lengths, shared by the log layouts.
 */
#include "features/diagnostics/Log.h"

#include "core/Platform.h"

namespace ReadLog
{

Log::Log(DeviceManagement::Device* boundDevice) : device(boundDevice) {}

Log::~Log() = default;

uint32_t Log::ReadUInt32(const uint8_t* bytes, uint64_t length, uint64_t offset)
{
    // In 512 bytes, offset 508 is the last that fits; 509 gives 0.
    if (bytes == nullptr || offset + 4 > length)
        return 0;
    return ReadUInt32LE(bytes + offset, 0);
}

uint32_t Log::SegmentLength(uint64_t bytes)
{
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

} // namespace ReadLog
