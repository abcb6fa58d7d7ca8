#pragma once

#include <string>
#include <vector>

#include "features/diagnostics/ReadLog.h"

namespace ReadLog
{

class Log;

// The "-read_eventlog" option: the event log saved to a file as read, made up to
// whole sectors.
class ReadLog_EventLog : public ReadLog
{
public:
    ReadLog_EventLog(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);
    ~ReadLog_EventLog() override;

    // The two-pass read: the first block, the whole length from it, the whole log.
    bool Execute() override;
    // The NVMe layout for the NVMe product line (253 with an error text), else the ATA one
    // for the SATA product line; 118 otherwise.
    void Initialize() override;

    const Log* GetLayout() const { return layout; }

    static FeatureStatus Runner(DeviceManagement::Device* device, const std::string& fileName, ZydCLI* cli,
                                RunnerContext* context);

    // ---- Command line ----
    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    static XmlMessaging::Object* GetMethodDescriptor(DeviceManagement::Device* device);
    static FeatureStatus HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                       std::vector<DeviceManagement::Device*>& devices);

private:
    Log* layout = nullptr; // owned
};

} // namespace ReadLog
