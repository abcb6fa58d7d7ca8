#pragma once

#include <string>
#include <vector>

#include "features/diagnostics/VendorLogReader.h"

namespace ReadLog
{

// The "-read_assertlog" option: the assert log of a drive in an assert state saved
// to a file as read, made up to whole sectors.
class ReadLog_AssertLog : public VendorLogReader
{
public:
    ReadLog_AssertLog(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);

    // 301 unless ErrorString holds "assert" (any case); then the NVMe layout, else the ATA
    // one, each only for its product line (else 118).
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
