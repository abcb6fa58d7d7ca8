#pragma once

#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SetFeature.h"

// "-thermal_throttle": shows the thermal throttle state (feature D9h read through its get-feature
// decoder) or switches it (cdw11 = 1 enable, 0 disable).
class NVMe_SetThermalThrottle : public SetFeature
{
public:
    NVMe_SetThermalThrottle(DeviceManagement::Device* boundDevice, bool enable,
                            FeatureCallbacks* featureCallbacks = nullptr);
    ~NVMe_SetThermalThrottle() override;

    // The base checks, then 118 outside the NVMe product lines, then 314 (replacing that 118)
    // unless the OEM is Vylo.
    void Initialize() override;

    static CLIParser* GetCLI();
    // No value: shows the state. "enable" or "disable" (exactly): switches it. Anything else, or
    // more than one value: 73.
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
};
