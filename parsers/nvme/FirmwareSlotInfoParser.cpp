/*
 * Lists the firmware slot byte and the revision text of seven slots as table rows, provided
 * StartSetData succeeds.
 */
#include "parsers/nvme/FirmwareSlotInfoParser.h"

#include "core/StringConversions.h"
#include "core/TextTable.h"

namespace
{
const char* const SourceName = "FirmwareSlotInfoParser";
constexpr uint32_t SlotCount = 7;
constexpr uint32_t RevisionBytes = 8;
} // namespace

FirmwareSlotInfoParser::FirmwareSlotInfoParser(DeviceManagement::Device* device)
    : NVMeLogParser(device, NVMeLogId::FirmwareSlotInformation, 128)
{
}

void FirmwareSlotInfoParser::SetData()
{
    if (!StartSetData(SourceName, "Set Parse Data..."))
        return;
    table->AddHeader("Field,Value", ",");
    // The whole byte: the active slot in bits 2:0 and the slot of the next reset in 6:4.
    table->AddRow("Active Firmware Slot," + ToDecimalString(ReadLe(0, 1)), ",");
    // Slots count from 1, which also skips the first eight bytes: slot 1 is at byte 8, slot 7 at
    // byte 56.
    for (uint32_t slot = 1; slot <= SlotCount; ++slot)
    {
        std::string revision = ReadText(RevisionBytes * slot, RevisionBytes);
        // Works on the string in place, so it has to run before the row is put together.
        CleanText(revision);
        table->AddRow("Firmware Rev Slot " + ToDecimalString(slot) + "," + revision, ",");
    }
}
