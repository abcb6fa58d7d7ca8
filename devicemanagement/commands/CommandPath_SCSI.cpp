#include "devicemanagement/commands/CommandPath_SCSI.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/Logger.h"
#include "core/Status.h"
#include "core/StringConversions.h"
#include "devicemanagement/commands/OsInterface.h"
#include "devicemanagement/commands/ScsiSense.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "CommandPath_SCSI";

// SCSI status codes (SAM).
constexpr uint8_t kGood = 0x00;
constexpr uint8_t kCheckCondition = 0x02;
constexpr uint8_t kConditionMet = 0x04;

// Linux driver status: the low three bits name an error; 08h only says sense is present.
constexpr uint16_t kDriverErrorMask = 0x07;
// The time-out codes of the host (DID_TIME_OUT) and driver (DRIVER_TIMEOUT) status; the kernel
// keeps them out of its user headers.
constexpr uint16_t kHostTimedOut = 0x03;
constexpr uint16_t kDriverTimedOut = 0x06;

// A CDB byte that must hold `value` under `mask` (mask 0: any CDB of the operation code).
struct ReadCommand
{
    uint8_t opcode;
    uint8_t byte;
    uint8_t mask;
    uint8_t value;
};

// The SCSI commands that change nothing on the drive, so that one met by a unit attention may
// go out again. Only what is known to be a read belongs here.
constexpr ReadCommand kScsiReads[] = {
    {0x00, 0, 0, 0},          // TEST UNIT READY
    {0x03, 0, 0, 0},          // REQUEST SENSE
    {0x08, 0, 0, 0},          // READ (6)
    {0x12, 0, 0, 0},          // INQUIRY
    {0x1A, 0, 0, 0},          // MODE SENSE (6)
    {0x1C, 0, 0, 0},          // RECEIVE DIAGNOSTIC RESULTS
    {0x25, 0, 0, 0},          // READ CAPACITY (10)
    {0x28, 0, 0, 0},          // READ (10)
    {0x37, 0, 0, 0},          // READ DEFECT DATA (10)
    {0x3C, 0, 0, 0},          // READ BUFFER
    {0x4D, 1, 0x01, 0x00},    // LOG SENSE without SP: with it the drive saves its log parameters
    {0x5A, 0, 0, 0},          // MODE SENSE (10)
    {0x88, 0, 0, 0},          // READ (16)
    {0x9E, 1, 0x1F, 0x10},    // SERVICE ACTION IN (16): READ CAPACITY (16)
    {0xA0, 0, 0, 0},          // REPORT LUNS
    {0xA8, 0, 0, 0},          // READ (12)
    {0xB7, 0, 0, 0},          // READ DEFECT DATA (12)
};

// ATA commands that change nothing, by command and Features 7:0 (-1: any). A row marked
// `settingsZero` is a read only while Features 15:8 and the whole Count are 0: SANITIZE STATUS
// EXT with Count bit 0 set clears a failed sanitize, and the sanitize commands beside it erase.
struct AtaRead
{
    uint8_t command;
    int features;
    bool settingsZero = false;
};

constexpr AtaRead kAtaReads[] = {
    {0x00, 0x00}, // NOP: the ATA path's device test
    {0x20, -1},   // READ SECTORS
    {0x24, -1},   // READ SECTORS EXT
    {0x25, -1},   // READ DMA EXT
    {0x27, -1},   // READ NATIVE MAX ADDRESS EXT
    {0x2F, -1},   // READ LOG EXT
    {0x47, -1},   // READ LOG DMA EXT
    {0x78, 0x00}, // ACCESSIBLE MAX ADDRESS CONFIGURATION: GET NATIVE MAX ADDRESS EXT
    {0xA1, -1},   // IDENTIFY PACKET DEVICE
    {0xB0, 0xD0}, // SMART READ DATA
    {0xB0, 0xD1}, // SMART READ ATTRIBUTE THRESHOLDS
    {0xB0, 0xD5}, // SMART READ LOG
    {0xB0, 0xDA}, // SMART RETURN STATUS
    {0xB4, 0x00, true}, // SANITIZE STATUS EXT: the poll of a running sanitize
    {0xC8, -1},   // READ DMA
    {0xE5, -1},   // CHECK POWER MODE
    {0xEC, -1},   // IDENTIFY DEVICE
    {0xF8, -1},   // READ NATIVE MAX ADDRESS
};

constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint8_t kAtaPassThrough12 = 0xA1;

// The ATA registers a pass-through CDB carries that decide whether it is a read. The 12-byte form
// has no high bytes, so they are 0 there.
struct PassedAtaCommand
{
    uint8_t command;
    uint8_t features;
    uint8_t featuresHigh;
    uint8_t count;
    uint8_t countHigh;
};

bool AtaCommandChangesNothing(const PassedAtaCommand& ata)
{
    for (const AtaRead& read : kAtaReads)
    {
        if (read.command != ata.command || (read.features >= 0 && read.features != ata.features))
            continue;
        return !read.settingsZero || (ata.featuresHigh == 0 && ata.count == 0 && ata.countHigh == 0);
    }
    return false;
}

// The SG_IO header of one command: direction, lengths, buffers and time-out. False, with a log
// record, for data without a transfer direction. A command without data sends no buffer.
bool BuildHeader(sg_io_hdr_t& header, const uint8_t* cdb, uint8_t cdbLength, uint8_t* sense, uint8_t senseLength,
                 uint8_t protocolFlags, DataBuffer& data, uint32_t timeoutMilliseconds)
{
    header.interface_id = 'S';
    switch (ProtocolFlags::Direction(protocolFlags))
    {
    case ProtocolFlags::NonData:
        header.dxfer_direction = SG_DXFER_NONE;
        data = DataBuffer();
        break;
    case ProtocolFlags::DataOut:
        header.dxfer_direction = SG_DXFER_TO_DEV;
        break;
    case ProtocolFlags::DataIn:
        header.dxfer_direction = SG_DXFER_FROM_DEV;
        break;
    default:
        // No direction given: only a command without data can be sent.
        if (!data.Empty())
        {
            Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "data buffer without a transfer direction");
            return false;
        }
        header.dxfer_direction = SG_DXFER_NONE;
        break;
    }
    header.cmd_len = cdbLength;
    header.mx_sb_len = senseLength;
    header.dxfer_len = data.Length();
    header.dxferp = data.Length() ? data.Data() : nullptr;
    header.cmdp = const_cast<uint8_t*>(cdb);
    header.sbp = sense;
    header.timeout = timeoutMilliseconds;
    if (sense)
        std::memset(sense, 0, senseLength);
    return true;
}

} // namespace

CommandPath_SCSI::CommandPath_SCSI(const std::string& devicePath) : CommandPath(devicePath)
{
    SetType(CPType::SCSI);
    SetName("SCSI");
}

int32_t CommandPath_SCSI::SendOpcodeCore(void* command, uint8_t commandLength, void* response,
                                         uint8_t responseLength, uint8_t protocolFlags, DataBuffer data)
{
    const auto* cdb = static_cast<const uint8_t*>(command);
    auto* sense = static_cast<uint8_t*>(response);
    int32_t status = Status::Success;
    for (int attempt = 0; attempt < MaximumSends; ++attempt)
    {
        status = SendScsiCommand(cdb, commandLength, sense, responseLength, protocolFlags, data, false);
        if (!RetryAfterUnitAttention("SCSI command", cdb && commandLength ? cdb[0] : 0,
                                     ChangesNothing(cdb, commandLength), attempt))
            break;
    }
    return status;
}

bool CommandPath_SCSI::ChangesNothing(const uint8_t* cdb, uint8_t cdbLength)
{
    if (!cdb || cdbLength == 0)
        return false;
    // The 16-byte form holds Features 15:8 and 7:0 at bytes 3 and 4, Count 15:8 and 7:0 at 5 and
    // 6, the command at 14; the 12-byte one Features at 3, Count at 4 and the command at 9.
    if (cdb[0] == kAtaPassThrough16)
        return cdbLength >= 16 && AtaCommandChangesNothing({cdb[14], cdb[4], cdb[3], cdb[6], cdb[5]});
    if (cdb[0] == kAtaPassThrough12)
        return cdbLength >= 12 && AtaCommandChangesNothing({cdb[9], cdb[3], 0, cdb[4], 0});
    for (const ReadCommand& read : kScsiReads)
        if (read.opcode == cdb[0])
            return read.mask == 0 || (read.byte < cdbLength && (cdb[read.byte] & read.mask) == read.value);
    return false;
}

bool CommandPath_SCSI::RetryAfterUnitAttention(const char* kind, uint8_t opcode, bool changesNothing, int attempt)
{
    if (!outcome_.unitAttention)
        return false;
    const std::string sense = ScsiSense::Text(outcome_.senseKey, outcome_.additionalSenseCode,
                                        outcome_.additionalSenseCodeQualifier);
    if (attempt > 0)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, sense);
        return false;
    }
    const std::string met = std::string(kind) + " " + ScsiSense::HexByte(opcode) + " met a unit attention (" + sense + ")";
    if (!changesNothing)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                    met + "; not sent again: the command changes the drive");
        return false;
    }
    if (outcome_.driveStateChanged)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                    met + "; not sent again: the drive reports a reset, a medium change or new microcode");
        return false;
    }
    LogCommand();
    Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogInfo, met + "; sending it once more");
    return true;
}

int32_t CommandPath_SCSI::SendScsiCommand(const uint8_t* cdb, uint8_t cdbLength, uint8_t* sense,
                                          uint8_t senseLength, uint8_t protocolFlags, DataBuffer data,
                                          bool ataPassThrough)
{
    outcome_ = ScsiOutcome{};
    if (!IsOpen())
        return Status::CommunicationFailed;
    if (!cdb || cdbLength == 0 || (!sense && senseLength != 0) || !data.IsValid())
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "invalid command, sense or data buffer");
        return Status::BufferTooSmall;
    }

    CommandImage& lastCommand = LastCommandImage();
    std::memcpy(lastCommand.data(), cdb, std::min<size_t>(cdbLength, lastCommand.size()));

    sg_io_hdr_t header{};
    if (!BuildHeader(header, cdb, cdbLength, sense, senseLength, protocolFlags, data, GetTimeoutMilliseconds()))
    {
        SetLastError(EINVAL);
        return -EINVAL;
    }
    SetLastError(0);

    if (Os().Ioctl(Descriptor(), SG_IO, &header) < 0)
    {
        int error = errno;
        SetLastError(error);
        outcome_.timedOut = error == ETIMEDOUT;
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                    std::string("ioctl failed: ") + std::strerror(error) + " (" + std::to_string(error) + ")");
        return -error;
    }

    outcome_.status = header.status;
    outcome_.hostStatus = header.host_status;
    outcome_.driverStatus = header.driver_status;
    outcome_.senseLength = std::min(header.sb_len_wr, senseLength);
    outcome_.residual = header.resid;
    outcome_.duration = header.duration;

    CommandImage& lastResponse = LastResponseImage();
    lastResponse.fill(0);
    if (sense)
        std::memcpy(lastResponse.data(), sense, std::min<size_t>(senseLength, lastResponse.size()));

    return JudgeReply(header, sense, ataPassThrough);
}

int32_t CommandPath_SCSI::JudgeReply(const sg_io_hdr& header, const uint8_t* sense, bool ataPassThrough)
{
    // A transport failure (timeout, reset, lost device) is a failure whatever the status byte
    // says: the command did not complete.
    outcome_.timedOut =
        header.host_status == kHostTimedOut || (header.driver_status & kDriverErrorMask) == kDriverTimedOut;
    if (header.host_status != 0)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "host status " + ScsiSense::HexByte(header.host_status));
        return Status::ScsiFailed;
    }
    if (header.driver_status & kDriverErrorMask)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "driver status " + ScsiSense::HexByte(header.driver_status));
        return Status::ScsiFailed;
    }

    ScsiSense decoded(sense, outcome_.senseLength);
    const uint8_t status = header.status & 0x7E;
    if (status == kCheckCondition)
    {
        if (!decoded.IsUsable())
        {
            Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "CHECK CONDITION without usable sense data");
            return Status::ScsiFailed;
        }
    }
    else if (status != kGood && status != kConditionMet)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "SCSI status " + ScsiSense::HexByte(header.status));
        return Status::ScsiFailed;
    }
    if (!decoded.IsUsable())
        return Status::Success;

    const uint8_t key = decoded.SenseKey();
    outcome_.senseKey = key;
    outcome_.additionalSenseCode = decoded.AdditionalSenseCode();
    outcome_.additionalSenseCodeQualifier = decoded.AdditionalSenseCodeQualifier();
    outcome_.deferred = decoded.IsDeferred();
    if (decoded.ReportsNoFailure(ataPassThrough))
        return Status::Success;
    if (status == kCheckCondition && key == ScsiSense::UnitAttention && !outcome_.deferred)
    {
        // Logged by RetryAfterUnitAttention, which knows whether this is the retry.
        outcome_.unitAttention = true;
        outcome_.driveStateChanged = decoded.ReportsDriveStateChange();
        return Status::ScsiFailed;
    }
    Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                std::string(outcome_.deferred ? "deferred " : "") + decoded.Text());
    return Status::ScsiFailed;
}

bool CommandPath_SCSI::TestDevice()
{
    uint8_t cdb[6] = {0x03, 0, 0, 0, 0xFF, 0};
    uint8_t sense[32] = {};
    uint8_t data[512] = {};
    return SendOpcode(cdb, sizeof(cdb), sense, sizeof(sense), ProtocolFlags::DataIn, DataBuffer(data)) ==
           Status::Success;
}

CommandPath* CommandPath_SCSI::Clone() const
{
    auto* clone = new CommandPath_SCSI(std::string(GetDevicePath().c_str()));
    CopyIdentityTo(*clone);
    return clone;
}

} // namespace DeviceManagement
