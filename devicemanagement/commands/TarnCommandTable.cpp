/*
 * Builds one descriptor object for each table row at compile-time row numbers and finds them again
 * by family and command index.
 */
#include "devicemanagement/commands/TarnCommandTable.h"

#include <utility>

#include "devicemanagement/commands/TarnCommand.h"

namespace DeviceManagement
{

namespace
{

// The fold over the comma operator runs left to right, so entry n is TarnCommand<n> and GetEntry
// takes the same row numbers as the aliases.
template <size_t... Rows>
void AddRows(std::vector<std::unique_ptr<TarnCommandDescriptor>>& entries, std::index_sequence<Rows...>)
{
    (entries.push_back(std::make_unique<TarnCommand<Rows>>()), ...);
}

} // namespace

TarnCommandTable::TarnCommandTable()
{
    entries_.reserve(TarnCommandRowCount);
    AddRows(entries_, std::make_index_sequence<TarnCommandRowCount>());
}

const TarnCommandTable& TarnCommandTable::GetInstance()
{
    // A local static is initialised once, even when several threads arrive here together.
    static const TarnCommandTable table;
    return table;
}

const TarnCommandDescriptor* TarnCommandTable::Find(int32_t family, int32_t commandIndex) const
{
    for (const auto& entry : entries_)
    {
        if (entry->GetFamily() == family && entry->GetCommandIndex() == commandIndex)
            return entry.get();
    }
    return nullptr;
}

bool TarnCommandTable::FillOpcode(TarnCommandRecord& record, int32_t family, int32_t commandIndex) const
{
    // The NO-OP descriptor is not among the entries, so family 0 with index 0 finds nothing.
    const TarnCommandDescriptor* found = Find(family, commandIndex);
    if (found == nullptr)
        return false;
    record.Opcode = found->GetOpcode();
    record.SubOpcode = found->GetSubOpcode();
    return true;
}

} // namespace DeviceManagement
