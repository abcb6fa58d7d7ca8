#pragma once

#include <string>

#include "features/diagnostics/VendorLog.h"

namespace ReadLog
{

// The "-read_assertlog" option: the assert log of a drive in an assert state saved
// to a file as read, made up to whole sectors.
class ReadLog_AssertLog : public VendorLog<ReadLog_AssertLog>
{
public:
    ReadLog_AssertLog(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);

    // 301 unless ErrorString holds "assert" (any case); then the NVMe layout, else the ATA
    // one, each only for its product line (else 118).
    void Initialize() override;

    static FeatureStatus Runner(DeviceManagement::Device* device, const std::string& fileName, ZydCLI* cli,
                                RunnerContext* context);

    // What GetCLI, RunCLI, GetMethodDescriptor and HandleMessage say.
    static const EntryTexts Entry;
};

} // namespace ReadLog
