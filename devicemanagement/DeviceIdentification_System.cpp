/*
 * Runs product detection on the attributes the device already holds, issuing no device command
 * itself.
 */
#include "devicemanagement/DeviceIdentification_System.h"

#include "core/Logger.h"

namespace DeviceManagement
{

namespace
{
constexpr const char* kFile = "DeviceIdentification_System";
}

int32_t DeviceIdentification_System::Identify()
{
    Logger::Log(kFile, __LINE__, "Identify", LogDebug, "DeviceIdentification_System::Identify");
    if (device != nullptr)
        RunProductDetection();
    // Also the answer for a null device, where detection is skipped.
    return Identified;
}

} // namespace DeviceManagement
