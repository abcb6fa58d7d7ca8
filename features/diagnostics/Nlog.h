#pragma once

#include "features/diagnostics/Log.h"

namespace ReadLog
{

// The family of the Nlog layouts: the log is reworked after the read (CompactNlogImage).
class Nlog : public Log
{
public:
    ~Nlog() override;

protected:
    explicit Nlog(DeviceManagement::Device* boundDevice);
};

} // namespace ReadLog
