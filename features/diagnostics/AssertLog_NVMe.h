#pragma once

#include "features/diagnostics/EventLog.h"

namespace ReadLog
{

// The assert log of the maker's NVMe drives (log selector 2): a 4096-byte header giving the whole
// length (byte 8) and two parts (bytes 20 and 32), all in dwords; the second read fetches the
// header with the first part, then the second part.
class AssertLog_NVMe : public EventLog
{
public:
    explicit AssertLog_NVMe(DeviceManagement::Device* boundDevice);
    ~AssertLog_NVMe() override;

    uint64_t GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>& segments) override;
};

} // namespace ReadLog
