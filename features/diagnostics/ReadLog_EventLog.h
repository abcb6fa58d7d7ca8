#pragma once

#include <string>

#include "features/diagnostics/VendorLog.h"

namespace ReadLog
{

// The "-read_eventlog" option: the event log saved to a file as read, made up to
// whole sectors.
class ReadLog_EventLog : public VendorLog<ReadLog_EventLog>
{
public:
    ReadLog_EventLog(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);

    // The NVMe layout for the NVMe product line (253 with an error text), else the ATA one
    // for the SATA product line; 118 otherwise.
    void Initialize() override;

    static FeatureStatus Runner(DeviceManagement::Device* device, const std::string& fileName, ZydCLI* cli,
                                RunnerContext* context);

    // What GetCLI, RunCLI, GetMethodDescriptor and HandleMessage say.
    static const EntryTexts Entry;
};

} // namespace ReadLog
