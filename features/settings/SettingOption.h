#pragma once

#include <string>
#include <vector>

class ZydCLI;

namespace DeviceManagement
{
class Device;
}

// What the settings' command-line entries share before they look at their values.
namespace SettingOption
{
// A front end is there, a drive was selected, `option` was given and the device list starts
// with a device: else the entry refuses the run with 73.
bool NamesSelectedDrive(const ZydCLI* cli, const std::string& option,
                        const std::vector<DeviceManagement::Device*>& devices);
} // namespace SettingOption
