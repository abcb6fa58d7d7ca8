#pragma once

#include "features/diagnostics/Nlog.h"

namespace ReadLog
{

// The Nlog of the maker's SATA drives: one image at log address DFh, or D1h or BAh for some
// products and firmware revisions; its first page gives the length (TotalBytes at byte 8).
class Nlog_ATA : public Nlog
{
public:
    static constexpr uint8_t DefaultAddress = 0xDF;
    // A log page is 512 bytes whatever the logical sector size.
    static constexpr uint32_t PageBytes = 512;

    explicit Nlog_ATA(DeviceManagement::Device* boundDevice);
    ~Nlog_ATA() override;

    uint64_t GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>& segments) override;
    // Compacts the image.
    void PostProcess(uint8_t*& buffer, uint32_t& length) override;

    static uint8_t ChooseAddress(const DeviceManagement::Device* device);
};

} // namespace ReadLog
