/*
 * Decides from the front end and the device list whether an option can run and on which device.
 * The checks build on one another with the null test first, so a missing front end gives false
 * before it is used.
 */
#include "cli/SelectedDrive.h"

#include "cli/ZydCLI.h"

namespace SelectedDrive
{
bool Named(const ZydCLI* cli)
{
    return cli != nullptr && cli->IsDriveSelected();
}

bool NamedByOption(const ZydCLI* cli, const std::string& option)
{
    return Named(cli) && cli->IsPresent(option);
}

bool NamedByOption(const ZydCLI* cli, const std::string& option,
                   const std::vector<DeviceManagement::Device*>& devices)
{
    return NamedByOption(cli, option) && FirstDevice(devices) != nullptr;
}

DeviceManagement::Device* FirstDevice(const std::vector<DeviceManagement::Device*>& devices)
{
    return devices.empty() ? nullptr : devices.front();
}

DeviceManagement::Device* OnlyDevice(const std::vector<DeviceManagement::Device*>& devices)
{
    return devices.size() == 1 ? devices.front() : nullptr;
}
} // namespace SelectedDrive
