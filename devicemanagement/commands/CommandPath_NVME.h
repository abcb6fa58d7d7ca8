#pragma once

#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <cstdint>
#include <string>

#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/NvmeAdminCmd.h"
#include "devicemanagement/commands/NvmeCompletion.h"
#include "devicemanagement/commands/NvmeUserIo.h"

namespace DeviceManagement
{

// NVMe commands through the Linux NVMe passthrough ioctls. Type "NVMe", name "NVMe", timeout
// 60 s. The node is a controller (/dev/nvmeN) or a namespace (/dev/nvmeNnM).
//
// Admin commands (72-byte blocks through SendOpcode or SendNvmeAdmin) use the admin
// passthrough with the 64-bit result where the kernel has it. NVM commands (SendNvmeIo) use
// the I/O passthrough on the namespace node whose namespace id is command.nsid: the path's own
// node when it is that namespace, else the namespace found in sysfs under the controller; with
// no such node the command is refused (247), never sent to the admin queue, where the same
// opcodes name other commands. A block that leaves timeout_ms 0 is sent with the path's timeout.
//
// Status: 0; 191 with the status in completion dword 3; minus errno of a failed ioctl; 141 for
// a block of another size or a declared transfer longer than the buffer; 4 without a handle.
class CommandPath_NVME : public CommandPath
{
public:
    explicit CommandPath_NVME(const std::string& devicePath);

    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DataBuffer data) override;
    int32_t SendNvmeIoCore(NvmeAdminCmd& command, NvmeCompletion& completion, DataBuffer data) override;
    // Identify Controller succeeds; not logged, images unchanged.
    bool TestDevice() override;
    CommandPath* Clone() const override;

    // NVME_IOCTL_ID on the path's node: the namespace id, or minus errno (4 without a handle is
    // reported as -EBADF).
    int32_t QueryNamespaceId() const;

    // The node that carries I/O commands for namespace `nsid`, or empty when there is none.
    std::string FindNamespaceNode(uint32_t nsid) const;

    // Bytes a command will move when its opcode fixes them (Identify, Get Log Page, Firmware
    // Image Download, Dataset Management, reservations, ...); `known` is false otherwise.
    static uint64_t DeclaredTransferBytes(const NvmeAdminCmd& command, bool ioQueue, bool& known);

    // Linux request numbers, as the kernel's own header defines them.
    static constexpr unsigned long IoctlId = NVME_IOCTL_ID;
    static constexpr unsigned long IoctlAdminCmd = NVME_IOCTL_ADMIN_CMD;
    static constexpr unsigned long IoctlSubmitIo = NVME_IOCTL_SUBMIT_IO;
    static constexpr unsigned long IoctlIoCmd = NVME_IOCTL_IO_CMD;
    static constexpr unsigned long IoctlAdmin64Cmd = NVME_IOCTL_ADMIN64_CMD;
    static constexpr unsigned long IoctlIo64Cmd = NVME_IOCTL_IO64_CMD;

private:
    // Issues a 72-byte block on `fd` with the 64-bit ioctl, falling back to the 32-bit one on
    // ENOTTY. Returns the ioctl's return value (errno set when -1) and the 64-bit result.
    int IssuePassthrough(int fd, NvmeAdminCmd& command, bool ioQueue, uint64_t& result);
    int32_t SendPassthrough(NvmeAdminCmd& command, NvmeCompletion* completion, DataBuffer data, bool ioQueue);
    int32_t SendUserIo(NvmeUserIo& command, uint8_t* response, DataBuffer data);
    int32_t Finish(int ret, int error, const NvmeCompletion& completion);

    bool have64_ = true; // the kernel knows the 64-bit passthrough
};

} // namespace DeviceManagement
