/*
 * Shows the drive's current PHY speed as one row: the base class reads the table into memory, and
 * Execute here turns its first byte into text.
 */
#include "parsers/ata/PhySpeedParser.h"

#include <string>

#include "core/TextTable.h"

namespace
{
const char* const SourceName = "PhySpeedParser";

const char* const SpeedTexts[] = {"6 Gb/s", "1.5 Gb/s", "3 Gb/s"};
} // namespace

PhySpeedParser::PhySpeedParser(DeviceManagement::Device* boundDevice) : SctDataTableParser(boundDevice, TableId) {}

const char* PhySpeedParser::SpeedText(uint8_t code)
{
    // Code 1 gives "1.5 Gb/s"; 3 and above lie outside the array and give "Unknown".
    return code < std::size(SpeedTexts) ? SpeedTexts[code] : "Unknown";
}

bool PhySpeedParser::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    if (!SctDataTableParser::Execute())
        return false;
    // A read can pass and still deliver no bytes; GetTableBytes is then null and must not be
    // indexed.
    if (GetTableLength() < 1)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "The table holds no speed byte.");
        SetStatus(Status::ReadSmartLogFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    table->AddRow(std::string("Phy Speed,") + SpeedText(GetTableBytes()[0]), ",");
    return true;
}
