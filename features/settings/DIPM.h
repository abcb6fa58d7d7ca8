#pragma once

#include "features/settings/SetFeatureSwitch.h"

// "-enable_dipm" and "-disable_dipm": ATA SET FEATURES 10h (enable) or 90h (disable) of the SATA
// feature 03h, device-initiated interface power management, confirmed by identifying the drive
// again (word 79 bit 3).
class DIPM : public SetFeatureSwitch<DIPM>
{
public:
    DIPM(DeviceManagement::Device* boundDevice, bool enable, FeatureCallbacks* featureCallbacks = nullptr);
    ~DIPM() override;

    // After the base checks: 118 without an "ATA" command set, 124 without DIPM support.
    void Initialize() override;

    static const Texts Entry;

    // The option pair's run (RunSwitchCLI), from this file so that the log names its line.
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
};
