#pragma once

#include <cstdint>
#include <string>

#include "parsers/nvme/NVMeLogParser.h"

// The maker's command latency statistics logs (C1h reads, C2h writes): the version and three
// groups of 32-bit buckets, one header and 99 data rows. The title and the header follow the
// log ID.
class LatencyStatisticsParser : public NVMeLogParser
{
public:
    LatencyStatisticsParser(DeviceManagement::Device* device, int32_t logId);

    std::string GetDisplayName() override;
    void SetData() override;
};
