#pragma once

#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SetFeature.h"

// "-reset_crc": the maker's reset feature D5h with cdw11 = 2, which clears the drive's CRC
// error count. No question is asked.
class NVMe_ResetCRCError : public SetFeature
{
public:
    NVMe_ResetCRCError(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks = nullptr);
    ~NVMe_ResetCRCError() override;

    // The base checks, then 118 unless the product is one of the NVMe product lines.
    void Initialize() override;

    static CLIParser* GetCLI();
    // 73 without a drive, without the option or with any value given to it.
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
};
