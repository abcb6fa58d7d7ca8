#include "cli/SelectedDrive.h"

#include "cli/ZydCLI.h"

namespace SelectedDrive
{
bool NamedByOption(const ZydCLI* cli, const std::string& option)
{
    return cli != nullptr && cli->IsDriveSelected() && cli->IsPresent(option);
}

bool NamedByOption(const ZydCLI* cli, const std::string& option,
                   const std::vector<DeviceManagement::Device*>& devices)
{
    return NamedByOption(cli, option) && !devices.empty() && devices.front() != nullptr;
}

DeviceManagement::Device* OnlyDevice(const std::vector<DeviceManagement::Device*>& devices)
{
    return devices.size() == 1 ? devices.front() : nullptr;
}
} // namespace SelectedDrive
