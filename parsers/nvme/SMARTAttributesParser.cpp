/*
 * Turns the fetched attribute page into table rows. The base class reads 128 dwords (512 bytes)
 * and then runs SetData, which walks the page in 12-byte steps and asks a lookup function for the
 * description of each ID. That function pointer is shared by all instances and is never null, so a
 * table installed through SetDescriptionLookup applies to every page parsed afterwards.
 */
#include "parsers/nvme/SMARTAttributesParser.h"

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/Device.h"

namespace
{
const char* const SourceName = "SMARTAttributesParser";
constexpr uint32_t EntryBytes = 12;

std::string NoDescriptions(AttributeCollection*, const std::string&)
{
    return "Unknown";
}

SMARTAttributesParser::DescriptionLookup descriptionLookup = &NoDescriptions;
} // namespace

SMARTAttributesParser::SMARTAttributesParser(DeviceManagement::Device* device)
    : NVMeLogParser(device, NVMeLogId::SmartAttributes, 128)
{
}

void SMARTAttributesParser::SetDescriptionLookup(DescriptionLookup lookup)
{
    descriptionLookup = lookup != nullptr ? lookup : &NoDescriptions;
}

SMARTAttributesParser::DescriptionLookup SMARTAttributesParser::GetDescriptionLookup()
{
    return descriptionLookup;
}

void SMARTAttributesParser::SetData()
{
    if (!StartSetData(SourceName))
        return;
    table->AddHeader("ID,Description,Normalized,Raw", ",");
    table->SetKeyColumn(0);
    const uint32_t length = GetByteLength();
    uint32_t offset = 0;
    for (;; offset += EntryBytes)
    {
        // Takes whole entries only: in a 512-byte page the 42nd entry ends at 504 and another
        // would need 516 bytes.
        if (offset + EntryBytes > length)
        {
            Logger::Log(SourceName, __LINE__, "SetData", LogDebug, "Offset went beyond buffer length.");
            break;
        }
        const uint64_t id = ReadLe(offset, 2);
        if (id == 0)
            break;
        // The name table is keyed by two digits ("05"); the row shows the ID without them.
        const std::string description =
            descriptionLookup(device != nullptr ? device->GetAttributes() : nullptr, ToHexString(id, 2));
        // Bytes 2, 4 and 11 of an entry are not shown.
        table->AddRow(ToHexString(id, 0) + "," + description + "," + ToDecimalString(ReadLe(offset + 3, 1)) + ",0x" +
                          ToHexString(ReadLe(offset + 5, 6), 0),
                      ",");
    }
}
