#pragma once

#include <string>
#include <vector>

#include "features/diagnostics/VendorLogReader.h"

namespace ReadLog
{

// The "-read_nlog" option: the Nlog saved to a file as the layout rebuilds it
// (the drive's internal buffers dropped).
class ReadLog_Nlog : public VendorLogReader
{
public:
    ReadLog_Nlog(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);

    // The ATA layout for the SATA product line, else the NVMe one for the NVMe product
    // line; 118 otherwise.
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
