#pragma once

#include <cstdint>

namespace DeviceManagement
{

// The 16-byte completion image the NVMe path writes into the caller's response block.
// Dwords 0 and 1 hold the command's 64-bit result (dword 1 is 0 where the kernel only returns 32
// bits); dword 2 is 0; dword 3 holds the status field as a completion queue entry does: Status
// Code in bits 24:17, Status Code Type in bits 27:25.
struct NvmeCompletion
{
    uint32_t dw0 = 0;
    uint32_t dw1 = 0;
    uint32_t dw2 = 0;
    uint32_t dw3 = 0;

    uint64_t Result() const { return static_cast<uint64_t>(dw0) | (static_cast<uint64_t>(dw1) << 32); }
    uint8_t StatusCode() const { return static_cast<uint8_t>((dw3 >> 17) & 0xFF); }
    uint8_t StatusCodeType() const { return static_cast<uint8_t>((dw3 >> 25) & 0x7); }

    // Dword 3 for the status the kernel returns from a passthrough ioctl (Status Code in bits
    // 7:0, Status Code Type in 10:8; the retry, More and Do Not Retry bits are dropped).
    static uint32_t StatusDword(uint32_t kernelStatus) { return (kernelStatus & 0x7FFu) << 17; }
};

static_assert(sizeof(NvmeCompletion) == 16, "the completion image is 16 bytes");

} // namespace DeviceManagement
