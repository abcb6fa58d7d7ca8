/*
 * Fixes the log ID to the read page; all formatting is inherited.
 */
#include "parsers/nvme/LatencyStatisticsParser_Read.h"

LatencyStatisticsParser_Read::LatencyStatisticsParser_Read(DeviceManagement::Device* device)
    : LatencyStatisticsParser(device, NVMeLogId::ReadCommandsLatencyStatistics)
{
}
