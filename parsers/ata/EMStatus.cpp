/*
 * Shows the endurance manager's status table by giving the display base class a table id and a
 * field list; it adds no eligibility check of its own.
 */
#include "parsers/ata/EMStatus.h"

namespace
{
const char* const SourceName = "EMStatus";
const char* const OptionName = "-em_status";

// Offsets and sizes run on without gaps: the four-byte field at 8 ends where the one at 12 starts.
const SctDataTableParser::Field Fields[] = {
    {"Format Version, 0x", 0, 2, 4},
    {"Enabled,", 2, 1, -1},
    {"Throttle Engaged,", 3, 1, -1},
    {"Product Life Days,", 4, 4, -1},
    {"cycle Limit,", 8, 4, -1},
    {"Power On Hours,", 12, 4, -1},
};
} // namespace

EMStatus::EMStatus(DeviceManagement::Device* boundDevice)
    : SctTableDisplay(boundDevice, TableId, SourceName, Fields)
{
}

CLIParser* EMStatus::GetCLI()
{
    return NewOptionParser(OptionName, "Display selected drive's Endurance Manager status data.");
}

int EMStatus::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    return RunDisplay<EMStatus>(cli, devices, OptionName, SourceName);
}
