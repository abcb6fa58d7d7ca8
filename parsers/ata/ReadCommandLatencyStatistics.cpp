/*
 * Supplies the base class with the table number and a title whose comma parts the two column
 * headings.
 */
#include "parsers/ata/ReadCommandLatencyStatistics.h"

ReadCommandLatencyStatistics::ReadCommandLatencyStatistics(DeviceManagement::Device* device)
    : CommandLatencyStatistics(device, TableId, "Read Commands Latency Statistics,Values")
{
}
