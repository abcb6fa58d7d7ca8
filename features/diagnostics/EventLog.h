#pragma once

#include "features/diagnostics/Log.h"

namespace ReadLog
{

// The family of the event and assert log layouts: saved as the drive gives them, with no rework.
class EventLog : public Log
{
public:
    // The header an NVMe layout reads first and tells its length by.
    static constexpr uint32_t NVMeHeaderBytes = 4096;

    ~EventLog() override;

    void PostProcess(uint8_t*& buffer, uint32_t& length) override;

protected:
    explicit EventLog(DeviceManagement::Device* boundDevice);
    // An NVMe layout: log selector `selector`, the header read first.
    EventLog(DeviceManagement::Device* boundDevice, uint64_t selector);
};

} // namespace ReadLog
