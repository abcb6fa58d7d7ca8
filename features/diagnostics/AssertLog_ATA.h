#pragma once

#include "features/diagnostics/EventLog_ATA.h"

namespace ReadLog
{

// The assert log of the maker's SATA drives, at the event log's address: a first page whose
// signature "TRSA" tells the length at byte 8, else 500 pages.
class AssertLog_ATA : public EventLog_ATA
{
public:
    // A log page is 512 bytes whatever the logical sector size.
    static constexpr uint32_t PageBytes = 512;
    static constexpr uint32_t FallbackPages = 500;

    explicit AssertLog_ATA(DeviceManagement::Device* boundDevice);
    ~AssertLog_ATA() override;

    uint64_t GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>& segments) override;
};

} // namespace ReadLog
