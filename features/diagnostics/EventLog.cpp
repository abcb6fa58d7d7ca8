/*
 * Sets up where and how an event log is first read, and leaves the buffer and its length untouched
 * after the read.
 */
#include "features/diagnostics/EventLog.h"

namespace ReadLog
{

EventLog::EventLog(DeviceManagement::Device* boundDevice) : Log(boundDevice) {}

EventLog::EventLog(DeviceManagement::Device* boundDevice, uint64_t selector) : Log(boundDevice)
{
    logAddress = selector;
    firstReadLength = NVMeHeaderBytes;
}

EventLog::~EventLog() = default;

void EventLog::PostProcess(uint8_t*&, uint32_t&) {}

} // namespace ReadLog
