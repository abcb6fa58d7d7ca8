#pragma once

#include <string>
#include <vector>

class ZydCLI;

namespace DeviceManagement
{
class Device;
}

// Who an option runs on: the preconditions every entry of a feature shares before it reads its
// own values. Each entry answers a refusal with its own status (73 mostly, 4 for LED activity,
// 246 where a missing device is told apart).
namespace SelectedDrive
{
// A front end is there and a drive was selected (for an entry of several options of its own).
bool Named(const ZydCLI* cli);
// The same, and `option` was given.
bool NamedByOption(const ZydCLI* cli, const std::string& option);
// The same, and the device list starts with a device to run on.
bool NamedByOption(const ZydCLI* cli, const std::string& option,
                   const std::vector<DeviceManagement::Device*>& devices);

// The device a command-line run goes to: the first of the list; null when the list is empty
// or starts with a null entry.
DeviceManagement::Device* FirstDevice(const std::vector<DeviceManagement::Device*>& devices);
// The device a request addresses when the list holds exactly one: null when it holds none, more
// than one, or a null entry.
DeviceManagement::Device* OnlyDevice(const std::vector<DeviceManagement::Device*>& devices);
} // namespace SelectedDrive
