#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AttributeCollection;

namespace DeviceManagement
{
class Device;
}

// The two drive screens of the command line: the Drive List (one block per scanned drive) and
// the Drive Information (the block of the first selected drive). ZydCLI::GetDriveInformation
// picks the screen and its key list and returns what GetDriveInformation builds here.
//
// The text is final: it holds no colour markup and no "TRANS_" marker of its own, and the texts
// a drive reported (model, serial, firmware, error string...) appear in it exactly as the drive
// gave them. Write it unchanged (stream << text), NOT through WriteMarkupText, which would strip
// "TRANS_" and colour tags out of those drive texts.
class DriveScreens
{
public:
    // Reads a device's native maximum LBA; true when it was read. The maximum-address reader
    // of the maintenance features supplies it; without one the native rows say the maximum
    // could not be read.
    using NativeMaxReader = bool (*)(DeviceManagement::Device* device, uint64_t& nativeMax);

    // Installs the process-wide reader (null removes it).
    static void SetNativeMaxReader(NativeMaxReader reader);
    static NativeMaxReader GetNativeMaxReader();

    // The Drive Information screen (driveSelected true: "Drive Information", first device only)
    // or the Drive List (every device, in order). `keys` is the screen's key list (ToolInfo's
    // driveInfoAttributes or driveListAttributes): a row shows only when its key is in it. A
    // null key list shows the rows without a key (the header row). Never fails, never prints;
    // only the native maximum read sends commands.
    static std::string GetDriveInformation(bool driveSelected, const AttributeCollection* keys,
                                           const std::vector<DeviceManagement::Device*>& devices);
    // The same with an explicit reader (null: none) instead of the installed one.
    static std::string GetDriveInformation(bool driveSelected, const AttributeCollection* keys,
                                           const std::vector<DeviceManagement::Device*>& devices,
                                           NativeMaxReader reader);
};
