#include "features/settings/WriteCache.h"

#include <linux/hdreg.h>

#include <iostream>
#include <string>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "products/Products.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
const char* const SourceName = "WriteCache";
const char* const EnableOption = "-enable_wc";
const char* const DisableOption = "-disable_wc";
constexpr uint8_t EnableId = SETFEATURES_EN_WCACHE;
constexpr uint8_t DisableId = SETFEATURES_DIS_WCACHE;
} // namespace

WriteCache::WriteCache(DeviceManagement::Device* boundDevice, bool enable, FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, 0, 0, 0, featureCallbacks)
{
    featureId = enable ? EnableId : DisableId;
    WriteCache::Initialize();
}

WriteCache::~WriteCache() = default;

void WriteCache::Initialize()
{
    if (GetStatus() != Status::Ready)
        return;
    if (ataCommandSet == nullptr)
        SetStatus(Status::FeatureNotSupported);
    else if (!device->GetBoolAttribute(DevAttr::WriteCacheSupported))
        SetStatus(Status::WriteCacheNotSupported);
    if (device->GetBoolAttribute(DevAttr::LSI) && device->GetStringAttribute(DevAttr::OEM) != OEMS::Mavik)
        SetStatus(Status::InvalidDriveSku);
    LogInitialized(SourceName, __LINE__);
}

bool WriteCache::Execute()
{
    if (!SetFeature::Execute())
        return false;
    return ConfirmFlag(DevAttr::WriteCacheEnabled, featureId == EnableId);
}

CLIParser* WriteCache::GetCLI()
{
    auto* parser = new CLIParser();
    parser->AddParameter(new CLIParameter(EnableOption, CLIType::Flag, CLIGroup::Feature,
                                          "Enable drive's write cache feature via ATA set features command. Word 85, "
                                          "bit 5 of Identify Device data will report 1 when Write Cache is enabled.",
                                          std::string("-drive_index 1 ") + EnableOption));
    parser->AddParameter(new CLIParameter(DisableOption, CLIType::Flag, CLIGroup::Feature,
                                          "Disable drive's write cache feature via ATA set features command. Word 85, "
                                          "bit 5 of Identify Device data will report 0 when Write Cache is disabled.",
                                          std::string("-drive_index 1 ") + DisableOption));
    return parser;
}

int WriteCache::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr)
        return Status::InvalidArguments;
    if (!cli->IsDriveSelected() || devices.empty() || devices.front() == nullptr)
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    const bool enable = cli->IsPresent(EnableOption);
    if (!enable && !cli->IsPresent(DisableOption))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo,
                enable ? "-enable_wc option given." : "-disable_wc option given.");
    const std::string word = enable ? "Enable" : "Disable";

    FeatureStatus status = Status::Success;
    {
        WriteCache cache(devices.front(), enable);
        status = cache.GetStatus();
        if (status == Status::Ready)
        {
            cache.Execute();
            status = cache.GetStatus();
            std::cout << word << (status == Status::Success ? " Write Cache succeeded." : " Write Cache failed!")
                      << "\n";
            std::cout.flush();
        }
    }
    return ZydCLI::PrintStatus(status);
}
