/*
 * Works out how many bytes of a SATA assert log to read: the length in the first page when its
 * four signature bytes match, otherwise a fixed fallback of 500 x 512 = 256000 bytes.
 */
#include "features/diagnostics/AssertLog_ATA.h"

namespace ReadLog
{

namespace
{
const uint8_t Signature[4] = {0x54, 0x52, 0x53, 0x41};
}

AssertLog_ATA::AssertLog_ATA(DeviceManagement::Device* boundDevice) : EventLog_ATA(boundDevice)
{
    firstReadLength = PageBytes;
}

AssertLog_ATA::~AssertLog_ATA() = default;

uint64_t AssertLog_ATA::GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>&)
{
    if (first != nullptr && firstLength >= 12 && first[0] == Signature[0] && first[1] == Signature[1] &&
        first[2] == Signature[2] && first[3] == Signature[3])
        return ReadUInt32(first, firstLength, 8);
    return static_cast<uint64_t>(FallbackPages) * PageBytes;
}

} // namespace ReadLog
