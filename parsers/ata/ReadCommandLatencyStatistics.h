#pragma once

#include "parsers/ata/CommandLatencyStatistics.h"

// The read-command latency statistics: SCT data table C005h.
class ReadCommandLatencyStatistics : public CommandLatencyStatistics
{
public:
    static constexpr int32_t TableId = 0xC005;

    // Titled "Read Commands Latency Statistics" / "Values".
    explicit ReadCommandLatencyStatistics(DeviceManagement::Device* device);
};
