#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"

#include <cstring>

#include "core/Logger.h"
#include "core/Status.h"
#include "devicemanagement/commands/AtaCommandCodes.h"
#include "devicemanagement/commands/ScsiSense.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "CommandPath_ATA_SCSI";

constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint8_t kAtaPassThrough12 = 0xA1;

// ATA PASS-THROUGH protocols.
constexpr uint8_t kProtocolNonData = 3;
constexpr uint8_t kProtocolPioIn = 4;
constexpr uint8_t kProtocolPioOut = 5;
constexpr uint8_t kProtocolDma = 6;

// Flag byte: CK_COND (registers always asked back), T_DIR, BYT_BLOK, T_LENGTH in Count.
constexpr uint8_t kFlagsNoData = 0x20;
constexpr uint8_t kFlagsToDevice = 0x26;
constexpr uint8_t kFlagsFromDevice = 0x2E;
// T_TYPE: the blocks are the drive's logical sectors rather than 512 bytes.
constexpr uint8_t kFlagLogicalSectors = 0x10;
constexpr uint8_t kFlagBlocks = 0x04;
constexpr uint8_t kFlagLengthField = 0x03;
// T_LENGTH values.
constexpr uint8_t kLengthInFeatures = 1;
constexpr uint8_t kLengthInCount = 2;
constexpr uint8_t kLengthInTransport = 3;

constexpr uint32_t kAtaBlock = 512;
constexpr uint8_t kStatusReturnDescriptor = 0x09;

namespace C = AtaCommandCodes;

// Where a data command keeps its block count.
enum class CountIn : uint8_t
{
    Count,          // Count 7:0 (15:8 with Lba48)
    Features,       // Features 7:0 (15:8 with Lba48): the queued commands, whose Count holds the tag
    LbaLowAndCount, // LBA 7:0 over Count 7:0, a 16-bit count in a 28-bit command
};

struct CountLayout
{
    uint8_t command;
    CountIn field;
    bool media; // counts the drive's logical sectors; otherwise 512-byte blocks
};

// Commands whose transfer is anything but Count 512-byte blocks.
constexpr CountLayout kCountLayouts[] = {
    {C::ReadSectors, CountIn::Count, true},
    {C::ReadSectorsExt, CountIn::Count, true},
    {C::ReadMultiple, CountIn::Count, true},
    {C::ReadMultipleExt, CountIn::Count, true},
    {C::ReadDma, CountIn::Count, true},
    {C::ReadDmaExt, CountIn::Count, true},
    {C::ReadStreamDmaExt, CountIn::Count, true},
    {C::ReadStreamExt, CountIn::Count, true},
    {C::VendorReadDma, CountIn::Count, true},
    {C::VendorReadDmaExt, CountIn::Count, true},
    {C::WriteSectors, CountIn::Count, true},
    {C::WriteSectorsExt, CountIn::Count, true},
    {C::WriteMultiple, CountIn::Count, true},
    {C::WriteMultipleExt, CountIn::Count, true},
    {C::WriteMultipleFuaExt, CountIn::Count, true},
    {C::WriteDma, CountIn::Count, true},
    {C::WriteDmaExt, CountIn::Count, true},
    {C::WriteDmaFuaExt, CountIn::Count, true},
    {C::WriteStreamDmaExt, CountIn::Count, true},
    {C::WriteStreamExt, CountIn::Count, true},
    {C::ReadFpdmaQueued, CountIn::Features, true},
    {C::WriteFpdmaQueued, CountIn::Features, true},
    {C::DownloadMicrocode, CountIn::LbaLowAndCount, false},
    {C::DownloadMicrocodeDma, CountIn::LbaLowAndCount, false},
    {C::TrustedReceive, CountIn::LbaLowAndCount, false},
    {C::TrustedReceiveDma, CountIn::LbaLowAndCount, false},
    {C::TrustedSend, CountIn::LbaLowAndCount, false},
    {C::TrustedSendDma, CountIn::LbaLowAndCount, false},
};

const CountLayout* FindCountLayout(uint8_t command)
{
    for (const CountLayout& layout : kCountLayouts)
        if (layout.command == command)
            return &layout;
    return nullptr;
}

} // namespace

CommandPath_ATA_SCSI::CommandPath_ATA_SCSI(const std::string& devicePath) : CommandPath_SCSI(devicePath)
{
    SetType(CPType::ATA);
    SetName("ATA over SCSI");
}

uint8_t CommandPath_ATA_SCSI::PassThroughProtocol(uint8_t protocolFlags)
{
    // The protocol follows the one direction the SCSI layer moves data in, so the two layers
    // never disagree. Commands that only return registers are plain non-data commands: CK_COND
    // already brings the registers back.
    switch (ProtocolFlags::Direction(protocolFlags))
    {
    case ProtocolFlags::DataOut:
        return (protocolFlags & ProtocolFlags::Dma) ? kProtocolDma : kProtocolPioOut;
    case ProtocolFlags::DataIn:
        return (protocolFlags & ProtocolFlags::Dma) ? kProtocolDma : kProtocolPioIn;
    default:
        return kProtocolNonData;
    }
}

uint8_t CommandPath_ATA_SCSI::PassThroughFlagByte(uint8_t protocolFlags)
{
    switch (ProtocolFlags::Direction(protocolFlags))
    {
    case ProtocolFlags::DataOut:
        return kFlagsToDevice;
    case ProtocolFlags::DataIn:
        return kFlagsFromDevice;
    default:
        return kFlagsNoData;
    }
}

CommandPath_ATA_SCSI::Transfer CommandPath_ATA_SCSI::DescribeTransfer(const AtaTaskfile& current,
                                                                      const AtaTaskfile& previous,
                                                                      uint8_t protocolFlags)
{
    Transfer transfer;
    const uint8_t direction = ProtocolFlags::Direction(protocolFlags);
    if (direction != ProtocolFlags::DataIn && direction != ProtocolFlags::DataOut)
        return transfer;
    const bool lba48 = (protocolFlags & ProtocolFlags::Lba48) != 0;
    const CountLayout* layout = FindCountLayout(current.Command);
    const CountIn field = layout ? layout->field : CountIn::Count;
    transfer.logicalSectors = layout && layout->media;
    if (field == CountIn::LbaLowAndCount)
    {
        // A 16-bit block count: 0 moves nothing, and Count alone tells the translation layer the
        // length only while the high byte is 0; beyond that the SCSI transfer length says it.
        transfer.blocks = (static_cast<uint32_t>(current.LbaLow) << 8) | current.Count;
        transfer.lengthField = transfer.blocks > 0xFF ? kLengthInTransport : kLengthInCount;
        return transfer;
    }
    const uint8_t low = field == CountIn::Features ? current.Features : current.Count;
    const uint8_t high = field == CountIn::Features ? previous.Features : previous.Count;
    uint32_t count = low;
    if (lba48)
        count |= static_cast<uint32_t>(high) << 8;
    transfer.blocks = count ? count : (lba48 ? 65536u : 256u);
    transfer.lengthField = field == CountIn::Features ? kLengthInFeatures : kLengthInCount;
    return transfer;
}

uint32_t CommandPath_ATA_SCSI::DeclaredTransferBytes(const AtaTaskfile& current, const AtaTaskfile& previous,
                                                     uint8_t protocolFlags, uint32_t logicalSectorSize)
{
    const Transfer transfer = DescribeTransfer(current, previous, protocolFlags);
    const uint64_t bytes =
        static_cast<uint64_t>(transfer.blocks) * (transfer.logicalSectors ? logicalSectorSize : kAtaBlock);
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

std::vector<uint8_t> CommandPath_ATA_SCSI::BuildAtaPassThrough(const AtaTaskfile& current,
                                                               const AtaTaskfile& previous, uint8_t protocolFlags,
                                                               uint32_t logicalSectorSize)
{
    const uint8_t protocol = PassThroughProtocol(protocolFlags);
    uint8_t flags = PassThroughFlagByte(protocolFlags);
    const Transfer transfer = DescribeTransfer(current, previous, protocolFlags);
    if (transfer.lengthField == kLengthInTransport)
        flags = static_cast<uint8_t>((flags & ~(kFlagLengthField | kFlagBlocks)) | kLengthInTransport);
    else if (transfer.lengthField != 0)
        flags = static_cast<uint8_t>((flags & ~kFlagLengthField) | transfer.lengthField);
    if (transfer.logicalSectors && logicalSectorSize != kAtaBlock)
        flags |= kFlagLogicalSectors;
    if (protocolFlags & ProtocolFlags::Lba48)
    {
        return {kAtaPassThrough16,
                static_cast<uint8_t>((protocol << 1) | 0x01),
                flags,
                previous.Features,
                current.Features,
                previous.Count,
                current.Count,
                previous.LbaLow,
                current.LbaLow,
                previous.LbaMid,
                current.LbaMid,
                previous.LbaHigh,
                current.LbaHigh,
                current.Device,
                current.Command,
                current.Control};
    }
    return {kAtaPassThrough12,
            static_cast<uint8_t>(protocol << 1),
            flags,
            current.Features,
            current.Count,
            current.LbaLow,
            current.LbaMid,
            current.LbaHigh,
            current.Device,
            current.Command,
            0,
            current.Control};
}

namespace
{
// Where a fixed-format sense keeps the returned Error, Status, Device, Count and LBA 7:0 to 23:16.
struct FixedRegisterLayout
{
    uint8_t error, status, device, count, lbaLow, lbaMid, lbaHigh;
};
constexpr FixedRegisterLayout kSatFixedLayout{3, 4, 5, 6, 9, 10, 11};
constexpr FixedRegisterLayout kLibataFixedLayout{8, 9, 10, 11, 17, 18, 19};

void TakeFixedRegisters(const ScsiSense& decoded, const FixedRegisterLayout& at, AtaTaskfile& current)
{
    current.Features = decoded.At(at.error);
    current.Command = decoded.At(at.status);
    current.Device = decoded.At(at.device);
    current.Count = decoded.At(at.count);
    current.LbaLow = decoded.At(at.lbaLow);
    current.LbaMid = decoded.At(at.lbaMid);
    current.LbaHigh = decoded.At(at.lbaHigh);
    current.Control = 0;
}
} // namespace

bool CommandPath_ATA_SCSI::ParseAtaStatusReturn(const uint8_t* sense, uint32_t senseLength, AtaTaskfile& current,
                                                AtaTaskfile& previous)
{
    ScsiSense decoded(sense, senseLength);

    if (decoded.GetFormat() == ScsiSense::Format::Descriptor)
    {
        const uint8_t* d = decoded.FindDescriptor(kStatusReturnDescriptor, 0x0C);
        if (!d)
            return false;
        const bool extend = (d[2] & 0x01) != 0;
        if (extend)
        {
            previous.Features = 0;
            previous.Count = d[4];
            previous.LbaLow = d[6];
            previous.LbaMid = d[8];
            previous.LbaHigh = d[10];
        }
        current.Features = d[3];
        current.Count = d[5];
        current.LbaLow = d[7];
        current.LbaMid = d[9];
        current.LbaHigh = d[11];
        current.Device = d[12];
        current.Command = d[13];
        current.Control = 0;
        return true;
    }

    if (decoded.GetFormat() != ScsiSense::Format::Fixed)
        return false;

    // Fixed format carries only the low register bytes; the high-order ones of a 48-bit result
    // are not there (only flags saying whether they are non-zero), so the previous taskfile stays
    // as sent. Two layouts exist. Kernels that follow SAT put Error, Status, Device and Count in
    // the INFORMATION field (bytes 3-6), the EXTEND flags in byte 8 and LBA 7:0..23:16 in bytes
    // 9-11. Older libata left bytes 3-6 zero and wrote Error, Status, Device and Count at bytes
    // 8-11, the flags at 16 and the LBA at 17-19, of which the additional length cuts off what
    // lies past byte 17.
    const bool satLayout = decoded.At(3) || decoded.At(4) || decoded.At(5) || decoded.At(6);
    if (satLayout)
    {
        TakeFixedRegisters(decoded, kSatFixedLayout, current);
        return true;
    }
    // A Status of 0 (not even DRDY) is no register image at all.
    if (!decoded.Has(11) || decoded.At(9) == 0)
        return false;
    TakeFixedRegisters(decoded, kLibataFixedLayout, current);
    return true;
}

int32_t CommandPath_ATA_SCSI::SendOpcodeCore(void* command, uint8_t commandLength, void* response,
                                             uint8_t responseLength, uint8_t protocolFlags, DataBuffer data)
{
    if (!command || !response || commandLength != sizeof(AtaTaskfile) || responseLength != sizeof(AtaTaskfile) ||
        !data.IsValid())
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "an ATA command takes two 8-byte taskfiles");
        return Status::BufferTooSmall;
    }
    AtaTaskfile current;
    AtaTaskfile previous;
    std::memcpy(&current, command, sizeof(current));
    std::memcpy(&previous, response, sizeof(previous));

    // The SCSI transfer is exactly what the ATA command moves, never more than the buffer.
    const Transfer moves = DescribeTransfer(current, previous, protocolFlags);
    if (moves.lengthField != 0 && moves.blocks == 0)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "a data command that moves no blocks");
        return Status::BufferTooSmall;
    }
    uint32_t sectorSize = kAtaBlock;
    if (moves.logicalSectors && data.Length() >= static_cast<uint64_t>(moves.blocks) * kAtaBlock)
    {
        // The command set hands a media command exactly its sectors, so the buffer tells how long
        // the drive's logical sector is (a word multiple, never below 512 bytes).
        sectorSize = data.Length() / moves.blocks;
        if (data.Length() % moves.blocks != 0 || sectorSize % 2 != 0)
        {
            Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                        "command moves " + std::to_string(moves.blocks) + " sectors, buffer of " +
                            std::to_string(data.Length()) + " bytes holds no whole number of them");
            return Status::BufferTooSmall;
        }
    }
    const uint32_t declared = DeclaredTransferBytes(current, previous, protocolFlags, sectorSize);
    if (declared > data.Length())
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                    "command moves " + std::to_string(declared) + " bytes, buffer holds " +
                        std::to_string(data.Length()));
        return Status::BufferTooSmall;
    }
    DataBuffer transfer = data.First(declared);

    const std::vector<uint8_t> cdb = BuildAtaPassThrough(current, previous, protocolFlags, sectorSize);
    const AtaTaskfile sentCurrent = current;
    const AtaTaskfile sentPrevious = previous;
    int32_t status = Status::Success;
    bool registers = false;
    for (int attempt = 0; attempt < MaximumSends; ++attempt)
    {
        // Each attempt starts from the registers as sent: the last one's are what the caller gets.
        current = sentCurrent;
        previous = sentPrevious;
        uint8_t sense[32] = {};
        status = SendScsiCommand(cdb.data(), static_cast<uint8_t>(cdb.size()), sense, sizeof(sense), protocolFlags,
                                 transfer, true);

        CommandImage& lastCommand = LastCommandImage();
        std::memcpy(lastCommand.data(), &current, sizeof(current));
        std::memcpy(lastCommand.data() + 8, &previous, sizeof(previous));

        // Sense is there only when the ioctl went through.
        registers = false;
        if (status == Status::Success || status == Status::ScsiFailed)
            registers = ParseAtaStatusReturn(sense, GetLastOutcome().senseLength, current, previous);

        CommandImage& lastResponse = LastResponseImage();
        lastResponse.fill(0);
        std::memcpy(lastResponse.data(), &current, sizeof(current));
        std::memcpy(lastResponse.data() + 8, &previous, sizeof(previous));
        if (!RetryAfterUnitAttention("ATA command", sentCurrent.Command,
                                     ChangesNothing(cdb.data(), static_cast<uint8_t>(cdb.size())), attempt))
            break;
    }
    std::memcpy(command, &current, sizeof(current));
    std::memcpy(response, &previous, sizeof(previous));

    if (status != Status::Success)
        return status;
    if (!registers)
    {
        // Without registers nothing tells whether the device took the command.
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "no ATA registers in the sense data");
        return Status::NoRegisters;
    }
    SetDeviceFault((current.Status() & AtaTaskfile::StatusDf) != 0);
    if (current.Status() & (AtaTaskfile::StatusErr | AtaTaskfile::StatusBsy))
        return Status::AtaFailed;
    return Status::Success;
}

bool CommandPath_ATA_SCSI::TestDevice()
{
    // NOP is a non-data command that every ATA device aborts, returning its registers.
    AtaTaskfile current;
    AtaTaskfile previous;
    int32_t status = SendOpcode(&current, sizeof(current), &previous, sizeof(previous), ProtocolFlags::NonData,
                                DataBuffer());
    if (status != Status::Success && status != Status::AtaFailed)
        return false;
    const uint8_t returned = current.Status();
    return returned == 0x41 || returned == 0x51 || returned == 0x71 || current.Error() == AtaTaskfile::ErrorAbrt;
}

CommandPath* CommandPath_ATA_SCSI::Clone() const
{
    auto* clone = new CommandPath_ATA_SCSI(std::string(GetDevicePath().c_str()));
    CopyIdentityTo(*clone);
    return clone;
}

} // namespace DeviceManagement
