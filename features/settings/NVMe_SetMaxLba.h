#pragma once

#include <cstdint>

#include "features/settings/SetFeature.h"

// Feature C1h, the maker's NVMe maximum LBA: cdw11 = bits 31:0 and cdw12 = bits 63:32 of the new
// maximum. The maximum-address command runs it and resets the adapter afterwards.
class NVMe_SetMaxLba : public SetFeature
{
public:
    NVMe_SetMaxLba(DeviceManagement::Device* boundDevice, uint64_t maximumLba,
                   FeatureCallbacks* featureCallbacks = nullptr);
    ~NVMe_SetMaxLba() override;

    // The base checks, then 118 without an "NVME" command set.
    void Initialize() override;
};
