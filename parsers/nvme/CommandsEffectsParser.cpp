/*
 * Decodes a page of command entries into one table block per supported opcode. Two tables drive
 * it: one places the admin and I/O halves, the other names the bit fields to cut from each entry.
 */
#include "parsers/nvme/CommandsEffectsParser.h"

#include "core/StringConversions.h"
#include "core/TextTable.h"

namespace
{
const char* const SourceName = "CommandsEffectsParser";

// The two halves of the page: 256 entries of 4 bytes each, entry n for opcode n.
struct CommandHalf
{
    const char* title; // ends in ","
    // In bytes: the admin half fills 256 * 4 = 1024 bytes, which is where the I/O half starts.
    uint32_t offset;
};
const CommandHalf Halves[] = {
    {"Admin Command,", 0},
    {"I/O Command,", 1024},
};

// The fields of one entry.
struct EffectField
{
    const char* label;
    uint8_t lowBit;
    uint8_t width;
};
const EffectField Fields[] = {
    {"Command Supported,", 0, 1},
    {"Logical Block Content Change,", 1, 1},
    {"Namespace Capability Change,", 2, 1},
    {"Namespace Inventory Change,", 3, 1},
    {"Controller Capability Change,", 4, 1},
    {"Command Submission and Execution,", 16, 3},
};
} // namespace

CommandsEffectsParser::CommandsEffectsParser(DeviceManagement::Device* device)
    : NVMeLogParser(device, NVMeLogId::CommandsEffects, 1024)
{
    // The controller's page: it describes every namespace's commands.
    SetNSID(ControllerNsid);
}

void CommandsEffectsParser::SetData()
{
    if (!StartSetData(SourceName))
        return;
    for (const CommandHalf& half : Halves)
    {
        for (uint32_t opcode = 0; opcode < 256; ++opcode)
        {
            // The opcode is the index, so I/O opcode 2 is read at 1024 + 4 * 2 = 1032.
            const uint64_t entry = ReadLe(half.offset + 4 * opcode, 4);
            // Bit 0 marks a supported command; without it the opcode gets no block at all.
            if ((entry & 1) == 0)
                continue;
            table->AddSubheading(
                std::string(half.title) + ToDecimalString(opcode) + " (0x" + ToHexString(opcode, 2) + ")", ",");
            for (const EffectField& field : Fields)
            {
                // Shifts the field down and masks it to its width. Entry 0x00010001 with low bit
                // 16 and width 3 gives 1 & 7 = 1.
                const uint64_t value = (entry >> field.lowBit) & ((uint64_t{1} << field.width) - 1);
                table->AddRow(std::string(field.label) + ToDecimalString(value), ",");
            }
            table->AddRow("", ",");
        }
    }
}
