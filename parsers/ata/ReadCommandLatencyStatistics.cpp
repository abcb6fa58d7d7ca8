#include "parsers/ata/ReadCommandLatencyStatistics.h"

#include "core/TextTable.h"

ReadCommandLatencyStatistics::ReadCommandLatencyStatistics(DeviceManagement::Device* device)
    : CommandLatencyStatistics(device, TableId)
{
}

ReadCommandLatencyStatistics::~ReadCommandLatencyStatistics() = default;

void ReadCommandLatencyStatistics::AddTitle()
{
    table->AddHeader("Read Commands Latency Statistics,Values", ",");
}
