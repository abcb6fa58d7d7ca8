#pragma once

#include "features/diagnostics/LatencyTrackingStatistics.h"

// SATA drives: SCT feature control D804h for the state, SCT data tables C005h and C006h for the
// statistics. Served: products holding "DrisdelSE L95", "Drisdel 10" or "Drisdel 3" (any case).
class LatencyTrackingStatistics_ATA : public LatencyTrackingStatistics
{
public:
    explicit LatencyTrackingStatistics_ATA(DeviceManagement::Device* boundDevice);
    ~LatencyTrackingStatistics_ATA() override;

    void Initialize() override;
    // On only when the query returns exactly 1; the answer (false for a failed or unsent query)
    // is stored in the device's LatencyTrackingEnabled attribute.
    bool IsEnabled() override;
    int32_t SetEnabled(bool enable) override;
    int32_t ReadStatistics(TextTable* table, bool reads) override;
};
