#pragma once

#include "features/settings/SetFeatureSwitch.h"

// "-enable_wc" and "-disable_wc": ATA SET FEATURES 02h (enable) or 82h (disable) of the volatile
// write cache, confirmed by identifying the drive again (word 85 bit 5).
class WriteCache : public SetFeatureSwitch<WriteCache>
{
public:
    WriteCache(DeviceManagement::Device* boundDevice, bool enable, FeatureCallbacks* featureCallbacks = nullptr);
    ~WriteCache() override;

    // After the base checks: 125 without write-cache support, 118 without an "ATA" command set;
    // then a drive behind an LSI controller must be of the OEM Mavik (148, replacing either).
    void Initialize() override;

    static const Texts Entry;

    // The option pair's run (RunSwitchCLI), from this file so that the log names its line.
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
};
