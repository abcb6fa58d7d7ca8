#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "parsers/ata/SctDataTableParser.h"

// An SCT data table shown as one row per field of a fixed layout, keeping a decoded copy of the
// bytes read. Each display names only its table, its fields and its option.
class SctTableDisplay : public SctDataTableParser
{
public:
    // Reads the table, copies its bytes into the decoded copy (emptied first) and adds the rows of
    // the fields from there.
    bool Execute() override;

    // The decoded copy of the last table read; empty before a read and after a failed one.
    const std::vector<uint8_t>& GetDecoded() const { return decoded_; }

protected:
    // The source name tags the log records, at the line of the display's own constructor that
    // names it; the fields must outlive the object.
    SctTableDisplay(DeviceManagement::Device* device, int32_t tableId, const char* sourceName,
                    std::span<const Field> fields, int32_t line = __builtin_LINE());

private:
    const char* sourceName_;
    int32_t line_;
    std::span<const Field> fields_;
    std::vector<uint8_t> decoded_;
};
