#pragma once

#include "parsers/nvme/LatencyStatisticsParser.h"

// The latency statistics of read commands (log C1h).
class LatencyStatisticsParser_Read : public LatencyStatisticsParser
{
public:
    explicit LatencyStatisticsParser_Read(DeviceManagement::Device* device);
};
