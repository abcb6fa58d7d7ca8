#pragma once

#include "features/settings/SetFeature.h"

// Feature E2h: switches the drive's command latency tracking on (cdw11 = 1) or off (0). The
// latency-tracking statistics run it around their reads.
class NVMe_SetLatencyTracking : public SetFeature
{
public:
    NVMe_SetLatencyTracking(DeviceManagement::Device* boundDevice, bool enable,
                            FeatureCallbacks* featureCallbacks = nullptr);
    ~NVMe_SetLatencyTracking() override;

    // The base checks, then 118 without an "NVME" command set.
    void Initialize() override;
};
