#pragma once

#include <cstdint>
#include <string>

#include "parsers/ata/SmartAttribute.h"

// An ATA SMART attribute: the base values plus the threshold, the worst value, the flags word
// and the "Pass"/"Fail" result the ATA reader decided.
class SmartAttribute_ATA : public SmartAttribute
{
public:
    SmartAttribute_ATA(AttributeCollection* driveAttributes, const std::string& id, const std::string& description,
                       uint64_t rawValue, uint8_t normalizedValue, uint8_t threshold, uint8_t worst,
                       uint16_t statusFlags, const std::string& result);
    ~SmartAttribute_ATA() override;

    // The base rows with four more cells on the attribute's row: threshold, worst, flags word
    // and the result in colour (green "Pass", red "Fail" for any other result).
    TextTable* ToTable() override;
    XmlMessaging::Object* ToObject() override;

    uint8_t GetThreshold() const { return threshold_; }
    uint8_t GetWorst() const { return worst_; }
    uint16_t GetStatusFlags() const { return statusFlags_; }
    std::string GetResult() const { return result_; }

private:
    uint8_t threshold_ = 0;
    uint8_t worst_ = 0;
    uint16_t statusFlags_ = 0;
    std::string result_;
};
