#pragma once

#include <cstdint>

#include "features/settings/SetFeature.h"

// Feature C8h, the SMBus address of the maker's NVMe drives: cdw11 = the 7-bit address shifted
// into bits 8:1 (address x 2), cdw12 = 0. The SMBus-address option parser runs it.
class NVMe_SMBus : public SetFeature
{
public:
    NVMe_SMBus(DeviceManagement::Device* boundDevice, uint8_t address, FeatureCallbacks* featureCallbacks = nullptr);
    ~NVMe_SMBus() override;

    // The base checks, then 118 unless the product is one of the NVMe product lines.
    void Initialize() override;
};
