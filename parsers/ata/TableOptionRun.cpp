#include "parsers/ata/TableOptionRun.h"

#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"

namespace TableOptionRun
{
int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices, const char* option, const char* sourceName,
           Runner runner)
{
    Logger::Log(sourceName, __LINE__, "RunCLI", LogInfo, "Start");
    FeatureStatus result = Status::InvalidArguments;
    if (cli != nullptr && cli->IsDriveSelected() && cli->IsPresent(option))
    {
        RunnerContext context;
        result = runner(devices, "", cli, &context, cli->IsDriveSelected());
    }
    return ZydCLI::PrintStatus(result);
}

FeatureStatus RunMessage(RunnerContext* context, XmlMessaging::Element* request,
                         std::vector<DeviceManagement::Device*>& devices, Runner runner)
{
    if (devices.size() != 1 || devices.front() == nullptr)
        return Status::DriveNotFound;
    const std::string fileName = MessageInterface::GetParameterValue(request, "file");
    return runner(devices, fileName, nullptr, context, true);
}
} // namespace TableOptionRun
