#pragma once

#include "core/Logger.h"

// Takes every record at the debug level and drops it: the messages a damaged reply produces are
// still built (they are part of the decoding), nothing is written.
class NullLogger : public Logger
{
public:
    NullLogger()
    {
        Logger::SetInstance(this);
        Logger::SetLevel(LogDebug);
    }
    ~NullLogger() override { Logger::SetInstance(nullptr); }
    void Write(const LogRecord&) override {}
};
