/*
 * Decodes a table in two steps: the base class reads it, then the rows are built from this
 * object's own copy of the bytes.
 */
#include "parsers/ata/SctTableDisplay.h"

SctTableDisplay::SctTableDisplay(DeviceManagement::Device* device, int32_t tableId, const char* sourceName,
                                 std::span<const Field> fields, int32_t line)
    : SctDataTableParser(device, tableId), sourceName_(sourceName), line_(line), fields_(fields)
{
}

bool SctTableDisplay::Execute()
{
    Logger::Log(sourceName_, line_, "Execute", LogInfo, "Executing...");
    decoded_.clear();
    if (!SctDataTableParser::Execute())
        return false;
    decoded_.assign(GetTableBytes(), GetTableBytes() + GetTableLength());
    // A table shorter than the layout fails here with its bytes still in decoded_; only a failed
    // read leaves that empty.
    if (!AddFieldRows(fields_, decoded_))
        return false;
    Logger::Log(sourceName_, line_, "Execute", LogDebug, "Filled structure with data.");
    return true;
}
