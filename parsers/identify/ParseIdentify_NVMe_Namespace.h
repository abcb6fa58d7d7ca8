#pragma once

#include <string>

#include "parsers/identify/ParseIdentify_NVMe.h"

// Identify Namespace (CNS 00h) as identify row text: the size, format, metadata and protection
// fields, the NVMe 1.2 fields of bytes 30 to 127 on drives that support it, then the sixteen LBA
// format entries.
class ParseIdentify_NVMe_Namespace : public ParseIdentify_NVMe
{
public:
    // CNS 0, NSID from the device.
    explicit ParseIdentify_NVMe_Namespace(DeviceManagement::Device* device);
    ~ParseIdentify_NVMe_Namespace() override;

    std::string FormatText(const uint8_t* buffer) override;
};
