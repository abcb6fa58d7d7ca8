#pragma once

#include <cstdint>

#include "devicemanagement/commands/NvmeAdminCmd.h"
#include "devicemanagement/commands/NvmeUserIo.h"

namespace DeviceManagement
{

// The NVMe path's last-command image: a 64-byte submission queue entry rebuilt from the
// passthrough block after the ioctl (so PRP entry 1 holds the data address).
struct NvmeSubmissionImage
{
    uint32_t cdw0 = 0; // opcode 7:0, flags 15:8, command identifier 0
    uint32_t nsid = 0;
    uint32_t cdw2 = 0;
    uint32_t cdw3 = 0;
    uint64_t metadata = 0;
    uint64_t prp1 = 0;
    uint64_t prp2 = 0;
    uint32_t cdw10 = 0;
    uint32_t cdw11 = 0;
    uint32_t cdw12 = 0;
    uint32_t cdw13 = 0;
    uint32_t cdw14 = 0;
    uint32_t cdw15 = 0;

    static NvmeSubmissionImage From(const NvmeAdminCmd& command);
    // Only opcode, flags, metadata and addr: the rest of an I/O block has no place here.
    static NvmeSubmissionImage From(const NvmeUserIo& command);
};

static_assert(sizeof(NvmeSubmissionImage) == 64, "a submission queue entry is 64 bytes");

inline NvmeSubmissionImage NvmeSubmissionImage::From(const NvmeAdminCmd& command)
{
    NvmeSubmissionImage image;
    image.cdw0 = static_cast<uint32_t>(command.opcode) | (static_cast<uint32_t>(command.flags) << 8);
    image.nsid = command.nsid;
    image.cdw2 = command.cdw2;
    image.cdw3 = command.cdw3;
    image.metadata = command.metadata;
    image.prp1 = command.addr;
    image.cdw10 = command.cdw10;
    image.cdw11 = command.cdw11;
    image.cdw12 = command.cdw12;
    image.cdw13 = command.cdw13;
    image.cdw14 = command.cdw14;
    image.cdw15 = command.cdw15;
    return image;
}

inline NvmeSubmissionImage NvmeSubmissionImage::From(const NvmeUserIo& command)
{
    NvmeSubmissionImage image;
    image.cdw0 = static_cast<uint32_t>(command.opcode) | (static_cast<uint32_t>(command.flags) << 8);
    image.metadata = command.metadata;
    image.prp1 = command.addr;
    return image;
}

} // namespace DeviceManagement
