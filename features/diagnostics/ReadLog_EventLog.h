#pragma once

#include <string>
#include <vector>

#include "features/diagnostics/VendorLogReader.h"

namespace ReadLog
{

// The "-read_eventlog" option: the event log saved to a file as read, made up to
// whole sectors.
class ReadLog_EventLog : public VendorLogReader
{
public:
    ReadLog_EventLog(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);

    // The NVMe layout for the NVMe product line (253 with an error text), else the ATA one
    // for the SATA product line; 118 otherwise.
    void Initialize() override;

    static FeatureStatus Runner(DeviceManagement::Device* device, const std::string& fileName, ZydCLI* cli,
                                RunnerContext* context);

    // ---- Command line ----
    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    static XmlMessaging::Object* GetMethodDescriptor(DeviceManagement::Device* device);
    static FeatureStatus HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                       std::vector<DeviceManagement::Device*>& devices);
};

} // namespace ReadLog
