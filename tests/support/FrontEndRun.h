#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/FeatureRegistry.h"
#include "cli/ToolInfo.h"
#include "cli/ZydCLI.h"
#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/DiscoveryFileSystem.h"
#include "support/StdoutCapture.h"

namespace QuillonTest
{

// The front end as the program entry sets it up (no identification, no partitions, no LSI
// adapters, banner mode 2), on a scan whose only adapters are those `finder` hands out and a
// discovery root that does not exist. Test fronts derive from it and add their drive set-ups.
class FrontEndRun
{
public:
    // What the program printed and returned.
    struct Outcome
    {
        int status = 0;
        std::string output;
    };

    explicit FrontEndRun(std::string noRootName, const std::vector<FeatureRow>& rows = {})
        : noRootName_(std::move(noRootName))
    {
        for (const FeatureRow& row : rows)
            registry.Register(row);
        options.IdentifyDevices = false;
        options.ScanPartitions = false;
        options.ScanNVMeAdapters = true;
        options.ScanLsiAdapters = false;
        toolInfo.productName = "Quillon";
        toolInfo.version = "test";
        toolInfo.programPath = "quillon";
        toolInfo.bannerMode = 2;
    }

    // Runs the program with `arguments`; `collect` runs after the run while the scanned drives
    // still live, to take what they received.
    Outcome RunProgram(const std::vector<std::string>& arguments,
                       const std::function<void(std::vector<DeviceManagement::Adapter*>&)>& finder,
                       const std::function<void()>& collect = nullptr)
    {
        auto* manager = new DeviceManagement::AdapterManager(
            options, DeviceManagement::DiscoveryFileSystem(::testing::TempDir() + noRootName_));
        DeviceManagement::AdapterManager::AdapterFinders finders;
        finders.nvme = finder;
        manager->SetAdapterFinders(finders);

        std::vector<const char*> argv{"quillon"};
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        Outcome outcome;
        StdoutCapture capture;
        {
            ZydCLI cli(&options, &registry, &toolInfo, manager);
            outcome.status = cli.runCLI(static_cast<int>(argv.size()), argv.data());
            if (collect)
                collect();
        }
        outcome.output = capture.Text();
        return outcome;
    }

    DeviceManagement::DeviceOptions options;
    ToolInfo toolInfo;
    FeatureRegistry registry;

private:
    std::string noRootName_;
};

} // namespace QuillonTest
