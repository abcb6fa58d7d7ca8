#pragma once

#include "features/diagnostics/EventLog.h"

namespace ReadLog
{

// The event log of the maker's NVMe drives (log selector 1): a 4096-byte first read whose byte 8
// gives the whole length in dwords, read again as one segment.
class EventLog_NVMe : public EventLog
{
public:
    explicit EventLog_NVMe(DeviceManagement::Device* boundDevice);
    ~EventLog_NVMe() override;

    uint64_t GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>& segments) override;
};

} // namespace ReadLog
