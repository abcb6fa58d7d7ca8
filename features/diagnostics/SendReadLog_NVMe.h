#pragma once

#include <cstdint>

#include "features/diagnostics/SendReadLog.h"

namespace ReadLog
{

// Log data of the maker's NVMe drives read with the vendor admin command D2h: each segment of
// the segment list in pieces of at most 1024 dwords, one after the other into the buffer; the
// dword offset runs on across segments, or starts every segment at 1024 with the segment flag.
class SendReadLog_NVMe : public SendReadLog
{
public:
    static constexpr uint8_t Opcode = 0xD2;
    // The most dwords one command moves (4096 bytes).
    static constexpr uint32_t MaximumDwords = 1024;
    // Where every segment starts when the segment flag is set.
    static constexpr uint32_t FlaggedDwordOffset = 1024;
    static constexpr uint32_t NoNamespace = 0xFFFFFFFFu;

    SendReadLog_NVMe(DeviceManagement::Device* boundDevice, uint64_t logAddressValue, int32_t sectors,
                     FeatureCallbacks* featureCallbacks);
    ~SendReadLog_NVMe() override;

    // 0 with run state 0 when every segment was read (an empty list sends nothing); 4 (gone, or
    // no buffer) or 119 with run state 1. A failed command drops the rest of its segment and the
    // next segment is still read; segments that would not fit the buffer are not read.
    bool Execute() override;
    // The drive check, then 118 without an "NVME" command set.
    void Initialize() override;
};

} // namespace ReadLog
