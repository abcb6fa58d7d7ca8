#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/CLIParser.h"
#include "cli/FeatureRegistry.h"

class CLIParameter;
class Logger;
class ToolInfo;

namespace DeviceManagement
{
class AdapterManager;
class Device;
class DeviceOptions;
}  // namespace DeviceManagement

// The command-line front end: one per process. Its option list holds the built-in options
// followed by every registered feature's options in registry order; it owns the adapter manager
// that finds the drives, and runCLI drives one whole run (banner, parse, log, one scan, global
// options, drive selection, one feature, status line).
//
// What a feature's RunCLI uses of it:
//   IsPresent / GetValue / GetValues / GetValueAsDouble  its own option and "-force",
//                                                        "-volatile", "-controller",
//                                                        "-filename", "-nsid"
//   PrintStatus(status)                                  its last step: return what it returns
//   GetToolInfo, GetDeviceOptions, GetAdapterManager     what the run was started with
class ZydCLI : public CLIParser
{
public:
    // What RunGlobalOption returns when the run goes on.
    static constexpr int GoOn = 1;

    // Copies the options, keeps the registry and the tool information (both borrowed, they
    // outlive the front end), creates the adapter manager, declares the built-in options and
    // takes over every registered feature's options.
    ZydCLI(const DeviceManagement::DeviceOptions* deviceOptions, const FeatureRegistry* featureRegistry,
           ToolInfo* toolInfo);
    // The same with an adapter manager of the caller's making, which the front end takes over
    // (a discovery on a prepared tree, for tests and test rigs).
    ZydCLI(const DeviceManagement::DeviceOptions* deviceOptions, const FeatureRegistry* featureRegistry,
           ToolInfo* toolInfo, DeviceManagement::AdapterManager* adapterManager);
    // Deletes the options copy, the adapter manager (and with it every scanned device), the
    // option records, and the debug log after uninstalling it.
    ~ZydCLI() override;

    ZydCLI(const ZydCLI&) = delete;
    ZydCLI& operator=(const ZydCLI&) = delete;

    // One whole run; the status of the run, already reported through PrintStatus.
    int runCLI(int argc, const char* const* argv);

    // Acts on one present option that is not a feature's: GoOn (1) when the run goes on, 0 when
    // the option did the run's whole job ("-help", "-license", "-drive_list"), any other value a
    // status that ends the run (a selector that found nothing, a file that cannot be written).
    int RunGlobalOption(CLIParameter* option, std::vector<DeviceManagement::Device*>& selection);

    // The banner: rule, product name, version, copyright line, the notice of the banner mode,
    // rule.
    void PrintBanner() const;
    // Prints the status text (green for 0 and 18, red otherwise), wrapped at 77 columns, and
    // returns the status unchanged.
    static int PrintStatus(int status);
    // The status line PrintStatus writes, laid out and with its colour markup: green for
    // success (0) and for current firmware (18), red for everything else.
    static std::string StatusLine(int status);
    // The text laid out at 77 columns, broken between words.
    static std::string WrapText(const std::string& text);

    // The Drive Information screen of the first device while a drive is selected, else the
    // Drive List of every device. Finished text: texts the drives reported stay as they were
    // reported, so it is written as it is.
    std::string GetDriveInformation(std::vector<DeviceManagement::Device*>& devices) const;

    bool IsDriveSelected() const { return driveSelected_; }
    ToolInfo* GetToolInfo() const { return toolInfo_; }
    DeviceManagement::DeviceOptions* GetDeviceOptions() const { return deviceOptions_; }
    DeviceManagement::AdapterManager* GetAdapterManager() const { return adapterManager_; }
    // The feature run of a merged option record; null for a record that is not a feature's.
    FeatureRunCLI GetOptionHandler(const CLIParameter* option) const;

private:
    void Construct(const DeviceManagement::DeviceOptions* deviceOptions);
    void RegisterBuiltinOptions();
    void MergeFeatureOptions();

    int RunHelp(const CLIParameter& option) const;
    int RunLicense() const;
    int RunLog(const CLIParameter& option);
    int RunDriveList(const CLIParameter& option) const;
    int SelectDrive(const CLIParameter& option, std::vector<DeviceManagement::Device*>& selection);
    int RunFeature(const CLIParameter* option, std::vector<DeviceManagement::Device*>& selection);
    void PrintDriveInformation(std::vector<DeviceManagement::Device*>& selection) const;

    bool driveSelected_ = false;
    DeviceManagement::AdapterManager* adapterManager_ = nullptr;
    DeviceManagement::DeviceOptions* deviceOptions_ = nullptr;
    const FeatureRegistry* featureRegistry_ = nullptr;
    std::map<const CLIParameter*, FeatureRunCLI> optionHandlers_;
    ToolInfo* toolInfo_ = nullptr;
    std::unique_ptr<Logger> logger_;
};
