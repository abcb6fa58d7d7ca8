/*
 * Hands the device on to Log for the Nlog layouts.
 */
#include "features/diagnostics/Nlog.h"

namespace ReadLog
{

Nlog::Nlog(DeviceManagement::Device* boundDevice) : Log(boundDevice) {}

Nlog::~Nlog() = default;

} // namespace ReadLog
