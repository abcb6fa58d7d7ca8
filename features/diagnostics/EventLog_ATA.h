#pragma once

#include "features/diagnostics/EventLog.h"

namespace ReadLog
{

// The event log of the maker's SATA drives: 6684672 bytes at log address DEh, or D1h or B9h for
// some products and firmware revisions, read 128 pages a command. Its length is fixed.
class EventLog_ATA : public EventLog
{
public:
    static constexpr uint32_t Bytes = 0x660000;
    static constexpr uint8_t DefaultAddress = 0xDE;

    explicit EventLog_ATA(DeviceManagement::Device* boundDevice);
    ~EventLog_ATA() override;

    uint64_t GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>& segments) override;

    // The address the event and assert logs of the device live at.
    static uint8_t ChooseAddress(const DeviceManagement::Device* device);
};

} // namespace ReadLog
