#pragma once

#include "parsers/nvme/LatencyStatisticsParser.h"

// The latency statistics of write commands (log C2h).
class LatencyStatisticsParser_Write : public LatencyStatisticsParser
{
public:
    explicit LatencyStatisticsParser_Write(DeviceManagement::Device* device);
};
