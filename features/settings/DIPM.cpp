#include "features/settings/DIPM.h"

#include <iostream>
#include <string>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
const char* const SourceName = "DIPM";
const char* const EnableOption = "-enable_dipm";
const char* const DisableOption = "-disable_dipm";
// SET FEATURES "enable / disable use of a SATA feature"; <linux/hdreg.h> predates them.
constexpr uint8_t EnableId = 0x10;
constexpr uint8_t DisableId = 0x90;
// The SATA feature number of device-initiated power management, sent in Count.
constexpr uint32_t SataFeatureDipm = 0x03;
} // namespace

DIPM::DIPM(DeviceManagement::Device* boundDevice, bool enable, FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, 0, SataFeatureDipm, 0, featureCallbacks)
{
    featureId = enable ? EnableId : DisableId;
    DIPM::Initialize();
}

DIPM::~DIPM() = default;

void DIPM::Initialize()
{
    if (GetStatus() != Status::Ready)
        return;
    if (ataCommandSet == nullptr)
        SetStatus(Status::FeatureNotSupported);
    else if (!device->GetBoolAttribute(DevAttr::DIPMSupported))
        SetStatus(Status::DipmNotSupported);
    LogInitialized(SourceName, __LINE__);
}

bool DIPM::Execute()
{
    if (!SetFeature::Execute())
        return false;
    return ConfirmFlag(DevAttr::DIPMEnabled, featureId == EnableId);
}

CLIParser* DIPM::GetCLI()
{
    auto* parser = new CLIParser();
    parser->AddParameter(new CLIParameter(EnableOption, CLIType::Flag, CLIGroup::Feature,
                                          "Enable drive's DIPM feature. Word 79, bit 3 of Identify Device data will "
                                          "report 1 when DIPM is enabled.",
                                          std::string("-drive_index 1 ") + EnableOption));
    parser->AddParameter(new CLIParameter(DisableOption, CLIType::Flag, CLIGroup::Feature,
                                          "Disable drive's DIPM feature. Word 79, bit 3 of Identify Device data will "
                                          "report 0 when DIPM is disabled.",
                                          std::string("-drive_index 1 ") + DisableOption));
    return parser;
}

int DIPM::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr)
        return Status::InvalidArguments;
    const bool enable = cli->IsPresent(EnableOption);
    if (!cli->IsDriveSelected() || (!enable && !cli->IsPresent(DisableOption)) || devices.empty() ||
        devices.front() == nullptr)
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo,
                enable ? "-enable_dipm option given." : "-disable_dipm option given.");
    const std::string word = enable ? "Enable" : "Disable";

    FeatureStatus status = Status::Success;
    {
        DIPM dipm(devices.front(), enable);
        status = dipm.GetStatus();
        if (status == Status::Ready)
        {
            dipm.Execute();
            status = dipm.GetStatus();
            std::cout << word << (status == Status::Success ? " DIPM succeeded." : " DIPM failed!") << "\n";
            std::cout.flush();
        }
    }
    return ZydCLI::PrintStatus(status);
}
