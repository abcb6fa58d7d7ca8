#include "features/diagnostics/EventLog.h"

namespace ReadLog
{

EventLog::EventLog(DeviceManagement::Device* boundDevice) : Log(boundDevice) {}

EventLog::~EventLog() = default;

} // namespace ReadLog
