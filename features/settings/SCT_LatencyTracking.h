#pragma once

#include "features/settings/SCT_Feature_Control.h"

// Feature control of feature D804h, the drive's command latency tracking. A query returns the
// state (1: tracking is on); a set writes 1 to enable or 0 to disable with option flags 0, so
// tracking never persists across a power cycle.
class SCT_LatencyTracking : public SCT_Feature_Control
{
public:
    static constexpr uint16_t FeatureCode = 0xD804;

    SCT_LatencyTracking(DeviceManagement::Device* device, bool query, bool enable, FeatureCallbacks* featureCallbacks);
    ~SCT_LatencyTracking() override;
};
