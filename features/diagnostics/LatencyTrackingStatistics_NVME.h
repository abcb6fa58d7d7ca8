#pragma once

#include "features/diagnostics/LatencyTrackingStatistics.h"

// NVMe drives of the NVMe product line: Get and Set Features E2h for the state, log pages C1h
// and C2h for the statistics.
class LatencyTrackingStatistics_NVME : public LatencyTrackingStatistics
{
public:
    explicit LatencyTrackingStatistics_NVME(DeviceManagement::Device* boundDevice);
    ~LatencyTrackingStatistics_NVME() override;

    void Initialize() override;
    bool IsEnabled() override;
    int32_t SetEnabled(bool enable) override;
    int32_t ReadStatistics(TextTable* table, bool reads) override;
};
