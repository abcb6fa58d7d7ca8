#pragma once

#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SetFeature.h"

// "-enable_wc" and "-disable_wc": ATA SET FEATURES 02h (enable) or 82h (disable) of the volatile
// write cache, confirmed by identifying the drive again (word 85 bit 5).
class WriteCache : public SetFeature
{
public:
    WriteCache(DeviceManagement::Device* boundDevice, bool enable, FeatureCallbacks* featureCallbacks = nullptr);
    ~WriteCache() override;

    // The command, then the read-back of WriteCacheEnabled.
    bool Execute() override;
    // After the base checks: 125 without write-cache support, 118 without an "ATA" command set;
    // then a drive behind an LSI controller must be of the OEM Mavik (148, replacing either).
    void Initialize() override;

    static CLIParser* GetCLI();
    // 73 without a drive or without either option; "-enable_wc" wins when both are given.
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
};
