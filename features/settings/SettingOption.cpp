/*
 * Holds the one guard for settings options; the emptiness test precedes front(), which is
 * undefined on an empty list.
 */
#include "features/settings/SettingOption.h"

#include "cli/ZydCLI.h"

namespace SettingOption
{
bool NamesSelectedDrive(const ZydCLI* cli, const std::string& option,
                        const std::vector<DeviceManagement::Device*>& devices)
{
    return cli != nullptr && cli->IsDriveSelected() && cli->IsPresent(option) && !devices.empty() &&
           devices.front() != nullptr;
}
} // namespace SettingOption
