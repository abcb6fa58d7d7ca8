#pragma once

#include "devicemanagement/commands/NvmeVendorFeature.h"
#include "features/diagnostics/ResetTimedWorkloadAttributes.h"

// The NVMe reset: Set Features D5h with CDW11 = 1, for drives of the NVMe product line.
class ResetTimedWorkloadAttributes_NVMe : public ResetTimedWorkloadAttributes
{
public:
    static constexpr uint8_t FeatureId = DeviceManagement::NvmeVendorFeature::ResetCounters;

    ResetTimedWorkloadAttributes_NVMe(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);
    ~ResetTimedWorkloadAttributes_NVMe() override;

    // The base checks, then 118 outside the NVMe product line.
    void Initialize() override;

protected:
    // 108 when Set Features fails.
    bool reset() override;
};
