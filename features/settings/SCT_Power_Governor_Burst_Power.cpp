#include "features/settings/SCT_Power_Governor_Burst_Power.h"

#include <iostream>
#include <string>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/StringConversions.h"

namespace
{
const char* const SourceName = "SCT_Power_Governor_Burst_Power";
const char* const OptionName = "-pg_burst";
} // namespace

SCT_Power_Governor_Burst_Power::SCT_Power_Governor_Burst_Power(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : SCT_Feature_Control(boundDevice, featureCallbacks)
{
    PrepareQuery(FeatureCode, FunctionReturnState);
}

SCT_Power_Governor_Burst_Power::~SCT_Power_Governor_Burst_Power() = default;

CLIParser* SCT_Power_Governor_Burst_Power::GetCLI()
{
    auto* parser = new CLIParser();
    parser->AddParameter(new CLIParameter(
        OptionName, CLIType::Flag, CLIGroup::Feature,
        "Display the selected drive's power governor burst power setting. Value is returned in miliwatts.",
        std::string("-drive_index 1 ") + OptionName));
    return parser;
}

int SCT_Power_Governor_Burst_Power::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    FeatureStatus status = Status::InvalidArguments;
    if (cli != nullptr && cli->IsDriveSelected() && cli->IsPresent(OptionName) && !devices.empty() &&
        devices.front() != nullptr)
    {
        SCT_Power_Governor_Burst_Power query(devices.front(), nullptr);
        status = query.Run();
        if (status == Status::Success)
            std::cout << "Power governor burst power = " << query.GetReturnedValue() << " Milliwatts" << std::endl;
    }
    return ZydCLI::PrintStatus(status);
}

XmlMessaging::Property* SCT_Power_Governor_Burst_Power::GetCimProperty(const Attribute& key, DeviceManagement::Device* device)
{
    return QueryProperty(
        key, device, [](DeviceManagement::Device* d) { return std::make_unique<SCT_Power_Governor_Burst_Power>(d, nullptr); },
        [](uint16_t milliwatts) { return ToDecimalString(milliwatts) + " Milliwatts"; });
}
