#pragma once

#include "core/Status.h"

namespace DeviceManagement
{

// The older spelling of the status names, still used by a few files.
namespace CommandStatus = ::Status;

} // namespace DeviceManagement
