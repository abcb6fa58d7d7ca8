#include "parsers/nvme/ErrorInfoParser.h"

#include <algorithm>

#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

namespace
{
const char* const SourceName = "ErrorInfoParser";
constexpr uint32_t EntryBytes = 64;
constexpr uint32_t DwordsPerEntry = EntryBytes / 4;
// ELPE is one byte: at most 256 entries.
constexpr uint32_t MaximumEntries = 256;
using Row = NVMeLogParser::PageRow;

// One entry's rows before and after the "Parameter Error Location:" line; offsets within the
// entry.
const Row LeadingRows[] = {
    {"Error Count Identifier,", 0, 8},
    {"Submission Queue ID,", 8, 2},
    {"Command ID,", 10, 2},
    {"Status Field,", 12, 2},
};
const Row LocationRows[] = {
    {"- Byte in command that contained the error,", 14, 1},
};
const Row TrailingRows[] = {
    {"Namespace,", 24, 4},
    {"Vendor Specific Log Page,", 28, 1},
};
} // namespace

ErrorInfoParser::ErrorInfoParser(DeviceManagement::Device* device)
    : NVMeLogParser(device, NVMeLogId::ErrorInformation, 128)
{
    // The identification keeps the ELPE byte, which counts the entries from 0; a drive without
    // it still has one entry to read.
    uint32_t entries = 1;
    const Attribute* elpe = device != nullptr
                                ? device->FindAttribute(DeviceManagement::DevAttr::NumErrorLogPageEntries.GetName())
                                : nullptr;
    if (elpe != nullptr && elpe->GetSize() > 0)
        entries = std::min<uint32_t>(static_cast<uint32_t>(elpe->GetUInt16()) + 1, MaximumEntries);
    SetNumDwords(static_cast<uint16_t>(entries * DwordsPerEntry));
}

void ErrorInfoParser::SetData()
{
    if (!StartSetData(SourceName))
        return;
    const uint32_t length = GetByteLength();
    if (length > 0)
        table->AddHeader("Field, Value", ",");
    bool shown = false;
    uint32_t number = 1;
    for (uint32_t entry = 0; entry < length; entry += EntryBytes, ++number)
    {
        if (ReadLe(entry, 8) == 0)
            continue;
        shown = true;
        // Numbered by the position in the page, not by the error count.
        table->AddSubheading("Error Info Log Entry," + ToDecimalString(number), ",");
        auto addRows = [this, entry](std::span<const Row> rows)
        {
            for (const Row& row : rows)
                table->AddRow(std::string(row.label) + ToDecimalString(ReadLe(entry + row.offset, row.width)), ",");
        };
        addRows(LeadingRows);
        table->AddRow("Parameter Error Location:,", ",");
        addRows(LocationRows);
        table->AddRow("- Bit in command that contained the error," + ToDecimalString(ReadLe(entry + 15, 1) & 7), ",");
        table->AddRow("LBA," + ToHexString(ReadLe(entry + 16, 8), 0), ",");
        addRows(TrailingRows);
        table->AddRow("Command Specific Information,0x" + ToHexString(ReadLe(entry + 32, 8), 8), ",");
        table->AddRow("", ",");
    }
    if (!shown)
    {
        table->AddHeader("Notification", ",");
        table->AddRow("No error logs found on selected drive.", ",");
    }
}
