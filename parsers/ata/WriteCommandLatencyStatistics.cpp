#include "parsers/ata/WriteCommandLatencyStatistics.h"

#include "core/TextTable.h"

WriteCommandLatencyStatistics::WriteCommandLatencyStatistics(DeviceManagement::Device* device)
    : CommandLatencyStatistics(device, TableId)
{
}

WriteCommandLatencyStatistics::~WriteCommandLatencyStatistics() = default;

void WriteCommandLatencyStatistics::AddTitle()
{
    table->AddHeader("Write Commands Latency Statistics,Values", ",");
}
