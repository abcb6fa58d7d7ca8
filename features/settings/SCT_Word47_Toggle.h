#pragma once

#include <cstdint>

#include "features/settings/SCT_Feature_Control.h"

// Feature control of feature D803h, which toggles IDENTIFY DEVICE word 47 (1 enable, 0
// disable). A query returns the state; a set writes the value's low 16 bits with option flags
// 0001h. Only the Kastrin family takes it.
class SCT_Word47_Toggle : public SCT_Feature_Control
{
public:
    static constexpr uint16_t FeatureCode = 0xD803;

    SCT_Word47_Toggle(DeviceManagement::Device* device, bool query, uint32_t value, FeatureCallbacks* featureCallbacks);
    ~SCT_Word47_Toggle() override;

    // SCT_Feature_Control::Initialize, then 118 unless the product is Kastrin or Kastrin
    // Pelunai (letter case ignored).
    void Initialize() override;
};
