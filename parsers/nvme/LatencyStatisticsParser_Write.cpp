/*
 * Fixes the log ID to the write page; all formatting is inherited.
 */
#include "parsers/nvme/LatencyStatisticsParser_Write.h"

LatencyStatisticsParser_Write::LatencyStatisticsParser_Write(DeviceManagement::Device* device)
    : LatencyStatisticsParser(device, NVMeLogId::WriteCommandsLatencyStatistics)
{
}
