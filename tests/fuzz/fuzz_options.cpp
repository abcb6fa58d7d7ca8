// The option parser with arbitrary argument vectors (the input cut at NUL bytes): every
// registered feature's own option records, chosen by the first byte, and the whole front end on
// a scan that finds no drive. The registry is the program's own table, so features registered
// later are fuzzed too. Output goes to stdout, which the fuzz runs close.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/FeatureRegistry.h"
#include "cli/ToolInfo.h"
#include "cli/ZydCLI.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DiscoveryFileSystem.h"
#include "program/FeatureTable.h"
#include "support/FuzzInput.h"

namespace
{
std::vector<std::string> Arguments(FuzzInput& input)
{
    std::vector<std::string> arguments{"quillon"};
    std::string text = input.RestText();
    size_t start = 0;
    while (start <= text.size() && arguments.size() < 24)
    {
        size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.Byte();
    std::vector<std::string> arguments = Arguments(input);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());

    FeatureRegistry registry(FeatureTable::Rows());
    std::vector<const FeatureRow*> rows;
    for (const FeatureRow& row : registry.GetEntries())
        if (row.getCLI != nullptr)
            rows.push_back(&row);
    if (selector < 0x80 && !rows.empty())
    {
        // A feature parser never frees its records: whoever takes it does, as the front end does.
        std::unique_ptr<CLIParser> parser(rows[selector % rows.size()]->getCLI());
        parser->Parse(static_cast<int>(argv.size()), argv.data());
        for (CLIParameter* record : parser->GetParameters())
            delete record;
        return 0;
    }

    DeviceManagement::DeviceOptions options;
    options.IdentifyDevices = false;
    options.ScanPartitions = false;
    options.ScanNVMeAdapters = false;
    options.ScanLsiAdapters = false;
    ToolInfo toolInfo;
    toolInfo.productName = "Quillon";
    toolInfo.version = "fuzz";
    toolInfo.programPath = "quillon";
    toolInfo.bannerMode = 2;
    auto* manager = new DeviceManagement::AdapterManager(
        options, DeviceManagement::DiscoveryFileSystem("/nonexistent/quillon-fuzz-root"));
    DeviceManagement::AdapterManager::AdapterFinders finders;
    finders.nvme = [](std::vector<DeviceManagement::Adapter*>&) {};
    finders.lsi = [](std::vector<DeviceManagement::Adapter*>&, DeviceManagement::DeviceOptions&) {};
    finders.tarn = [](std::vector<DeviceManagement::Adapter*>&) {};
    manager->SetAdapterFinders(finders);
    ZydCLI cli(&options, &registry, &toolInfo, manager);
    cli.runCLI(static_cast<int>(argv.size()), argv.data());
    return 0;
}
