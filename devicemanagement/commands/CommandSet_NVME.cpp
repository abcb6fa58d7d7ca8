/*
 * Builds NVMe admin and NVM commands dword by dword and sends them over the set's command path. A
 * builder fills an NvmeAdminCmd and hands it to SendAdmin or SendIo, which check the caller's
 * buffer, cut it to the transfer length and pass both to path_. The builders for I/O queues end in
 * RefuseKernelQueue instead and send nothing. Asynchronous event requests run on a worker thread
 * with a path of its own, which stores the outcome in the caller's record and then runs its
 * callbacks. aerWorker_ limits a set to one such request at a time, while the static aerRunning_
 * counts them across all sets.
 */
#include "devicemanagement/commands/CommandSet_NVME.h"

#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "core/Logger.h"
#include "core/Platform.h"
#include "core/Status.h"
#include "core/StringConversions.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandPath_NVME.h"
#include "devicemanagement/commands/NvmeAerWorker.h"
#include "devicemanagement/commands/QueuedCompletionRecord.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* SourceName = "CommandSet_NVME";
// Serves both as the length handed to SendOpcode and as the size of the copy that the debug text
// reads its fields from.
constexpr uint32_t CommandLength = sizeof(NvmeAdminCmd);
constexpr uint32_t IdentifyBytes = 4096;
constexpr uint32_t NamespaceDataBytes = 4096;
constexpr uint32_t ControllerListBytes = 4096;
// Size of one range entry of DATASET MANAGEMENT; nvmeDatasetManagement multiplies it by the number
// of ranges.
constexpr uint32_t DatasetRangeBytes = 16;
// The 12-bit dword count field of Get Log Page ends here; above it NUMDU carries the upper half.
constexpr uint32_t ShortLogPageDwords = 4096;
// A namespace offers at most 64 LBA formats (index 0 to 63).
constexpr uint8_t MaxLbaFormatIndex = 63;

// Opcodes.
namespace Admin
{
constexpr uint8_t DeleteIOSubmissionQueue = 0x00;
constexpr uint8_t CreateIOSubmissionQueue = 0x01;
constexpr uint8_t GetLogPage = 0x02;
constexpr uint8_t DeleteIOCompletionQueue = 0x04;
constexpr uint8_t CreateIOCompletionQueue = 0x05;
constexpr uint8_t Identify = 0x06;
constexpr uint8_t Abort = 0x08;
constexpr uint8_t SetFeatures = 0x09;
constexpr uint8_t GetFeatures = 0x0A;
constexpr uint8_t AsynchronousEventRequest = 0x0C;
constexpr uint8_t NamespaceManagement = 0x0D;
constexpr uint8_t FirmwareCommit = 0x10;
constexpr uint8_t FirmwareImageDownload = 0x11;
constexpr uint8_t NamespaceAttachment = 0x15;
constexpr uint8_t FormatNVM = 0x80;
constexpr uint8_t SecuritySend = 0x81;
constexpr uint8_t SecurityReceive = 0x82;
// The low two bits of an NVMe opcode give the data direction: 01 to the controller, 10 to the
// host. 0xE1 ends in 01 and is sent with flags 2, 0xE2 ends in 10 and is sent with flags 4.
constexpr uint8_t TestCmdWrite = 0xE1;
constexpr uint8_t TestCmdRead = 0xE2;
} // namespace Admin
namespace Nvm
{
// These values overlap the admin opcodes: 0x05 is COMPARE here but creates a completion queue on
// the admin side. The opcode alone does not tell them apart, so these must go through SendIo and
// the admin ones through SendAdmin.
constexpr uint8_t Flush = 0x00;
constexpr uint8_t WriteUncorrectable = 0x04;
constexpr uint8_t Compare = 0x05;
constexpr uint8_t WriteZeroes = 0x08;
constexpr uint8_t DatasetManagement = 0x09;
constexpr uint8_t ReservationRegister = 0x0D;
constexpr uint8_t ReservationReport = 0x0E;
constexpr uint8_t ReservationAcquire = 0x11;
constexpr uint8_t ReservationRelease = 0x15;
} // namespace Nvm

// Status Code Type 1 (command specific), Status Code 09h: Invalid Log Page.
constexpr uint8_t CommandSpecificStatus = 1;
// Has this meaning only together with the command specific type; the same number under another
// status code type is a different error, so nvmeGetLogPage tests both.
constexpr uint8_t InvalidLogPageCode = 0x09;

// Common start of the builders. nsid stays 0 for commands that address no namespace, such as ABORT
// or the security commands.
NvmeAdminCmd Command(uint8_t opcode, uint32_t nsid = 0)
{
    NvmeAdminCmd command;
    command.opcode = opcode;
    command.nsid = nsid;
    return command;
}

uint32_t Low(uint64_t value)
{
    return static_cast<uint32_t>(value);
}

uint32_t High(uint64_t value)
{
    return static_cast<uint32_t>(value >> 32);
}

// SECURITY SEND and RECEIVE: SECP in cdw10 31:24, SPSP in 23:8, the byte length in cdw11.
NvmeAdminCmd SecurityCommand(uint8_t opcode, uint32_t transferLength, uint16_t protocolSpecific,
                             uint8_t securityProtocol)
{
    NvmeAdminCmd command = Command(opcode);
    // Protocol 0x01 with specific value 0x0004 gives 0x01000400; bits 7:0 stay 0.
    command.cdw10 = (static_cast<uint32_t>(securityProtocol) << 24) | (static_cast<uint32_t>(protocolSpecific) << 8);
    command.cdw11 = transferLength;
    return command;
}

// The vendor's test write and read: the dword count in cdw10, the caller's cdw11 to cdw13.
NvmeAdminCmd TestCommand(uint8_t opcode, uint32_t cdw12, uint8_t cdw13, uint32_t cdw11, uint32_t dwordCount)
{
    NvmeAdminCmd command = Command(opcode);
    // The count goes in as it is, not 0's based as in GET LOG PAGE: 128 dwords are written as 128
    // and move 512 bytes.
    command.cdw10 = dwordCount;
    command.cdw11 = cdw11;
    command.cdw12 = cdw12;
    command.cdw13 = cdw13;
    return command;
}

// RESERVATION ACQUIRE and RELEASE: the type in cdw10 15:8, IEKEY bit 3, the action in 2:0.
NvmeAdminCmd ReservationCommand(uint8_t opcode, uint32_t cdw2, uint32_t nsid, uint8_t reservationType,
                                bool ignoreExistingKey, uint8_t action)
{
    NvmeAdminCmd command = Command(opcode, nsid);
    command.cdw2 = cdw2;
    // Type 3 with the existing key ignored and action 1 gives 0x300 | 8 | 1 = 0x309. The mask
    // keeps an action above 7 from spilling into the IEKEY bit.
    command.cdw10 = (static_cast<uint32_t>(reservationType) << 8) | (ignoreExistingKey ? 8u : 0u) | (action & 7u);
    return command;
}

// The I/O commands that carry an LBA range and protection information: WRITE ZEROES, COMPARE.
NvmeAdminCmd ProtectedRangeCommand(uint8_t opcode, uint32_t cdw2, uint32_t nsid, uint64_t startingLba,
                                   bool limitedRetry, bool fua, uint8_t protectionAction, uint16_t blockCount,
                                   uint32_t referenceTag, uint16_t applicationTag, uint16_t tagMask)
{
    NvmeAdminCmd command = Command(opcode, nsid);
    command.cdw2 = cdw2;
    // The 64-bit LBA is split over two dwords: 0x100000005 puts 5 in cdw10 and 1 in cdw11.
    command.cdw10 = Low(startingLba);
    command.cdw11 = High(startingLba);
    // Limited retry is bit 31, FUA bit 30, the protection action bits 29:26 and the block count
    // bits 15:0. The count is 0's based and is not adjusted here: FUA with a count of 7 gives
    // 0x40000007 and covers 8 blocks.
    command.cdw12 =
        (limitedRetry ? 1u << 31 : 0u) | (fua ? 1u << 30 : 0u) | ((protectionAction & 0xFu) << 26) | blockCount;
    command.cdw14 = referenceTag;
    command.cdw15 = (static_cast<uint32_t>(tagMask) << 16) | applicationTag;
    return command;
}

// Lines of the debug text: label, offset in the 72-byte block, width in bytes.
struct FieldLine
{
    const char* label;
    uint32_t offset;
    uint32_t bytes;
};

// The offsets must follow the layout of NvmeAdminCmd, because FormatNvmeCommand reads the fields
// from a raw copy of it. Bytes 0 to 3 are missing here since FormatNvmeOpcodeFuse prints the
// opcode and the fuse bits.
constexpr FieldLine CommandLines[] = {
    {"  NSID      : ", 4, 4},   {"  CDW2      : ", 8, 4},   {"  CDW3      : ", 12, 4},
    {"  MPTR      : ", 16, 8},  {"  PRP1      : ", 24, 8},  {"  PRP2      : ", 32, 8},
    {"  CDW10     : ", 40, 4},  {"  CDW11     : ", 44, 4},  {"  CDW12     : ", 48, 4},
    {"  CDW13     : ", 52, 4},  {"  CDW14     : ", 56, 4},  {"  CDW15     : ", 60, 4},
};

std::string Line(const char* label, uint64_t value, int hexDigits)
{
    return std::string(label) + ToDecimalString(value) + "(0x" + ToHexString(value, hexDigits) + ") \n";
}

} // namespace

// Shared by all sets in the process: raised before a worker is created and lowered as the worker's
// last step, after the callbacks.
std::atomic<int> CommandSet_NVME::aerRunning_{0};

CommandSet_NVME::CommandSet_NVME(AttributeCollection* attributes, CommandPath* path) : CommandSet(attributes, path)
{
    SetType(CSType::NVME);
}

CommandSet_NVME::~CommandSet_NVME()
{
    // The worker fills the caller's record and calls back; it must end before the set does.
    aerWorker_.reset();
}

// Returns a new set that the caller owns. A device whose parent is of type "nvme" is reached over
// the parent's path but keeps its own attributes. A running event request is not carried over, as
// the copy starts without a worker.
CommandSet* CommandSet_NVME::Clone(const CommandSetBinding& device) const
{
    CommandPath* path = device.path;
    if (device.hasParent && device.parentType == "nvme")
        path = device.parentPath;
    return new CommandSet_NVME(device.attributes, path);
}

// ---- Debug text ----

std::string CommandSet_NVME::FormatNvmeOpcodeFuse(const NvmeAdminCmd& command)
{
    // FUSE is the low two bits of the flags byte; the mask drops the other six from the text.
    return Line("  OPCODE    : ", command.opcode, 2) + Line("  FUSE      : ", command.flags & 0x03u, 1);
}

std::string CommandSet_NVME::FormatNvmeCommand(const NvmeAdminCmd& command)
{
    uint8_t bytes[CommandLength];
    // Reading from a byte copy lets one loop print 4-byte and 8-byte fields alike, by offset and
    // width.
    std::memcpy(bytes, &command, CommandLength);
    std::string text = "NVMe Admin Command: \n" + FormatNvmeOpcodeFuse(command);
    // Two hex digits per byte: a 4-byte dword asks for 8 digits, an 8-byte pointer for 16.
    for (const FieldLine& line : CommandLines)
        text += Line(line.label, ReadUIntLE(bytes, line.offset, line.bytes), static_cast<int>(line.bytes * 2));
    return text;
}

// ---- Sending ----

bool CommandSet_NVME::CutBuffer(const char* builder, DataBuffer buffer, uint64_t transferBytes,
                                DataBuffer& data) const
{
    // Keeps a command from moving more bytes than the caller provided. A buffer that reports
    // itself invalid is refused even for a transfer of 0 bytes. On refusal the output buffer is
    // left as it was and the caller returns BufferTooSmall.
    if (!buffer.IsValid() || transferBytes > buffer.Length())
    {
        Logger::Log(SourceName, __LINE__, builder, LogError,
                    "The command moves " + std::to_string(transferBytes) + " bytes but its buffer holds " +
                        std::to_string(buffer.IsValid() ? buffer.Length() : 0) + "; not sent.");
        return false;
    }
    // Only the counted bytes go on, so a larger buffer does not enlarge the transfer: a 4096-byte
    // buffer for a 512-byte log page is passed on as 512 bytes.
    data = buffer.First(static_cast<uint32_t>(transferBytes));
    return true;
}

// Common exit of the admin builders. The flags give the data direction: 2 to the controller, 4 to
// the host, 0 for none. The buffer is checked before the path, so a short buffer is reported as
// BufferTooSmall even when there is no path.
int32_t CommandSet_NVME::SendAdmin(const char* builder, NvmeAdminCmd& command, NvmeCompletion* completion,
                                   uint8_t flags, DataBuffer buffer, uint64_t transferBytes)
{
    NvmeCompletion local;
    // The completion is optional for callers but not for the path, so a null pointer is replaced
    // by a local record whose content is dropped on return.
    NvmeCompletion& result = completion ? *completion : local;
    // A null builder name leaves the command text out of the debug log; nvmeSetFeatures relies on
    // this. The buffer error below is still logged, under a fixed name.
    if (builder)
        Logger::Log(SourceName, __LINE__, builder, LogDebug, FormatNvmeCommand(command));
    DataBuffer data;
    if (!CutBuffer(builder ? builder : "nvmeSetFeatures", buffer, transferBytes, data))
        return Status::BufferTooSmall;
    if (!path_)
        return Status::CommunicationFailed;
    return path_->SendOpcode(&command, CommandLength, &result, sizeof(NvmeCompletion), flags, data);
}

// Counterpart of SendAdmin for the NVM opcodes. It takes no direction flags, and the builder name
// must not be null because it goes to the logger without a check.
int32_t CommandSet_NVME::SendIo(const char* builder, NvmeAdminCmd& command, NvmeCompletion* completion,
                                DataBuffer buffer, uint64_t transferBytes)
{
    NvmeCompletion local;
    NvmeCompletion& result = completion ? *completion : local;
    Logger::Log(SourceName, __LINE__, builder, LogDebug, FormatNvmeCommand(command));
    DataBuffer data;
    if (!CutBuffer(builder, buffer, transferBytes, data))
        return Status::BufferTooSmall;
    if (!path_)
        return Status::CommunicationFailed;
    return path_->SendNvmeIo(command, result, data);
}

// End point of the four queue builders: it logs the command they built and sends nothing. The
// completion is not written, so callers must go by the returned NotSupported alone.
int32_t CommandSet_NVME::RefuseKernelQueue(const char* builder, NvmeAdminCmd& command, NvmeCompletion*)
{
    Logger::Log(SourceName, __LINE__, builder, LogDebug, FormatNvmeCommand(command));
    Logger::Log(SourceName, __LINE__, builder, LogError,
                "The I/O queues belong to the NVMe driver; the command is not sent.");
    return Status::NotSupported;
}

// ---- Admin commands ----

int32_t CommandSet_NVME::nvmeIdentify(uint8_t cns, uint32_t nsid, uint16_t controllerId, NvmeCompletion* completion,
                                      DataBuffer data)
{
    NvmeAdminCmd command = Command(Admin::Identify, nsid);
    // CNS takes bits 7:0 and the controller ID bits 31:16. The transfer is 4096 bytes for every
    // CNS value, so a smaller buffer is refused.
    command.cdw10 = cns | (static_cast<uint32_t>(controllerId) << 16);
    return SendAdmin("nvmeIdentify", command, completion, 4, data, IdentifyBytes);
}

int32_t CommandSet_NVME::nvmeGetLogPage(uint8_t logId, uint32_t dwordCount, uint32_t nsid,
                                        NvmeCompletion* completion, DataBuffer data)
{
    // Must come before the subtraction below: 0 - 1 would wrap to 0xFFFFFFFF and request the
    // largest possible read.
    if (dwordCount == 0)
    {
        Logger::Log(SourceName, __LINE__, "nvmeGetLogPage", LogError, "A log page read of 0 dwords is not sent.");
        return Status::InvalidArguments;
    }
    NvmeAdminCmd command = Command(Admin::GetLogPage, nsid);
    // NUMD is 0's based: 128 dwords (512 bytes) are written as 127.
    const uint32_t numd = dwordCount - 1;
    if (dwordCount <= ShortLogPageDwords)
    {
        // 4096 dwords give 0xFFF, the largest value that fits the 12 bits at 27:16, so cdw11 is
        // not needed.
        command.cdw10 = logId | ((numd & 0xFFFu) << 16);
    }
    else
    {
        // 65537 dwords give numd 0x10000: the low half puts 0 in cdw10 31:16 and the upper half
        // puts 1 in cdw11. From 4097 dwords on this form is used, even while the upper half is
        // still 0.
        command.cdw10 = logId | ((numd & 0xFFFFu) << 16);
        command.cdw11 = numd >> 16;
    }
    NvmeCompletion local;
    // The status check below needs the completion even if the caller passed null, so the local
    // record is set up here rather than left to SendAdmin.
    NvmeCompletion& result = completion ? *completion : local;
    const int32_t status =
        SendAdmin("nvmeGetLogPage", command, &result, 4, data, static_cast<uint64_t>(dwordCount) * 4);
    if (status == Status::Success)
        return Status::Success;
    // A controller that does not know the log page gets its own status, so callers can tell an
    // unsupported page from a failed read. The completion is consulted only after NvmeFailed;
    // other errors pass through unchanged.
    if (status == Status::NvmeFailed && result.StatusCodeType() == CommandSpecificStatus &&
        result.StatusCode() == InvalidLogPageCode)
        return Status::InvalidLogPage;
    return status;
}

int32_t CommandSet_NVME::nvmeGetFeatures(uint8_t featureId, uint32_t nsid, uint32_t cdw11, uint32_t dwordCount,
                                         NvmeCompletion* completion, DataBuffer data)
{
    NvmeAdminCmd command = Command(Admin::GetFeatures, nsid);
    command.cdw10 = featureId;
    command.cdw11 = cdw11;
    // Many features return their value in the completion and move no data. For those dwordCount is
    // 0, which also sets the direction flag to none.
    return SendAdmin("nvmeGetFeatures", command, completion, dwordCount ? 4 : 0, data,
                     static_cast<uint64_t>(dwordCount) * 4);
}

int32_t CommandSet_NVME::nvmeSetFeatures(uint8_t featureId, uint32_t nsid, uint32_t cdw11, uint32_t cdw12,
                                         uint32_t cdw13, uint32_t cdw14, uint32_t cdw15, uint32_t dwordCount,
                                         NvmeCompletion* completion, DataBuffer data)
{
    NvmeAdminCmd command = Command(Admin::SetFeatures, nsid);
    command.cdw10 = featureId;
    command.cdw11 = cdw11;
    command.cdw12 = cdw12;
    command.cdw13 = cdw13;
    command.cdw14 = cdw14;
    command.cdw15 = cdw15;
    // The null name keeps the feature's dwords out of the debug log. As with reading features, a
    // dwordCount of 0 means no data and no direction.
    return SendAdmin(nullptr, command, completion, dwordCount ? 2 : 0, data, static_cast<uint64_t>(dwordCount) * 4);
}

int32_t CommandSet_NVME::nvmeFirmwareImageDownload(uint32_t dwordCount, uint32_t dwordOffset,
                                                   NvmeCompletion* completion, DataBuffer data)
{
    if (dwordCount == 0)
    {
        // The count travels 0's based: 0 would ask for 2^32 dwords.
        Logger::Log(SourceName, __LINE__, "nvmeFirmwareImageDownload", LogError,
                    "A firmware piece of 0 dwords is not sent.");
        return Status::InvalidArguments;
    }
    NvmeAdminCmd command = Command(Admin::FirmwareImageDownload);
    // Only the count is 0's based; the offset in cdw11 is taken as it is, in dwords. A first piece
    // of 4096 bytes has count 1024 (written as 1023) and offset 0, and the next one starts at
    // offset 1024, not 4096.
    command.cdw10 = dwordCount - 1;
    command.cdw11 = dwordOffset;
    return SendAdmin("nvmeFirmwareImageDownload", command, completion, 2, data,
                     static_cast<uint64_t>(dwordCount) * 4);
}

int32_t CommandSet_NVME::nvmeFirmwareActivate(uint8_t slot, uint8_t action, NvmeCompletion* completion,
                                              DataBuffer data)
{
    NvmeAdminCmd command = Command(Admin::FirmwareCommit);
    // The slot takes bits 2:0 and the action bits 5:3: slot 2 with action 3 gives 2 | 24 = 0x1A.
    // Larger values are cut to three bits, not refused.
    command.cdw10 = (slot & 0x7u) | ((action & 0x7u) << 3);
    return SendAdmin("nvmeFirmwareActivate", command, completion, 0, data, 0);
}

int32_t CommandSet_NVME::nvmeFormatNVM(uint32_t nsid, uint8_t lbaFormat, uint8_t metadataSetting,
                                       uint8_t protectionInformation, uint8_t protectionLocation, uint8_t secureErase,
                                       NvmeCompletion* completion, DataBuffer data)
{
    if (lbaFormat > MaxLbaFormatIndex)
    {
        // No controller has such a format; cut to the field it would name another one.
        Logger::Log(SourceName, __LINE__, "nvmeFormatNVM", LogError,
                    "LBA format " + std::to_string(lbaFormat) + " does not exist; the format is not sent.");
        return Status::InvalidArguments;
    }
    NvmeAdminCmd command = Command(Admin::FormatNVM, nsid);
    // The format index is split: bits 3:0 in cdw10 3:0, bits 5:4 in cdw10 13:12.
    command.cdw10 = (lbaFormat & 0xFu) | ((metadataSetting & 1u) << 4) |
                    ((static_cast<uint32_t>(protectionInformation) << 5) & 0xE0u) |
                    ((protectionLocation & 1u) << 8) | ((secureErase & 7u) << 9) |
                    ((static_cast<uint32_t>(lbaFormat >> 4) & 3u) << 12);
    return SendAdmin("nvmeFormatNVM", command, completion, 0, data, 0);
}

int32_t CommandSet_NVME::nvmeNamespaceManagement(uint32_t nsid, uint8_t select, NvmeCompletion* completion,
                                                 DataBuffer data)
{
    NvmeAdminCmd command = Command(Admin::NamespaceManagement, nsid);
    command.cdw10 = select & 0xFu;
    // Only a create carries the namespace data structure.
    const uint32_t bytes = (select & 0xFu) == 0 ? NamespaceDataBytes : 0;
    return SendAdmin("nvmeNamespaceManagement", command, completion, 2, data, bytes);
}

int32_t CommandSet_NVME::nvmeNamespaceAttachment(uint32_t nsid, uint8_t select, NvmeCompletion* completion,
                                                 DataBuffer data)
{
    NvmeAdminCmd command = Command(Admin::NamespaceAttachment, nsid);
    command.cdw10 = select & 0xFu;
    // Attach and detach both name their controllers in a controller list, so the 4096 bytes are
    // needed whatever the select value is.
    return SendAdmin("nvmeNamespaceAttachment", command, completion, 2, data, ControllerListBytes);
}

int32_t CommandSet_NVME::nvmeSecuritySend(uint32_t transferLength, uint16_t protocolSpecific,
                                          uint8_t securityProtocol, NvmeCompletion* completion, DataBuffer data)
{
    NvmeAdminCmd command = SecurityCommand(Admin::SecuritySend, transferLength, protocolSpecific, securityProtocol);
    // The same length fills cdw11 and sizes the buffer, so the controller is never told of more
    // bytes than the caller's buffer holds.
    return SendAdmin("nvmeSecuritySend", command, completion, 2, data, transferLength);
}

int32_t CommandSet_NVME::nvmeSecurityReceive(uint32_t transferLength, uint16_t protocolSpecific,
                                             uint8_t securityProtocol, NvmeCompletion* completion, DataBuffer data)
{
    NvmeAdminCmd command = SecurityCommand(Admin::SecurityReceive, transferLength, protocolSpecific, securityProtocol);
    return SendAdmin("nvmeSecurityReceive", command, completion, 4, data, transferLength);
}

int32_t CommandSet_NVME::nvmeAbort(uint16_t commandId, uint16_t submissionQueueId, NvmeCompletion* completion,
                                   DataBuffer data)
{
    NvmeAdminCmd command = Command(Admin::Abort);
    // Command 5 of submission queue 1 gives 0x00050001. Both parameters are 16 bits wide, so
    // swapping them compiles without a warning but names another command.
    command.cdw10 = (static_cast<uint32_t>(commandId) << 16) | submissionQueueId;
    return SendAdmin("nvmeAbort", command, completion, 0, data, 0);
}

int32_t CommandSet_NVME::nvmeCreateIOSubmissionQueue(uint16_t queueSize, uint16_t queueId, uint16_t completionQueueId,
                                                     uint8_t priority, bool physicallyContiguous,
                                                     uint64_t queueAddress, NvmeCompletion* completion, DataBuffer)
{
    // The command is filled in only for the debug text, as RefuseKernelQueue does not send it.
    NvmeAdminCmd command = Command(Admin::CreateIOSubmissionQueue);
    command.cdw10 = (static_cast<uint32_t>(queueSize) << 16) | queueId;
    // The completion queue ID takes bits 31:16, the priority bits 2:1 and the contiguous flag bit
    // 0.
    command.cdw11 = (static_cast<uint32_t>(completionQueueId) << 16) | ((priority & 3u) << 1) |
                    (physicallyContiguous ? 1u : 0u);
    command.addr = queueAddress;
    return RefuseKernelQueue("nvmeCreateIOSubmissionQueue", command, completion);
}

int32_t CommandSet_NVME::nvmeCreateIOCompletionQueue(uint16_t queueSize, uint16_t queueId, uint16_t interruptVector,
                                                     bool interruptsEnabled, bool physicallyContiguous,
                                                     uint64_t queueAddress, NvmeCompletion* completion, DataBuffer)
{
    NvmeAdminCmd command = Command(Admin::CreateIOCompletionQueue);
    command.cdw10 = (static_cast<uint32_t>(queueSize) << 16) | queueId;
    // Here bit 1 enables interrupts, where the submission queue has its priority; the vector takes
    // bits 31:16.
    command.cdw11 = (static_cast<uint32_t>(interruptVector) << 16) | (interruptsEnabled ? 2u : 0u) |
                    (physicallyContiguous ? 1u : 0u);
    command.addr = queueAddress;
    return RefuseKernelQueue("nvmeCreateIOCompletionQueue", command, completion);
}

int32_t CommandSet_NVME::nvmeDeleteIOSubmissionQueue(uint16_t queueId, NvmeCompletion* completion, DataBuffer)
{
    NvmeAdminCmd command = Command(Admin::DeleteIOSubmissionQueue);
    command.cdw10 = queueId;
    return RefuseKernelQueue("nvmeDeleteIOSubmissionQueue", command, completion);
}

int32_t CommandSet_NVME::nvmeDeleteIOCompletionQueue(uint16_t queueId, NvmeCompletion* completion, DataBuffer)
{
    NvmeAdminCmd command = Command(Admin::DeleteIOCompletionQueue);
    command.cdw10 = queueId;
    return RefuseKernelQueue("nvmeDeleteIOCompletionQueue", command, completion);
}

int32_t CommandSet_NVME::nvmeVendorSpecific(uint32_t cdw0, uint32_t nsid, uint32_t cdw10, uint32_t cdw11,
                                            uint32_t cdw12, uint32_t cdw13, uint32_t cdw14, uint32_t cdw15,
                                            uint8_t direction, uint32_t dataLength, NvmeCompletion* completion,
                                            DataBuffer data)
{
    // cdw0 is taken apart into the struct's first three fields: bits 7:0 opcode, 15:8 flags, 31:16
    // rsvd1. 0x000002C1 gives opcode 0xC1 and flags 0x02.
    NvmeAdminCmd command = Command(static_cast<uint8_t>(cdw0), nsid);
    command.flags = static_cast<uint8_t>(cdw0 >> 8);
    command.rsvd1 = static_cast<uint16_t>(cdw0 >> 16);
    command.cdw10 = cdw10;
    command.cdw11 = cdw11;
    command.cdw12 = cdw12;
    command.cdw13 = cdw13;
    command.cdw14 = cdw14;
    command.cdw15 = cdw15;
    // Doubling maps direction 1 to flag 2 (to the controller) and 2 to flag 4 (to the host). The
    // 0x7F mask keeps the product within a byte, at most 254.
    return SendAdmin("nvmeVendorSpecific", command, completion, static_cast<uint8_t>((direction & 0x7Fu) * 2), data,
                     dataLength);
}

int32_t CommandSet_NVME::nvmeTestCmdWrite(uint32_t cdw12, uint8_t cdw13, uint32_t cdw11, uint32_t dwordCount,
                                          NvmeCompletion* completion, DataBuffer data)
{
    NvmeAdminCmd command = TestCommand(Admin::TestCmdWrite, cdw12, cdw13, cdw11, dwordCount);
    return SendAdmin("nvmeTestCmdWrite", command, completion, 2, data, static_cast<uint64_t>(dwordCount) * 4);
}

int32_t CommandSet_NVME::nvmeTestCmdRead(uint32_t cdw12, uint8_t cdw13, uint32_t cdw11, uint32_t dwordCount,
                                         NvmeCompletion* completion, DataBuffer data)
{
    NvmeAdminCmd command = TestCommand(Admin::TestCmdRead, cdw12, cdw13, cdw11, dwordCount);
    return SendAdmin("nvmeTestCmdRead", command, completion, 4, data, static_cast<uint64_t>(dwordCount) * 4);
}

// ---- NVM commands ----

int32_t CommandSet_NVME::nvmeFlush(uint32_t cdw2, uint32_t nsid, NvmeCompletion* completion, DataBuffer data)
{
    NvmeAdminCmd command = Command(Nvm::Flush, nsid);
    command.cdw2 = cdw2;
    return SendIo("nvmeFlush", command, completion, data, 0);
}

int32_t CommandSet_NVME::nvmeWriteUncorrectable(uint32_t cdw2, uint32_t nsid, uint64_t startingLba,
                                                uint16_t blockCount, NvmeCompletion* completion, DataBuffer data)
{
    NvmeAdminCmd command = Command(Nvm::WriteUncorrectable, nsid);
    command.cdw2 = cdw2;
    command.cdw10 = Low(startingLba);
    command.cdw11 = High(startingLba);
    // The count is 0's based and passed on as given: 0 marks one block. No data moves, so the
    // transfer length is 0.
    command.cdw12 = blockCount;
    return SendIo("nvmeWriteUncorrectable", command, completion, data, 0);
}

int32_t CommandSet_NVME::nvmeWriteZeroes(uint32_t cdw2, uint32_t nsid, uint64_t startingLba, bool limitedRetry,
                                         bool fua, uint8_t protectionAction, uint16_t blockCount,
                                         uint32_t referenceTag, uint16_t tagMask, uint16_t applicationTag,
                                         NvmeCompletion* completion, DataBuffer data)
{
    // The tag mask comes before the application tag in this method's parameters but after it in
    // the helper's. Both are uint16_t, so the compiler would not notice a swap.
    NvmeAdminCmd command = ProtectedRangeCommand(Nvm::WriteZeroes, cdw2, nsid, startingLba, limitedRetry, fua,
                                                 protectionAction, blockCount, referenceTag, applicationTag, tagMask);
    return SendIo("nvmeWriteZeroes", command, completion, data, 0);
}

int32_t CommandSet_NVME::nvmeCompare(uint32_t cdw2, uint32_t nsid, uint64_t startingLba, uint16_t blockCount,
                                     uint8_t protectionAction, bool fua, bool limitedRetry, uint32_t referenceTag,
                                     uint16_t applicationTag, uint16_t tagMask, NvmeCompletion* completion,
                                     DataBuffer data)
{
    // The helper takes limited retry before FUA, the reverse of this method's order; both are
    // bool, so the order here must be kept by hand.
    NvmeAdminCmd command = ProtectedRangeCommand(Nvm::Compare, cdw2, nsid, startingLba, limitedRetry, fua,
                                                 protectionAction, blockCount, referenceTag, applicationTag, tagMask);
    const uint32_t blockBytes = GetSectorSize();
    // With a block size of 0 the transfer length would come out as 0 and pass the buffer check,
    // and the COMPARE would go out without the data to compare.
    if (blockBytes == 0)
    {
        Logger::Log(SourceName, __LINE__, "nvmeCompare", LogError,
                    "The namespace's block size is unknown; the command is not sent.");
        return Status::BufferTooSmall;
    }
    // The count is 0's based, hence the + 1: a count of 7 with 512-byte blocks needs 8 * 512 =
    // 4096 bytes. Widening to 64 bits first keeps the product from overflowing.
    return SendIo("nvmeCompare", command, completion, data, (static_cast<uint64_t>(blockCount) + 1) * blockBytes);
}

int32_t CommandSet_NVME::nvmeDatasetManagement(uint32_t cdw2, uint32_t nsid, uint8_t rangeCount, bool integralRead,
                                               bool integralWrite, bool deallocate, NvmeCompletion* completion,
                                               DataBuffer data)
{
    NvmeAdminCmd command = Command(Nvm::DatasetManagement, nsid);
    command.cdw2 = cdw2;
    command.cdw10 = rangeCount;
    // Bit 0 hints at integral reads, bit 1 at integral writes, and bit 2 deallocates the ranges.
    command.cdw11 = (integralRead ? 1u : 0u) | (integralWrite ? 2u : 0u) | (deallocate ? 4u : 0u);
    // rangeCount is 0's based: 0 means one range and 16 bytes, 255 means 256 ranges and 4096
    // bytes.
    return SendIo("nvmeDatasetManagement", command, completion, data,
                  (static_cast<uint64_t>(rangeCount) + 1) * DatasetRangeBytes);
}

int32_t CommandSet_NVME::nvmeReservationRegister(uint32_t cdw2, uint32_t nsid, uint8_t persistThroughPowerLoss,
                                                 bool ignoreExistingKey, uint8_t action, NvmeCompletion* completion,
                                                 DataBuffer data)
{
    NvmeAdminCmd command = Command(Nvm::ReservationRegister, nsid);
    command.cdw2 = cdw2;
    // Bits 31:30 hold the persist setting, bit 3 ignores the existing key and bits 2:0 hold the
    // action. The unsigned mask makes the shift by 30 well defined.
    command.cdw10 = ((persistThroughPowerLoss & 3u) << 30) | (ignoreExistingKey ? 8u : 0u) | (action & 7u);
    // The data is two 8-byte keys, the current one followed by the new one.
    return SendIo("nvmeReservationRegister", command, completion, data, 16);
}

int32_t CommandSet_NVME::nvmeReservationReport(uint32_t cdw2, uint32_t nsid, uint32_t dwordCount,
                                               NvmeCompletion* completion, DataBuffer data)
{
    // Without this check the 0's based count below would wrap to 0xFFFFFFFF.
    if (dwordCount == 0)
    {
        Logger::Log(SourceName, __LINE__, "nvmeReservationReport", LogError,
                    "A reservation report of 0 dwords is not sent.");
        return Status::InvalidArguments;
    }
    NvmeAdminCmd command = Command(Nvm::ReservationReport, nsid);
    command.cdw2 = cdw2;
    // 0's based: the controller moves one dword more than the field says.
    command.cdw10 = dwordCount - 1;
    return SendIo("nvmeReservationReport", command, completion, data, static_cast<uint64_t>(dwordCount) * 4);
}

int32_t CommandSet_NVME::nvmeReservationAcquire(uint32_t cdw2, uint32_t nsid, uint8_t reservationType,
                                                bool ignoreExistingKey, uint8_t action, NvmeCompletion* completion,
                                                DataBuffer data)
{
    NvmeAdminCmd command =
        ReservationCommand(Nvm::ReservationAcquire, cdw2, nsid, reservationType, ignoreExistingKey, action);
    // 16 bytes: the current key, then the key to preempt.
    return SendIo("nvmeReservationAcquire", command, completion, data, 16);
}

int32_t CommandSet_NVME::nvmeReservationRelease(uint32_t cdw2, uint32_t nsid, uint8_t reservationType,
                                                bool ignoreExistingKey, uint8_t action, NvmeCompletion* completion,
                                                DataBuffer data)
{
    NvmeAdminCmd command =
        ReservationCommand(Nvm::ReservationRelease, cdw2, nsid, reservationType, ignoreExistingKey, action);
    // A release carries only the current key, 8 bytes, where register and acquire carry two keys.
    return SendIo("nvmeReservationRelease", command, completion, data, 8);
}

// ---- Asynchronous events ----

namespace
{
// Called from exception handlers on the worker thread. Building the text or logging it can throw
// too, and an exception leaving a noexcept function ends the process, so a failure to log is
// swallowed.
void LogAerThrow(const char* what, const char* reason) noexcept
{
    try
    {
        Logger::Log(SourceName, __LINE__, "aerThreadFunc", LogError,
                    std::string(what) + " threw (" + reason + "); the event request ends as failed.");
    }
    catch (...)
    {
    }
}

// Runs one callback of the event request; false when it threw, which fails the request.
bool CallAerCallback(QueuedCallback callback, QueuedCompletionRecord* context) noexcept
{
    try
    {
        callback(context);
        return true;
    }
    catch (const std::exception& error)
    {
        LogAerThrow("A completion callback", error.what());
    }
    catch (...)
    {
        LogAerThrow("A completion callback", "unknown error");
    }
    return false;
}
} // namespace

// Sends one event request and reports its outcome through the record. The controller completes
// such a request only when it has an event to report, so the call can block for long. Without a
// path the status stays CommunicationFailed; without a record the outcome is dropped.
void CommandSet_NVME::RunAsynchronousEventRequest(std::unique_ptr<CommandPath> path, QueuedCompletionRecord* context)
{
    // This runs on the event worker's own thread: nothing may leave it as an exception, or the
    // process ends; a throw fails the request and the callbacks still hear of it.
    NvmeCompletion completion;
    // The starting value stands when there is no path or when something throws before the send
    // returns.
    int32_t status = Status::CommunicationFailed;
    try
    {
        NvmeAdminCmd command = Command(Admin::AsynchronousEventRequest);
        Logger::Log(SourceName, __LINE__, "aerThreadFunc", LogDebug, FormatNvmeCommand(command));
        Logger::Log(SourceName, __LINE__, "aerThreadFunc", LogDebug, "Issuing AER from thread..");
        if (path)
            status = path->SendOpcode(&command, CommandLength, &completion, sizeof(NvmeCompletion), 0, DataBuffer());
        Logger::Log(SourceName, __LINE__, "aerThreadFunc", LogDebug, "Executing callback from AER thread..");
    }
    catch (const std::exception& error)
    {
        LogAerThrow("The event request", error.what());
        // Needed even though status started as failed: the throw may come from the log line after
        // a successful send, when status already holds that result.
        status = Status::CommunicationFailed;
    }
    catch (...)
    {
        LogAerThrow("The event request", "unknown error");
        status = Status::CommunicationFailed;
    }
    if (context)
    {
        // Status and response are stored before the callbacks run, since the record is all they
        // receive. Response must have room for a whole NvmeCompletion.
        context->Status = status;
        std::memcpy(context->Response, &completion, sizeof(NvmeCompletion));
        // A throw from Callback1 turns a success into a failure, but an earlier error status is
        // kept because it tells more. Callback2 runs afterwards and sees the final status.
        if (context->Callback1 && !CallAerCallback(context->Callback1, context) && context->Status == 0)
            context->Status = Status::CommunicationFailed;
        // The record is read again here, so Callback1 must not free it. If Callback2 is set, its
        // call is the last use of the record; a throw from it is logged but does not change the
        // status.
        if (context->Callback2)
            CallAerCallback(context->Callback2, context);
    }
    path.reset();
}

// Opens a path of its own and runs the request on the calling thread, without touching aerWorker_
// or aerRunning_; it returns only after the callbacks have run.
void CommandSet_NVME::aerThreadFunc(const std::string& devicePath, const std::string& pathType,
                                    int32_t timeoutSeconds, QueuedCompletionRecord* context)
{
    auto path = std::make_unique<CommandPath_NVME>(devicePath);
    path->SetType(pathType);
    path->SetTimeout(timeoutSeconds);
    RunAsynchronousEventRequest(std::move(path), context);
}

bool CommandSet_NVME::StartAsynchronousEventRequest(QueuedCompletionRecord* context)
{
    if (!path_)
        return false;
    // The settings are copied as values so that the worker builds its path without touching path_,
    // which stays in use by this set for other commands.
    const std::string devicePath = path_->GetDevicePath();
    const std::string type = path_->GetType();
    const int32_t timeout = path_->GetTimeout();
    return StartAsynchronousEventRequest(
        [devicePath, type, timeout]() -> std::unique_ptr<CommandPath> {
            auto path = std::make_unique<CommandPath_NVME>(devicePath);
            path->SetType(type);
            path->SetTimeout(timeout);
            return path;
        },
        context);
}

// Starts the request on a worker and returns at once. False means that one is still running: the
// record is then untouched and no callback follows. After true, the record must stay alive until
// the worker is done with it. makePath is called on the worker thread, so what it captures must be
// usable there.
bool CommandSet_NVME::StartAsynchronousEventRequest(std::function<std::unique_ptr<CommandPath>()> makePath,
                                                    QueuedCompletionRecord* context)
{
    if (aerWorker_ && !aerWorker_->IsFinished())
        return false;
    aerWorker_.reset();
    // Raised before the worker exists, so IsAerRunning is already true when this method returns
    // and the worker's decrement cannot come first.
    aerRunning_.fetch_add(1);
    aerWorker_ = std::make_unique<NvmeAerWorker>([makePath = std::move(makePath), context]() {
        std::unique_ptr<CommandPath> path;
        try
        {
            if (makePath)
                path = makePath();
        }
        catch (const std::exception& error)
        {
            // No path: the request fails as one without a path would.
            LogAerThrow("Opening the event path", error.what());
        }
        catch (...)
        {
            LogAerThrow("Opening the event path", "unknown error");
        }
        // Called even when path is null, because the record must still receive its failed status
        // and the callbacks must still run.
        RunAsynchronousEventRequest(std::move(path), context);
        // Comes after the callbacks, so IsAerRunning is still true while they execute.
        aerRunning_.fetch_sub(1);
    });
    return true;
}

// Blocks until the current request has ended, and returns at once if none was started. The
// finished worker stays in place until the next start or the destructor removes it.
void CommandSet_NVME::WaitForAsynchronousEvent()
{
    if (aerWorker_)
        aerWorker_->Join();
}

// Answers for the whole process, not for this set: it is true while a request started by another
// set is still running.
bool CommandSet_NVME::IsAerRunning()
{
    return aerRunning_.load() > 0;
}

} // namespace DeviceManagement
