#pragma once

#include "features/diagnostics/Nlog.h"

namespace ReadLog
{

// The Nlog of the maker's NVMe drives (log selector 0): a 4096-byte header and up to two Nlog
// images behind it. The header of the first read is kept; the second read fetches what lies
// behind it, and PostProcess compacts each image and rebuilds header and images as one log.
class Nlog_NVMe : public Nlog
{
public:
    static constexpr uint32_t HeaderBytes = 4096;
    // NlogDwords and NlogOffsetDwords have room for two images.
    static constexpr uint32_t MaximumImages = 2;

    explicit Nlog_NVMe(DeviceManagement::Device* boundDevice);
    ~Nlog_NVMe() override;

    // Keeps the header; 4 x (TotalDwords - DataStartDwords), 0 when TotalDwords is the smaller.
    uint64_t GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>& segments) override;
    // The rebuilt log. A header with more than two images, or an image outside the data read,
    // gives the log as read (header and data); nothing without a kept header.
    void PostProcess(uint8_t*& buffer, uint32_t& length) override;

private:
    uint8_t* savedHeader = nullptr; // owned; HeaderBytes long
};

} // namespace ReadLog
