#pragma once

#include <cstdint>
#include <vector>

#include "parsers/ata/SctDataTableParser.h"

// The maker's command latency statistics of an ATA drive: an SCT data table (C005h reads, C006h
// writes) of two version words and four groups of 32-bit buckets over latency ranges, decoded
// into "field, value" rows under a title row. No option of its own: the latency-tracking
// statistics build a subclass and copy its rows.
class CommandLatencyStatistics : public SctDataTableParser
{
public:
    // The title is the header row each read starts with ("name,Values"); null for none.
    CommandLatencyStatistics(DeviceManagement::Device* device, int32_t tableId, const char* title = nullptr);

    // A fresh table with the title row, the read, then the version, group and bucket rows. A
    // table shorter than the 480 bytes of its layout ends with 117 and the title row alone.
    bool Execute() override;

    // The bytes of the last good read; null (length 0) before it and after a failed one.
    const uint8_t* GetDecodedCopy(uint32_t& length) const
    {
        length = static_cast<uint32_t>(decodedCopy.size());
        return decodedCopy.empty() ? nullptr : decodedCopy.data();
    }

    static constexpr uint32_t LayoutBytes = 480;

private:
    const char* title_;
    std::vector<uint8_t> decodedCopy;
};
