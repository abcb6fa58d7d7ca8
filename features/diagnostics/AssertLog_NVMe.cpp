/*
 * Turns the dword counts in the first bytes of an NVMe assert log into byte lengths: the whole log
 * as the result, and two read segments, the first also covering the header.
 */
#include "features/diagnostics/AssertLog_NVMe.h"

namespace ReadLog
{

AssertLog_NVMe::AssertLog_NVMe(DeviceManagement::Device* boundDevice) : EventLog(boundDevice, 2) {}

AssertLog_NVMe::~AssertLog_NVMe() = default;

uint64_t AssertLog_NVMe::GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>& segments)
{
    segments.clear();
    segments.push_back(SegmentLength(NVMeHeaderBytes + 4ull * ReadUInt32(first, firstLength, 20)));
    segments.push_back(SegmentLength(4ull * ReadUInt32(first, firstLength, 32)));
    return 4ull * ReadUInt32(first, firstLength, 8);
}

} // namespace ReadLog
