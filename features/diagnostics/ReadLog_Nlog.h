#pragma once

#include <string>

#include "features/diagnostics/VendorLog.h"

namespace ReadLog
{

// The "-read_nlog" option: the Nlog saved to a file as the layout rebuilds it
// (the drive's internal buffers dropped).
class ReadLog_Nlog : public VendorLog<ReadLog_Nlog>
{
public:
    ReadLog_Nlog(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);

    // The ATA layout for the SATA product line, else the NVMe one for the NVMe product
    // line; 118 otherwise.
    void Initialize() override;

    static FeatureStatus Runner(DeviceManagement::Device* device, const std::string& fileName, ZydCLI* cli,
                                RunnerContext* context);

    // What GetCLI, RunCLI, GetMethodDescriptor and HandleMessage say.
    static const EntryTexts Entry;
};

} // namespace ReadLog
