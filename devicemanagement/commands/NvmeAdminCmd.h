#pragma once

#include <cstdint>

namespace DeviceManagement
{

// The 72-byte NVMe passthrough command, laid out as the Linux NVMe driver's passthrough
// structure. Builders start from a zeroed block and fill opcode to cdw15; the path writes addr
// and data_len from the caller's buffer, and timeout_ms when the builder left it 0. The same
// layout carries admin commands (admin queue) and NVM commands (I/O queue of nsid); which queue
// is chosen by the send operation, never by the block.
struct NvmeAdminCmd
{
    uint8_t opcode = 0;
    uint8_t flags = 0;
    uint16_t rsvd1 = 0;
    uint32_t nsid = 0;
    uint32_t cdw2 = 0;
    uint32_t cdw3 = 0;
    uint64_t metadata = 0;
    uint64_t addr = 0;
    uint32_t metadata_len = 0;
    uint32_t data_len = 0;
    uint32_t cdw10 = 0;
    uint32_t cdw11 = 0;
    uint32_t cdw12 = 0;
    uint32_t cdw13 = 0;
    uint32_t cdw14 = 0;
    uint32_t cdw15 = 0;
    uint32_t timeout_ms = 0;
    uint32_t result = 0; // completion dword 0, written by the kernel
};

static_assert(sizeof(NvmeAdminCmd) == 72, "the passthrough command is 72 bytes");

} // namespace DeviceManagement
