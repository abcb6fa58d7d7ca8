/*
 * Sends NVMe commands to a Linux device node through the kernel's ioctls and turns the outcome
 * into a completion entry and a status code. SendOpcodeCore picks the route by the size of the
 * command block: a passthrough block goes to SendPassthrough as an admin command, an I/O
 * submission block to SendUserIo. SendNvmeIoCore also uses SendPassthrough, but for the I/O queue,
 * which may need another node found through sysfs. Both routes check the buffer before the ioctl,
 * record the last command and response images after it, and end in Finish. These entry points need
 * an open path.
 */
#include "devicemanagement/commands/CommandPath_NVME.h"

#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/commands/NodeNames.h"
#include "devicemanagement/commands/NvmeSubmissionImage.h"
#include "devicemanagement/commands/OsInterface.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "CommandPath_NVME";

// The images the paths fill are the kernel's own structures, byte for byte: the 72-byte block
// is struct nvme_passthru_cmd, the 64-bit-result block struct nvme_passthru_cmd64 (the 72 bytes
// with the result widened after a reserved word), the I/O block struct nvme_user_io.
#define QUILLON_SAME_FIELD(ours, theirs, field) \
    static_assert(offsetof(ours, field) == offsetof(theirs, field) && \
                      sizeof(ours::field) == sizeof(theirs::field), \
                  #field " lies where the kernel reads it")
static_assert(sizeof(NvmeAdminCmd) == 72 && sizeof(nvme_passthru_cmd) == 72, "the passthrough block is 72 bytes");
static_assert(sizeof(nvme_passthru_cmd64) == 80, "the 64-bit passthrough block is 80 bytes");
// In the 72-byte block the 32-bit result sits at offset 68, right after the timeout. Here a
// reserved word fills 68 to 71, so the two blocks agree only up to the result.
static_assert(offsetof(nvme_passthru_cmd64, result) == 72, "result follows the timeout and a reserved word");
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, opcode);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, flags);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, nsid);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, cdw2);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, cdw3);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, metadata);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, addr);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, metadata_len);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, data_len);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, cdw10);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, cdw15);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, timeout_ms);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd, result);
// IssuePassthrough fills the 64-bit block by copying everything before the result in one memcpy,
// so these late fields must have the same offsets there too.
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd64, data_len);
QUILLON_SAME_FIELD(NvmeAdminCmd, nvme_passthru_cmd64, timeout_ms);
static_assert(sizeof(NvmeUserIo) == 48 && sizeof(nvme_user_io) == 48, "the I/O submission block is 48 bytes");
QUILLON_SAME_FIELD(NvmeUserIo, nvme_user_io, control);
QUILLON_SAME_FIELD(NvmeUserIo, nvme_user_io, nblocks);
QUILLON_SAME_FIELD(NvmeUserIo, nvme_user_io, addr);
QUILLON_SAME_FIELD(NvmeUserIo, nvme_user_io, slba);
QUILLON_SAME_FIELD(NvmeUserIo, nvme_user_io, dsmgmt);
QUILLON_SAME_FIELD(NvmeUserIo, nvme_user_io, appmask);
#undef QUILLON_SAME_FIELD

using NodeNames::AllDigits;
using NodeNames::BaseName;

// Keeps the trailing slash, so a disk name can be appended directly: "/dev/nvme0" gives "/dev/". A
// path without a slash gives an empty string, and the name then stays relative.
std::string DirName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Digits must run to the end of the name, so "nvme0" matches while "nvme0n1" does not.
bool IsControllerName(const std::string& name)
{
    return name.compare(0, 4, "nvme") == 0 && AllDigits(name, 4, name.size());
}

// "nvme<N>n<M>".
bool IsNamespaceName(const std::string& name)
{
    if (name.compare(0, 4, "nvme") != 0)
        return false;
    // The search starts at index 4 to step over the "n" of "nvme" itself. In "nvme0n1" it finds
    // index 5, leaving "0" and "1" to be checked as numbers.
    size_t n = name.find('n', 4);
    return n != std::string::npos && AllDigits(name, 4, n) && AllDigits(name, n + 1, name.size());
}

// The namespace disk an entry of a controller's sysfs folder stands for: "nvme<N>n<M>" itself,
// or for a multipath path "nvme<S>c<C>n<M>" its shared disk "nvme<S>n<M>". Empty otherwise.
std::string NamespaceDisk(const std::string& entry)
{
    if (IsNamespaceName(entry))
        return entry;
    if (entry.compare(0, 4, "nvme") != 0)
        return "";
    size_t c = entry.find('c', 4);
    size_t n = entry.find('n', 4);
    // Both letters must be present and in this order, because the ranges checked next run from c
    // to n.
    if (c == std::string::npos || n == std::string::npos || c > n)
        return "";
    if (!AllDigits(entry, 4, c) || !AllDigits(entry, c + 1, n) || !AllDigits(entry, n + 1, entry.size()))
        return "";
    // Drops the controller part from "c" up to "n": "nvme0c1n2" has c at 5 and n at 7, so "nvme0"
    // and "n2" join to "nvme0n2".
    return entry.substr(0, c) + entry.substr(n);
}

// Parses the text of a sysfs attribute, which usually ends in a newline, hence the trimming. On
// failure it returns false and leaves value unchanged.
bool ParseUnsigned(const std::string& text, uint64_t& value)
{
    size_t begin = text.find_first_not_of(" \t\n");
    size_t end = text.find_last_not_of(" \t\n");
    if (begin == std::string::npos)
        return false;
    std::string digits = text.substr(begin, end - begin + 1);
    // Nineteen digits are at most 9999999999999999999, which still fits 64 bits, so stoull below
    // cannot throw for range. The digit check likewise keeps out signs and inner blanks.
    if (!AllDigits(digits, 0, digits.size()) || digits.size() > 19)
        return false;
    value = std::stoull(digits);
    return true;
}

std::string ErrorText(int error)
{
    return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")";
}

} // namespace

CommandPath_NVME::CommandPath_NVME(const std::string& devicePath) : CommandPath(devicePath)
{
    SetType(CPType::NVME);
    SetName("NVMe");
    SetDefaultTimeout(60);
}

// Works out from the command's own dwords how many bytes it moves, so that SendPassthrough can
// compare this with the buffer. For an opcode not listed, known becomes false and the returned 0
// means nothing; SendPassthrough then makes no comparison.
uint64_t CommandPath_NVME::DeclaredTransferBytes(const NvmeAdminCmd& command, bool ioQueue, bool& known)
{
    known = true;
    // The queue has to be settled first because the same opcode differs between the two sets: 11h
    // is Reservation Acquire with 16 bytes on the I/O queue, but Firmware Image Download on the
    // admin queue.
    if (ioQueue)
    {
        switch (command.opcode)
        {
        case 0x00: // Flush
        case 0x04: // Write Uncorrectable
        case 0x08: // Write Zeroes
            return 0;
        case 0x09: // Dataset Management: 0's based number of 16-byte ranges
            // A count field of 0 means one range, 16 bytes; FFh means 256 ranges, 4096 bytes.
            return ((command.cdw10 & 0xFFu) + 1u) * 16u;
        case 0x0D: // Reservation Register: current and new key
        case 0x11: // Reservation Acquire: current and preempt key
            return 16;
        case 0x0E: // Reservation Report: 0's based dword count
            // Widened before the addition, since a count of FFFFFFFFh would wrap to 0 in 32 bits.
            return (static_cast<uint64_t>(command.cdw10) + 1u) * 4u;
        case 0x15: // Reservation Release: current key
            return 8;
        default:
            known = false;
            return 0;
        }
    }
    switch (command.opcode)
    {
    case 0x02: // Get Log Page: NUMDL in cdw10 31:16, NUMDU in cdw11 15:0, 0's based dwords
    {
        // The two halves form one 32-bit count. With cdw10 = 007F0002h and cdw11 = 0 it is 127, so
        // the page is 128 dwords or 512 bytes.
        uint64_t dwords = ((command.cdw10 >> 16) & 0xFFFFu) | (static_cast<uint64_t>(command.cdw11 & 0xFFFFu) << 16);
        return (dwords + 1u) * 4u;
    }
    case 0x06: // Identify
    case 0x15: // Namespace Attachment: controller list
        return 4096;
    case 0x0D: // Namespace Management: data only for create
        return (command.cdw10 & 0xFu) == 0 ? 4096 : 0;
    case 0x11: // Firmware Image Download: 0's based dword count
        return (static_cast<uint64_t>(command.cdw10) + 1u) * 4u;
    case 0x81: // Security Send
    case 0x82: // Security Receive
        // This length is already in bytes and not 0's based, so nothing is added or multiplied.
        return command.cdw11;
    case 0x08: // Abort
    case 0x0C: // Asynchronous Event Request
    case 0x10: // Firmware Commit
    case 0x80: // Format NVM
        return 0;
    default:
        known = false;
        return 0;
    }
}

// Issues the ioctl, preferring the 64-bit form until the kernel answers ENOTTY; have64_ then stays
// false and later calls on this object go straight to the 32-bit form. Returns the raw ioctl
// value: negative with errno set on a system error, otherwise the NVMe status. Callers read errno
// afterwards, so it is put back before returning.
int CommandPath_NVME::IssuePassthrough(int fd, NvmeAdminCmd& command, bool ioQueue, uint64_t& result)
{
    result = 0;
    if (have64_)
    {
        nvme_passthru_cmd64 wide{};
        // Copies the 68 bytes before the result. The wide block is a separate copy, so command is
        // still as the caller built it if the 32-bit form has to be tried below.
        std::memcpy(&wide, &command, offsetof(NvmeAdminCmd, result));
        int ret = Os().Ioctl(fd, ioQueue ? IoctlIo64Cmd : IoctlAdmin64Cmd, &wide);
        // Only ENOTTY leads to the fallback. Other errors, and NVMe statuses, are the command's
        // real outcome and must not cause a second send.
        if (!(ret < 0 && errno == ENOTTY))
        {
            int error = errno;
            result = wide.result;
            command.result = static_cast<uint32_t>(wide.result);
            errno = error;
            return ret;
        }
        // Kernels before the 64-bit passthrough: the high result dword is not available.
        have64_ = false;
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogDebug, "64-bit passthrough not known, using 32-bit");
    }
    int ret = Os().Ioctl(fd, ioQueue ? IoctlIoCmd : IoctlAdminCmd, &command);
    int error = errno;
    result = command.result;
    errno = error;
    return ret;
}

// A negative ret is tested first, because the completion built from it holds no device status,
// only the low 16 bits of the ioctl's return value. System errors come back as negative errno, for
// example ENODEV as -19.
int32_t CommandPath_NVME::Finish(int ret, int error, const NvmeCompletion& completion)
{
    if (ret < 0)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "Ioctl Error: " + ErrorText(error));
        return -error;
    }
    if (completion.dw3 == 0)
        return Status::Success;
    Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                "Completion Queue Entry status: " + ToHexString(completion.dw3, 8));
    return Status::NvmeFailed;
}

// Runs one passthrough command on either queue. The checks and the node lookup come first, so a
// refused command never reaches the device and leaves the last images as they were. completion may
// be null.
int32_t CommandPath_NVME::SendPassthrough(NvmeAdminCmd& command, NvmeCompletion* completion, DataBuffer data,
                                          bool ioQueue)
{
    if (!data.IsValid())
        return Status::BufferTooSmall;
    bool known = false;
    uint64_t declared = DeclaredTransferBytes(command, ioQueue, known);
    if (known && declared > data.Length())
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                    "command moves " + std::to_string(declared) + " bytes, buffer holds " +
                        std::to_string(data.Length()));
        return Status::BufferTooSmall;
    }

    // Admin commands use the path's own descriptor. An I/O command may need the namespace's node
    // instead, which is opened for this one command; ownedFd stays -1 unless that happened, so the
    // path's descriptor is not closed below.
    int fd = Descriptor();
    int ownedFd = -1;
    if (ioQueue)
    {
        std::string node = FindNamespaceNode(command.nsid);
        if (node.empty())
        {
            Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                        "no I/O route to namespace " + std::to_string(command.nsid) + " behind " + GetDevicePath());
            return Status::NotSupported;
        }
        if (node != GetDevicePath())
        {
            ownedFd = Os().Open(node, O_RDWR | O_NONBLOCK);
            if (ownedFd < 0)
            {
                int error = errno;
                Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "open " + node + ": " + ErrorText(error));
                return -error;
            }
            fd = ownedFd;
        }
    }

    command.addr = data.Length() ? reinterpret_cast<uintptr_t>(data.Data()) : 0;
    command.data_len = data.Length();
    // The kernel gets a copy, so the default timeout filled in here does not show up in the
    // caller's block. The result starts at 0 so that a stale value from the caller cannot be
    // reported as this command's.
    NvmeAdminCmd sent = command;
    if (sent.timeout_ms == 0)
        sent.timeout_ms = GetTimeoutMilliseconds();
    sent.result = 0;

    uint64_t result = 0;
    int ret = IssuePassthrough(fd, sent, ioQueue, result);
    // Taken before the close below, which may change errno.
    int error = ret < 0 ? errno : 0;
    if (ownedFd >= 0)
        Os().Close(ownedFd);

    command.result = static_cast<uint32_t>(result);
    NvmeCompletion done;
    done.dw0 = static_cast<uint32_t>(result);
    // Stays 0 when the 32-bit ioctl was used, which returns only the low dword.
    done.dw1 = static_cast<uint32_t>(result >> 32);
    done.dw3 = NvmeCompletion::StatusDword(static_cast<uint16_t>(ret));

    NvmeSubmissionImage image = NvmeSubmissionImage::From(command);
    std::memcpy(LastCommandImage().data(), &image, sizeof(image));
    std::memcpy(LastResponseImage().data(), &done, sizeof(done));
    if (completion)
        *completion = done;
    return Finish(ret, error, done);
}

// Sends a read or write style block to the namespace of the path's own node; a controller node is
// refused. When a check fails before the ioctl, response is left untouched.
int32_t CommandPath_NVME::SendUserIo(NvmeUserIo& command, uint8_t* response, DataBuffer data)
{
    if (!data.IsValid())
        return Status::BufferTooSmall;
    // The block names no namespace and no byte count: it goes to the node's own namespace, and
    // the kernel moves nblocks + 1 logical blocks, which must fit the buffer.
    const std::string name = BaseName(GetDevicePath());
    std::string text;
    uint64_t blockSize = 0;
    if (!IsNamespaceName(name) ||
        !Os().ReadFile("/sys/class/block/" + name + "/queue/logical_block_size", text) ||
        !ParseUnsigned(text, blockSize) || blockSize == 0)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "no namespace block size for " + GetDevicePath());
        return Status::NotSupported;
    }
    // nblocks is 0's based: 7 with 512-byte blocks means 8 blocks, 4096 bytes.
    uint64_t declared = (static_cast<uint64_t>(command.nblocks) + 1u) * blockSize;
    if (declared > data.Length())
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                    "command moves " + std::to_string(declared) + " bytes, buffer holds " +
                        std::to_string(data.Length()));
        return Status::BufferTooSmall;
    }
    command.addr = data.Length() ? reinterpret_cast<uintptr_t>(data.Data()) : 0;
    int ret = Os().Ioctl(Descriptor(), IoctlSubmitIo, &command);
    int error = ret < 0 ? errno : 0;

    NvmeCompletion done;
    // The status still counts: an I/O that failed must not read as success.
    done.dw3 = NvmeCompletion::StatusDword(static_cast<uint16_t>(ret));
    NvmeSubmissionImage image = NvmeSubmissionImage::From(command);
    std::memcpy(LastCommandImage().data(), &image, sizeof(image));
    std::memcpy(LastResponseImage().data(), &done, sizeof(done));
    std::memcpy(response, &done, sizeof(done));
    return Finish(ret, error, done);
}

// The protocol flags mean nothing here: the opcode fixes the direction.
int32_t CommandPath_NVME::SendOpcodeCore(void* command, uint8_t commandLength, void* response,
                                         uint8_t responseLength, uint8_t, DataBuffer data)
{
    if (!IsOpen())
        return Status::CommunicationFailed;
    if (!command || !response || responseLength < sizeof(NvmeCompletion))
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "an NVMe command needs a 16-byte completion");
        return Status::BufferTooSmall;
    }
    // The block's size alone tells the two layouts apart. Each is worked on in a local copy and
    // written back whatever the status, so the caller sees the address, length and result that
    // were filled in.
    if (commandLength == sizeof(NvmeAdminCmd))
    {
        NvmeAdminCmd block;
        std::memcpy(&block, command, sizeof(block));
        NvmeCompletion completion;
        int32_t status = SendPassthrough(block, &completion, data, false);
        std::memcpy(command, &block, sizeof(block));
        std::memcpy(response, &completion, sizeof(completion));
        return status;
    }
    if (commandLength == sizeof(NvmeUserIo))
    {
        NvmeUserIo block;
        std::memcpy(&block, command, sizeof(block));
        int32_t status = SendUserIo(block, static_cast<uint8_t*>(response), data);
        std::memcpy(command, &block, sizeof(block));
        return status;
    }
    Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                "NVMe command block of " + std::to_string(commandLength) + " bytes");
    return Status::BufferTooSmall;
}

int32_t CommandPath_NVME::SendNvmeIoCore(NvmeAdminCmd& command, NvmeCompletion& completion, DataBuffer data)
{
    if (!IsOpen())
        return Status::CommunicationFailed;
    return SendPassthrough(command, &completion, data, true);
}

// Sends an Identify for the controller (cdw10 = 1) and succeeds only on a zero status. It calls
// IssuePassthrough directly, so the last command and response images are not changed, and the
// timeout must be set here.
bool CommandPath_NVME::TestDevice()
{
    if (!IsOpen())
        return false;
    uint8_t identify[4096] = {};
    NvmeAdminCmd command;
    command.opcode = 0x06;
    command.cdw10 = 1;
    command.addr = reinterpret_cast<uintptr_t>(identify);
    command.data_len = sizeof(identify);
    command.timeout_ms = GetTimeoutMilliseconds();
    uint64_t result = 0;
    int ret = IssuePassthrough(Descriptor(), command, false, result);
    if (ret < 0)
    {
        Logger::Log(kFile, __LINE__, "TestDevice", LogError, "Identify test ioctl error: " + ErrorText(errno));
        return false;
    }
    uint32_t status = NvmeCompletion::StatusDword(static_cast<uint16_t>(ret));
    if (status == 0)
        return true;
    Logger::Log(kFile, __LINE__, "TestDevice", LogError, "Completion Queue Entry status: " + ToHexString(status, 8));
    return false;
}

// The caller owns the returned object. Name and default timeout come from the constructor, while
// type and fault flag are copied; have64_ is not copied.
CommandPath* CommandPath_NVME::Clone() const
{
    auto* clone = new CommandPath_NVME(std::string(GetDevicePath().c_str()));
    clone->SetType(GetType());
    clone->SetDeviceFault(GetDeviceFault());
    return clone;
}

// This ioctl delivers the namespace ID as its return value, not through a pointer. Failures come
// back as negative errno.
int32_t CommandPath_NVME::QueryNamespaceId() const
{
    if (!IsOpen())
        return -EBADF;
    int ret = Os().Ioctl(Descriptor(), IoctlId, nullptr);
    return ret < 0 ? -errno : ret;
}

// Finds the node that takes I/O for a namespace. A namespace node serves only its own ID; a
// controller node is resolved through its sysfs folder. An empty string means no route, which
// SendPassthrough reports as NotSupported.
std::string CommandPath_NVME::FindNamespaceNode(uint32_t nsid) const
{
    // 0 and FFFFFFFFh name no single namespace.
    if (nsid == 0 || nsid == 0xFFFFFFFFu)
        return "";
    const std::string name = BaseName(GetDevicePath());
    if (IsNamespaceName(name))
        return QueryNamespaceId() == static_cast<int32_t>(nsid) ? GetDevicePath() : "";
    if (!IsControllerName(name))
        return "";

    std::vector<std::string> entries;
    if (!Os().ListDirectory("/sys/class/nvme/" + name, entries))
        return "";
    for (const std::string& entry : entries)
    {
        std::string disk = NamespaceDisk(entry);
        if (disk.empty())
            continue;
        std::string text;
        uint64_t id = 0;
        // The ID is read from sysfs rather than taken from the number in the disk's name, as the
        // two need not agree. For "/dev/nvme0", an entry "nvme0c0n1" whose disk reports the wanted
        // ID gives "/dev/nvme0n1". An unreadable ID just moves on to the next entry.
        if (Os().ReadFile("/sys/class/block/" + disk + "/nsid", text) && ParseUnsigned(text, id) && id == nsid)
            return DirName(GetDevicePath()) + disk;
    }
    return "";
}

} // namespace DeviceManagement
