/*
 * Fills the table from a page of four-byte namespace IDs. The first entry decides the outcome:
 * empty, overflowed, or a list to walk.
 */
#include "parsers/nvme/ChangedNamespaceListParser.h"

#include <algorithm>

#include "core/StringConversions.h"
#include "core/TextTable.h"

namespace
{
const char* const SourceName = "ChangedNamespaceListParser";
constexpr uint32_t MaximumEntries = 1024;
constexpr uint64_t Overflow = 0xFFFFFFFFu;
} // namespace

ChangedNamespaceListParser::ChangedNamespaceListParser(DeviceManagement::Device* device)
    : NVMeLogParser(device, NVMeLogId::ChangedNamespaceList, 1024)
{
}

void ChangedNamespaceListParser::SetData()
{
    if (!StartSetData(SourceName))
        return;
    const uint64_t first = ReadLe(0, 4);
    if (first == 0)
    {
        table->AddRow("Changed Namespace List is empty.", ",");
        return;
    }
    // Tested before the list is walked, because this marker would otherwise be printed as
    // namespace 4294967295.
    if (first == Overflow)
    {
        table->AddRow("More than 1024 namespaces have changed attributes since the last time the log page was read.",
                      ",");
        return;
    }
    table->AddHeader("Namespace ID", ",");
    const uint32_t entries = std::min<uint32_t>(GetByteLength() / 4, MaximumEntries);
    // Entry 0 is already known to be non-zero here, so at least one pass is made even if the
    // length gives no whole entry. A full list has no closing 0 and ends at the bound.
    for (uint32_t entry = 0; entry < std::max<uint32_t>(entries, 1); ++entry)
    {
        const uint64_t id = ReadLe(static_cast<uint64_t>(entry) * 4, 4);
        if (id == 0)
            break;
        table->AddRow(ToDecimalString(id), ",");
    }
}
