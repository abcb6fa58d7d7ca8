/*
 * Hands the shared latency statistics base its table number and column titles.
 */
#include "parsers/ata/WriteCommandLatencyStatistics.h"

WriteCommandLatencyStatistics::WriteCommandLatencyStatistics(DeviceManagement::Device* device)
    : CommandLatencyStatistics(device, TableId, "Write Commands Latency Statistics,Values")
{
}
