#pragma once

#include <string>

#include "parsers/identify/ParseIdentify_NVMe.h"

// Identify Controller (CNS 01h) as identify row text: the standard fields of bytes 0 to 3071
// (those of NVMe 1.2 only on drives that support it, a "Reserved" row in their place on older
// ones), one block per power state descriptor in use, then the maker's vendor fields.
class ParseIdentify_NVMe_Controller : public ParseIdentify_NVMe
{
public:
    // CNS 1, NSID 0.
    explicit ParseIdentify_NVMe_Controller(DeviceManagement::Device* device);
    ~ParseIdentify_NVMe_Controller() override;

    std::string FormatText(const uint8_t* buffer) override;

    // The last descriptor slot the structure holds (32 slots of 32 bytes from byte 2048).
    static constexpr unsigned LastPowerStateSlot = 31;
};
