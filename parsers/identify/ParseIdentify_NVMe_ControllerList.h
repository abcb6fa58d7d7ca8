#pragma once

#include <string>

#include "parsers/identify/ParseIdentify_NVMe.h"

// The controllers attached to a namespace (CNS 12h) or all controllers of the NVM subsystem
// (CNS 13h) as identify row text: the count, a heading, a rule, then each controller identifier,
// one a line. NVMe 1.2 drives only.
class ParseIdentify_NVMe_ControllerList : public ParseIdentify_NVMe
{
public:
    // NSID from the device (the caller may replace it); then this class's Initialize.
    ParseIdentify_NVMe_ControllerList(DeviceManagement::Device* device, int32_t cnsValue);
    ~ParseIdentify_NVMe_ControllerList() override;

    // 118 unless the device's NVME_1_2_Supported attribute is true; otherwise the status stays.
    void Initialize() override;
    std::string FormatText(const uint8_t* buffer) override;

    // Bytes 2 to 4095 hold at most this many 16-bit identifiers.
    static constexpr unsigned MaximumEntries = 2047;
};
