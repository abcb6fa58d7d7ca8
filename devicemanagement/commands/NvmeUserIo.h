#pragma once

#include <cstdint>

namespace DeviceManagement
{

// The 48-byte Linux NVMe I/O submission block. It carries no byte count: the kernel derives the
// transfer from nblocks and the namespace's logical block size.
struct NvmeUserIo
{
    uint8_t opcode = 0;
    uint8_t flags = 0;
    uint16_t control = 0;
    uint16_t nblocks = 0; // 0's based
    uint16_t rsvd = 0;
    uint64_t metadata = 0;
    uint64_t addr = 0;
    uint64_t slba = 0;
    uint32_t dsmgmt = 0;
    uint32_t reftag = 0;
    uint16_t apptag = 0;
    uint16_t appmask = 0;
};

static_assert(sizeof(NvmeUserIo) == 48, "the I/O submission block is 48 bytes");

} // namespace DeviceManagement
