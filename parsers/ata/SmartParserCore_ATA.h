#pragma once

#include <cstdint>
#include <vector>

#include "parsers/ata/SmartParserCore.h"

// The SMART reader of ATA drives: SMART READ DATA and SMART READ ATTRIBUTE THRESHOLDS, paired
// entry by entry, one SmartAttribute_ATA per attribute with its pass/fail result, rows in ID
// order under "ID,Description,Raw,Normalized,Threshold,Worst,Status,Result".
class SmartParserCore_ATA : public SmartParserCore
{
public:
    explicit SmartParserCore_ATA(DeviceManagement::Device* device);
    ~SmartParserCore_ATA() override;

    // Adds the header row; the status stays what the base left (1).
    void Initialize() override;
    bool ParseSMART() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;

    // The two reads, each into a 512-byte SMART sector (the size the commands move whatever the
    // logical sector size is). False without an "ATA" command set or when the command failed.
    bool ReadSmartData(std::vector<uint8_t>& buffer);
    bool ReadThresholds(std::vector<uint8_t>& buffer);

    static constexpr uint32_t SmartSectorBytes = 512;
};
