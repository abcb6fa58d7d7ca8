/*
 * Shows or switches thermal throttling on one selected drive. The command line decides between the
 * two: without a value a get-feature decoder is run, and with "enable" or "disable" a temporary
 * NVMe_SetThermalThrottle is built, checked and run. The OEM restriction belongs to that object,
 * so this code applies it to switching and not to showing.
 */
#include "features/settings/NVMe_SetThermalThrottle.h"

#include <string>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/NvmeVendorFeature.h"
#include "parsers/nvme/GetFeature_NVMe_ThermalThrottle.h"
#include "products/Products.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
const char* const SourceName = "NVMe_SetThermalThrottle";
const char* const OptionName = "-thermal_throttle";
} // namespace

NVMe_SetThermalThrottle::NVMe_SetThermalThrottle(DeviceManagement::Device* boundDevice, bool enable,
                                                 FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, DeviceManagement::NvmeVendorFeature::ThermalThrottle, enable ? 1u : 0u, 0,
                 featureCallbacks)
{
    LogDwords(SourceName);
    NVMe_SetThermalThrottle::Initialize();
}

NVMe_SetThermalThrottle::~NVMe_SetThermalThrottle() = default;

// The left side of the test must come first: the OEM attribute is read through device only once
// the checks have run. Its true result does not mean that the product line was accepted, so a
// drive that fails both tests ends with the OEM status.
void NVMe_SetThermalThrottle::Initialize()
{
    // The OEM refusal replaces the product-line one: both are reported as they are found.
    if (RunOptionChecksWhenReady({NeedsNvmeProductLine()}) && device->GetStringAttribute(DevAttr::OEM) != OEMS::Vylo)
        SetStatus(Status::NotSupportedForOem);
}

CLIParser* NVMe_SetThermalThrottle::GetCLI()
{
    auto* parser = new CLIParser();
    const std::string example = std::string("-drive_index 1 ") + OptionName;
    auto* parameter = new CLIParameter(
        OptionName, CLIType::Optional, CLIGroup::Feature,
        "Display the Thermal Throttle status. Optional parameter is used to enable/disable thermal throttling.",
        example);
    parameter->AddArgument("[enable|disable]", "enable - Turn on thermal throttling.");
    parameter->AddArgument("[enable|disable]", "disable - Turn off thermal throttling");
    parameter->AddExample(example + " enable");
    parameter->AddExample(example + " disable");
    parser->AddParameter(parameter);
    return parser;
}

int NVMe_SetThermalThrottle::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr)
        return Status::InvalidArguments;
    // A false result ends the call here, so devices.front() is used only after a drive was
    // selected.
    if (!SelectedDrive::NamedByOption(cli, OptionName, devices))
        return ZydCLI::PrintStatus(Status::InvalidArguments);

    const std::vector<std::string> values = cli->GetValues(OptionName);
    if (values.empty())
    {
        RunnerContext context;
        std::vector<GetFeature_NVMe*> parsers{new GetFeature_NVMe_ThermalThrottle(devices.front())};
        return ZydCLI::PrintStatus(GetFeature_NVMe::RunParsers(&context, parsers, cli));
    }
    // The count is tested first, so front() is read from exactly one value. The comparison is
    // case-sensitive: "Enable" is refused.
    if (values.size() != 1 || (values.front() != "enable" && values.front() != "disable"))
        return ZydCLI::PrintStatus(Status::InvalidArguments);

    // Only two texts can arrive here, so anything that is not "enable" is "disable".
    const FeatureStatus status = NVMe_SetThermalThrottle(devices.front(), values.front() == "enable").Run();
    return ZydCLI::PrintStatus(status);
}
