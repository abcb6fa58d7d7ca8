#pragma once

#include "parsers/ata/CommandLatencyStatistics.h"

// The read-command latency statistics: SCT data table C005h.
class ReadCommandLatencyStatistics : public CommandLatencyStatistics
{
public:
    static constexpr int32_t TableId = 0xC005;

    explicit ReadCommandLatencyStatistics(DeviceManagement::Device* device);
    ~ReadCommandLatencyStatistics() override;

    // "Read Commands Latency Statistics" / "Values".
    void AddTitle() override;
};
