/*
 * Both entry points end in the same Runner call: the command line passes its options and an empty
 * file name, the message path passes the request's file name and a null cli, so a Runner must cope
 * with either form.
 */
#include "parsers/ata/TableOptionRun.h"

#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"

namespace TableOptionRun
{
int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices, const char* option, const char* sourceName,
           Runner runner, int32_t line)
{
    Logger::Log(sourceName, line, "RunCLI", LogInfo, "Start");
    FeatureStatus result = Status::InvalidArguments;
    // The Runner answers an empty device list itself (246).
    if (SelectedDrive::NamedByOption(cli, option))
    {
        // The context lives only until this block ends, so a Runner must not keep its address.
        RunnerContext context;
        result = runner(devices, "", cli, &context, cli->IsDriveSelected());
    }
    return ZydCLI::PrintStatus(result);
}

FeatureStatus RunMessage(RunnerContext* context, XmlMessaging::Element* request,
                         std::vector<DeviceManagement::Device*>& devices, Runner runner)
{
    if (SelectedDrive::OnlyDevice(devices) == nullptr)
        return Status::DriveNotFound;
    const std::string fileName = MessageInterface::GetParameterValue(request, "file");
    return runner(devices, fileName, nullptr, context, true);
}
} // namespace TableOptionRun
