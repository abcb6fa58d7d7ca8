#pragma once

#include <cstdint>
#include <vector>

#include "parsers/ata/SmartParserCore.h"

// The SMART reader of the maker's NVMe drives: the vendor SMART attributes log CAh, 12-byte
// entries up to an ID word of 0, one SmartAttribute per entry, rows in log order under
// "ID,Description,Raw,Normalized". Health and life stay 100.
class SmartParserCore_NVMe : public SmartParserCore
{
public:
    explicit SmartParserCore_NVMe(DeviceManagement::Device* device);
    ~SmartParserCore_NVMe() override;

    // Header row, the base checks again, then 118 for a drive outside the maker's NVMe lines.
    void Initialize() override;
    bool ParseSMART() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;

    // Get Log Page CAh, 128 dwords, into the buffer (made 512 bytes long); false without an
    // "NVME" command set or when the command failed.
    bool ReadSmartLog(std::vector<uint8_t>& buffer);

    static constexpr uint32_t LogBytes = 512;
};
