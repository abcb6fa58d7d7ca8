#pragma once

#include <string>

#include "parsers/identify/ParseIdentify_NVMe.h"

// The Active (CNS 02h) or Allocated (CNS 10h) Namespace ID list as identify row text: a heading,
// a rule, then each identifier up to the first 0, one a line. NVMe 1.2 drives only.
class ParseIdentify_NVMe_NamespaceList : public ParseIdentify_NVMe
{
public:
    // NSID 0, so the list starts at the lowest identifier; then this class's Initialize.
    ParseIdentify_NVMe_NamespaceList(DeviceManagement::Device* device, int32_t cnsValue);
    ~ParseIdentify_NVMe_NamespaceList() override;

    // 118 unless the device's NVME_1_2_Supported attribute is true; otherwise the status stays.
    void Initialize() override;
    std::string FormatText(const uint8_t* buffer) override;

    // 4096 bytes of 32-bit identifiers.
    static constexpr unsigned MaximumEntries = 1024;
};
