#pragma once

#include "features/diagnostics/Log.h"

namespace ReadLog
{

// The family of the event and assert log layouts.
class EventLog : public Log
{
public:
    ~EventLog() override;

protected:
    explicit EventLog(DeviceManagement::Device* boundDevice);
};

} // namespace ReadLog
