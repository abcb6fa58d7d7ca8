#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "devicemanagement/commands/TarnCommandDescriptor.h"
#include "devicemanagement/commands/TarnCommandRecord.h"

namespace DeviceManagement
{

// The one table of the process holding the opcode and sub-opcode of every Tarn command, built on
// first use and read only afterwards. A lookup walks the rows in order: there are 58.
class TarnCommandTable
{
public:
    static const TarnCommandTable& GetInstance();

    // The descriptor whose family and command index both match; null when none does.
    const TarnCommandDescriptor* Find(int32_t family, int32_t commandIndex) const;
    // On a match writes the opcode into byte 1 and the sub-opcode into byte 2 of the record and
    // returns true; otherwise false and the record is untouched.
    bool FillOpcode(TarnCommandRecord& record, int32_t family, int32_t commandIndex) const;

    size_t GetCount() const { return entries_.size(); }
    const TarnCommandDescriptor& GetEntry(size_t row) const { return *entries_.at(row); }

private:
    TarnCommandTable();

    std::vector<std::unique_ptr<TarnCommandDescriptor>> entries_;
};

} // namespace DeviceManagement
