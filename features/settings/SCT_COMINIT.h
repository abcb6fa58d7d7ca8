#pragma once

#include <cstdint>

#include "features/settings/SCT.h"

// The vendor SCT action C100h (COMINIT), function 0000h, no parameters and no data: sent after a
// PHY configuration, PHY speed or spread-spectrum change on the SATA product line.
class SCT_COMINIT : public SCT
{
public:
    static constexpr uint16_t Action = 0xC100;

    SCT_COMINIT(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);
    ~SCT_COMINIT() override;

    // SCT::Initialize, then 118 outside the SATA product line.
    void Initialize() override;

    // A PHY configuration, PHY speed or clocking change on `device` needs COMINIT to take
    // effect; the COMINIT's outcome does not change the change's, so it is not returned.
    static void Follow(DeviceManagement::Device* device);
};
