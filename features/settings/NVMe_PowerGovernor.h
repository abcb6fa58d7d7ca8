#pragma once

#include <cstdint>

#include "features/settings/SetFeature.h"

// Feature C6h, the power governor mode (cdw11 = the mode, cdw12 = 0). A drive made of several
// units gets the mode on every unit: Execute sends it to the drive, then to each member drive,
// and stops at the first unit that refuses. Its users build it only for drives with an "NVME"
// command set; it adds no checks of its own.
class NVMe_PowerGovernor : public SetFeature
{
public:
    NVMe_PowerGovernor(DeviceManagement::Device* boundDevice, uint8_t mode,
                       FeatureCallbacks* featureCallbacks = nullptr);
    ~NVMe_PowerGovernor() override;

    // One Set Features per unit, each on a copy of the unit; true only when every unit accepted
    // the mode. The status is that of the last unit reached. Afterwards the object is bound to
    // its own device again.
    bool Execute() override;
};
