#pragma once

#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SetFeature.h"

// "-enable_dipm" and "-disable_dipm": ATA SET FEATURES 10h (enable) or 90h (disable) of the SATA
// feature 03h, device-initiated interface power management, confirmed by identifying the drive
// again (word 79 bit 3).
class DIPM : public SetFeature
{
public:
    DIPM(DeviceManagement::Device* boundDevice, bool enable, FeatureCallbacks* featureCallbacks = nullptr);
    ~DIPM() override;

    // The command, then the read-back of DIPMEnabled.
    bool Execute() override;
    // After the base checks: 118 without an "ATA" command set, 124 without DIPM support.
    void Initialize() override;

    static CLIParser* GetCLI();
    // 73 without a drive or without either option; "-enable_dipm" wins when both are given.
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
};
