/*
 * Clears the CRC error count of an NVMe drive through a vendor Set Features command with a fixed
 * dword. The constructor settles eligibility, and the command-line entry then runs a temporary
 * object on the selected drive and prints its status.
 */
#include "features/settings/NVMe_ResetCRCError.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "devicemanagement/commands/NvmeVendorFeature.h"

namespace
{
const char* const SourceName = "NVMe_ResetCRCError";
const char* const OptionName = "-reset_crc";
// What the reset feature clears: 2 is the CRC error count.
constexpr uint32_t ResetCrcErrorCount = 2;
} // namespace

NVMe_ResetCRCError::NVMe_ResetCRCError(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, DeviceManagement::NvmeVendorFeature::ResetCounters, ResetCrcErrorCount, 0,
                 featureCallbacks)
{
    NVMe_ResetCRCError::Initialize();
}

NVMe_ResetCRCError::~NVMe_ResetCRCError() = default;

void NVMe_ResetCRCError::Initialize()
{
    RunOptionChecksWhenReady({NeedsNvmeProductLine()});
}

CLIParser* NVMe_ResetCRCError::GetCLI()
{
    auto* parser = new CLIParser();
    parser->AddParameter(new CLIParameter(OptionName, CLIType::Optional, CLIGroup::Feature,
                                          "Reset the CRC Error Count.", std::string("-drive_index 1 ") + OptionName));
    return parser;
}

int NVMe_ResetCRCError::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start.");
    // This status is returned without being printed, unlike the others in this method.
    if (cli == nullptr)
        return Status::InvalidArguments;
    // The option takes no value, so "-reset_crc 1" is refused before any object is built. Passing
    // this test also allows the use of devices.front() below.
    if (!SelectedDrive::NamedByOption(cli, OptionName, devices) || !cli->GetValues(OptionName).empty())
        return ZydCLI::PrintStatus(Status::InvalidArguments);

    const FeatureStatus status = NVMe_ResetCRCError(devices.front()).Run();
    return ZydCLI::PrintStatus(status);
}
