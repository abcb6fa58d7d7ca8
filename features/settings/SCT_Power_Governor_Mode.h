#pragma once

#include <cstdint>

#include "features/settings/SCT_Feature_Control.h"

// Feature control of feature D001h, the power governor mode (0, 1 or 2). A query returns the
// mode; a set writes it with option flags 0: the mode never persists across a power cycle.
class SCT_Power_Governor_Mode : public SCT_Feature_Control
{
public:
    static constexpr uint16_t FeatureCode = 0xD001;

    SCT_Power_Governor_Mode(DeviceManagement::Device* device, bool query, uint16_t value,
                            FeatureCallbacks* featureCallbacks);
    ~SCT_Power_Governor_Mode() override;
};
