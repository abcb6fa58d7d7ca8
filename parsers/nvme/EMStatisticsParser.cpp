/*
 * Shows a log page as label and value rows, taken from a fixed table once StartSetData has
 * succeeded.
 */
#include "parsers/nvme/EMStatisticsParser.h"

#include "core/TextTable.h"

namespace
{
const char* const SourceName = "EMStatisticsParser";
using Row = NVMeLogParser::PageRow;

// Label, byte offset and width in bytes. Each label ends in the comma that parts it from its value
// in the row.
const Row Rows[] = {
    {"Version,", 0, 2},
    {"Enabled Bit,", 2, 1},
    {"Endurance Throttle Active Bit,", 3, 1},
    {"Target Total Drive Life Days,", 4, 4},
    {"Total NAND Cycle Limit,", 8, 4},
    {"Total Power On Hours while EM is enabled,", 12, 4},
};
} // namespace

EMStatisticsParser::EMStatisticsParser(DeviceManagement::Device* device)
    : NVMeLogParser(device, NVMeLogId::EnduranceManagerStatistics, 128)
{
}

void EMStatisticsParser::SetData()
{
    if (!StartSetData(SourceName))
        return;
    table->AddHeader("Endurance Manager Statistics,Values", ",");
    AddPageRows(Rows);
}
