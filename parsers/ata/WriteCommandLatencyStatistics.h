#pragma once

#include "parsers/ata/CommandLatencyStatistics.h"

// The write-command latency statistics: SCT data table C006h.
class WriteCommandLatencyStatistics : public CommandLatencyStatistics
{
public:
    static constexpr int32_t TableId = 0xC006;

    // Titled "Write Commands Latency Statistics" / "Values".
    explicit WriteCommandLatencyStatistics(DeviceManagement::Device* device);
};
