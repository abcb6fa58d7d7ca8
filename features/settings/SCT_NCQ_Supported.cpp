/*
 * Turns NCQ support on or off with one set command, prepared in the constructor and sent by Run.
 * RunCLI builds that command from the parsed options.
 */
#include "features/settings/SCT_NCQ_Supported.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"

namespace
{
const char* const SourceName = "SCT_NCQ_Supported";
const char* const EnableOption = "-enable_ncq_support";
const char* const DisableOption = "-disable_ncq_support";
} // namespace

SCT_NCQ_Supported::SCT_NCQ_Supported(DeviceManagement::Device* boundDevice, bool enable,
                                     FeatureCallbacks* featureCallbacks)
    : SCT_Feature_Control(boundDevice, featureCallbacks)
{
    // The drive's state is "NCQ disabled": 0 turns NCQ on.
    PrepareSet(FeatureCode, enable ? 0 : 1, NonVolatile);
}

SCT_NCQ_Supported::~SCT_NCQ_Supported() = default;

CLIParser* SCT_NCQ_Supported::GetCLI()
{
    auto* parser = new CLIParser();
    for (const char* name : {EnableOption, DisableOption})
    {
        auto* parameter = new CLIParameter(name, CLIType::Flag, CLIGroup::Feature, "", "");
        parameter->SetHidden(true);
        parser->AddParameter(parameter);
    }
    return parser;
}

int SCT_NCQ_Supported::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    // This status stands unless the parser, the single device and one of the two options are all
    // there, so a refused call builds no command.
    FeatureStatus status = Status::InvalidArguments;
    if (cli != nullptr && SelectedDrive::OnlyDevice(devices) != nullptr &&
        (cli->IsPresent(EnableOption) || cli->IsPresent(DisableOption)))
    {
        // With only the disable option given, IsPresent(EnableOption) is false and the constructor
        // writes state 1; in the other cases it writes 0.
        status = SCT_NCQ_Supported(devices.front(), cli->IsPresent(EnableOption), nullptr).Run();
    }
    return ZydCLI::PrintStatus(status);
}
