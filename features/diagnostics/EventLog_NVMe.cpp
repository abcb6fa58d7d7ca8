/*
 * Turns the dword count in the log's header into bytes, returned and also handed over as one
 * segment.
 */
#include "features/diagnostics/EventLog_NVMe.h"

namespace ReadLog
{

EventLog_NVMe::EventLog_NVMe(DeviceManagement::Device* boundDevice) : EventLog(boundDevice, 1) {}

EventLog_NVMe::~EventLog_NVMe() = default;

uint64_t EventLog_NVMe::GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>& segments)
{
    // The 64-bit factor keeps counts from 40000000h up from wrapping.
    const uint64_t bytes = 4ull * ReadUInt32(first, firstLength, 8);
    segments.assign(1, SegmentLength(bytes));
    return bytes;
}

} // namespace ReadLog
