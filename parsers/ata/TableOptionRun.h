#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "core/Status.h"

namespace DeviceManagement
{
class Device;
}

// The entry points of a table option whose one Runner serves the command line and the message
// handler (the run, then the table printed, written to a file or put into the reply).
namespace TableOptionRun
{
using Runner = FeatureStatus (*)(std::vector<DeviceManagement::Device*>& devices, const std::string& fileName,
                                 ZydCLI* cli, RunnerContext* context, bool driveSelected);

// The option's RunCLI: the "Start" record under the option's log name at the caller's line, 73
// unless a drive is selected and the option given, then the Runner without a file; the printed
// status.
int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices, const char* option, const char* sourceName,
           Runner runner, int32_t line = __builtin_LINE());
// The message handler: 246 unless there is exactly one device, then the Runner with the
// request's "file" parameter.
FeatureStatus RunMessage(RunnerContext* context, XmlMessaging::Element* request,
                         std::vector<DeviceManagement::Device*>& devices, Runner runner);
} // namespace TableOptionRun
