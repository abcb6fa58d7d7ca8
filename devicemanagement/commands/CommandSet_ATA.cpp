/*
 * Builds ATA commands as register blocks and hands them to the base class for sending. A
 * table-driven builder fills a Registers value and names its row; Send or SendAddressed finds the
 * row, and SendRow turns both into two taskfiles, protocol flags and a block count. SendTaskfiles
 * then adds the block size and calls SendCommand, which checks the buffer, records and sends. READ
 * VERIFY makes its row on the spot, while ataSmartCommand and the raw commands fill the taskfiles
 * themselves. The device's attributes supply the sector size and decide whether a non-data command
 * may go out as such or is replaced by a read.
 */
#include "devicemanagement/commands/CommandSet_ATA.h"

#include <cstring>

#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/AtaCommandCodes.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/ProtocolFlags.h"

namespace DeviceManagement
{

namespace
{

namespace C = AtaCommandCodes;
using Row = CommandSet_ATA::Row;
using S = CommandSet_ATA::Sending;
using F = CommandSet_ATA::Form;
using B = CommandSet_ATA::Blocks;
using U = CommandSet_ATA::Unit;

// Block size of transfers that do not depend on the drive's sector size. On a drive with 4096-byte
// sectors, two log blocks are still 1024 bytes, while two media sectors are 8192.
constexpr uint32_t AtaBlock = 512;
constexpr const char* SourceName = "CommandSet_ATA";
// The last address of each form. The 28 bits are the three LBA registers plus the low four bits of
// Device; the 48 bits are the three LBA registers of both taskfiles.
constexpr uint64_t Lba28Last = 0x0FFFFFFF;
constexpr uint64_t Lba48Last = 0x0000FFFFFFFFFFFF;

// Whether an address fits the registers of its form. Cut to them it would name another block:
// a write, an erase or a new maximum address would land somewhere the caller never asked for.
bool AddressFits(const char* builder, bool lba48, uint64_t lba)
{
    // The limit itself is allowed: 0x0FFFFFFF fits a 28-bit command and 0x10000000 does not, as
    // its low 28 bits would name block 0. Just the start address is tested, not the end of the
    // range that the count spans.
    if (lba <= (lba48 ? Lba48Last : Lba28Last))
        return true;
    Logger::Log(SourceName, __LINE__, builder, LogError,
                "LBA " + std::to_string(lba) + " does not fit a " + (lba48 ? "48" : "28") +
                    "-bit command; not sent.");
    return false;
}

// One row per builder: command code, the sub-command it fixes, 28- or 48-bit form, how it sends
// (fixed flags or a non-data mark), the blocks it moves and in what unit, and the Device value.
// One-block data commands whose Count the command itself leaves unused carry Count 1: the
// pass-through counts the transfer in Count, so a 0 there would announce 256 blocks.
constexpr Row Rows[] = {
    // builder                           command                                 sub-command                        form       sending    flags blocks         unit          device
    {"ataReadSectors",                   C::ReadSectors,                         0,                                 F::Lba28, S::Fixed,   2, B::Count,      U::Sector,   0x40},
    {"ataReadSectorsExt",                C::ReadSectorsExt,                      0,                                 F::Lba48, S::Fixed,  34, B::Count,      U::Sector,   0x40},
    {"ataReadMultiple",                  C::ReadMultiple,                        0,                                 F::Lba28, S::Fixed,   2, B::Count,      U::Sector,   0x40},
    {"ataReadMultipleExt",               C::ReadMultipleExt,                     0,                                 F::Lba48, S::Fixed,  34, B::Count,      U::Sector,   0x40},
    {"ataReadDma",                       C::ReadDma,                             0,                                 F::Lba28, S::Fixed,  18, B::Count,      U::Sector,   0x40},
    {"ataReadDmaExt",                    C::ReadDmaExt,                          0,                                 F::Lba48, S::Fixed,  50, B::Count,      U::Sector,   0x40},
    {"ataVendorReadDma",                 C::VendorReadDma,                       C::VendorReadFeature,              F::Lba28, S::Fixed,  18, B::Count,      U::Sector,   0x40},
    {"ataVendorReadDmaExt",              C::VendorReadDmaExt,                    C::VendorReadFeature,              F::Lba48, S::Fixed,  50, B::Count,      U::Sector,   0x40},
    {"ataReadFpdmaQueued",               C::ReadFpdmaQueued,                     0,                                 F::Lba48, S::Fixed,  50, B::Given,      U::Sector,   0x40},
    {"ataWriteSectors",                  C::WriteSectors,                        0,                                 F::Lba28, S::Fixed,   4, B::Count,      U::Sector,   0x40},
    {"ataWriteSectorsExt",               C::WriteSectorsExt,                     0,                                 F::Lba48, S::Fixed,  36, B::Count,      U::Sector,   0x40},
    {"ataWriteMultiple",                 C::WriteMultiple,                       0,                                 F::Lba28, S::Fixed,   4, B::Count,      U::Sector,   0x40},
    {"ataWriteMultipleExt",              C::WriteMultipleExt,                    0,                                 F::Lba48, S::Fixed,  36, B::Count,      U::Sector,   0x40},
    {"ataWriteMultipleFuaExt",           C::WriteMultipleFuaExt,                 0,                                 F::Lba48, S::Fixed,  36, B::Count,      U::Sector,   0x40},
    {"ataWriteDma",                      C::WriteDma,                            0,                                 F::Lba28, S::Fixed,  20, B::Count,      U::Sector,   0x40},
    {"ataWriteDmaExt",                   C::WriteDmaExt,                         0,                                 F::Lba48, S::Fixed,  52, B::Count,      U::Sector,   0x40},
    {"ataWriteDmaFuaExt",                C::WriteDmaFuaExt,                      0,                                 F::Lba48, S::Fixed,  52, B::Count,      U::Sector,   0x40},
    {"ataWriteFpdmaQueued",              C::WriteFpdmaQueued,                    0,                                 F::Lba48, S::Fixed,  52, B::Given,      U::Sector,   0x40},
    {"ataReadLogExt",                    C::ReadLogExt,                          0,                                 F::Lba48, S::Fixed,  34, B::CountExact, U::Block512, 0x40},
    {"ataReadLogDmaExt",                 C::ReadLogDmaExt,                       0,                                 F::Lba48, S::Fixed,  50, B::CountExact, U::Block512, 0x40},
    {"ataWriteLogExt",                   C::WriteLogExt,                         0,                                 F::Lba48, S::Fixed,  36, B::CountExact, U::Block512, 0x40},
    {"ataWriteLogDmaExt",                C::WriteLogDmaExt,                      0,                                 F::Lba48, S::Fixed,  52, B::CountExact, U::Block512, 0x40},
    {"ataIdentifyDevice",                C::IdentifyDevice,                      0,                                 F::Lba28, S::Fixed,   2, B::One,        U::Block512, 0x40},
    {"ataReadBuffer",                    C::ReadBuffer,                          0,                                 F::Lba28, S::Fixed,   2, B::One,        U::Block512, 0x40},
    {"ataWriteBuffer",                   C::WriteBuffer,                         0,                                 F::Lba28, S::Fixed,   4, B::One,        U::Block512, 0x40},
    {"ataDownloadMicrocode",             C::DownloadMicrocode,                   0,                                 F::Lba28, S::Fixed,   4, B::Given,      U::Block512, 0x40},
    {"ataDownloadMicrocodeDma",          C::DownloadMicrocodeDma,                0,                                 F::Lba28, S::Fixed,  20, B::Given,      U::Block512, 0x40},
    {"ataDcoIdentify",                   C::DeviceConfigurationOverlay,          C::DcoIdentify,                    F::Lba28, S::Fixed,   2, B::One,        U::Block512, 0x40},
    {"ataDcoIdentifyDma",                C::DeviceConfigurationOverlay,          C::DcoIdentifyDma,                 F::Lba28, S::Fixed,  18, B::One,        U::Block512, 0x40},
    {"ataDcoSet",                        C::DeviceConfigurationOverlay,          C::DcoSet,                         F::Lba28, S::Fixed,   4, B::One,        U::Block512, 0x40},
    {"ataDcoSetDma",                     C::DeviceConfigurationOverlay,          C::DcoSetDma,                      F::Lba28, S::Fixed,  20, B::One,        U::Block512, 0x40},
    {"ataSecuritySetPassword",           C::SecuritySetPassword,                 0,                                 F::Lba28, S::Fixed,   4, B::One,        U::Block512, 0x40},
    {"ataSecurityUnlock",                C::SecurityUnlock,                      0,                                 F::Lba28, S::Fixed,   4, B::One,        U::Block512, 0x40},
    {"ataSecurityEraseUnit",             C::SecurityEraseUnit,                   0,                                 F::Lba28, S::Fixed,   4, B::One,        U::Block512, 0x40},
    {"ataSecurityDisablePassword",       C::SecurityDisablePassword,             0,                                 F::Lba28, S::Fixed,   4, B::One,        U::Block512, 0x40},
    {"ataTrustedReceive",                C::TrustedReceive,                      0,                                 F::Lba28, S::Fixed,   2, B::Given,      U::Block512, 0x40},
    {"ataTrustedReceiveDma",             C::TrustedReceiveDma,                   0,                                 F::Lba28, S::Fixed,  18, B::Given,      U::Block512, 0x40},
    {"ataTrustedSend",                   C::TrustedSend,                         0,                                 F::Lba28, S::Fixed,   4, B::Given,      U::Block512, 0x40},
    {"ataTrustedSendDma",                C::TrustedSendDma,                      0,                                 F::Lba28, S::Fixed,  20, B::Given,      U::Block512, 0x40},
    {"ataDataSetManagement",             C::DataSetManagement,                   C::DataSetManagementTrim,          F::Lba48, S::Fixed,  52, B::CountExact, U::Block512, 0x40},
    {"ataDataSetManagement28",           C::VendorDataSetManagement28,           C::DataSetManagementTrim,          F::Lba28, S::Fixed,  20, B::CountExact, U::Block512, 0x40},
    // Non-data commands.
    {"ataInitializeDeviceParameters",    C::InitializeDeviceParameters,          0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataDeviceReset",                   C::DeviceReset,                         0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataNop",                           C::Nop,                                 0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataCheckPowerMode",                C::CheckPowerMode,                      0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataStandbyImmediate",              C::StandbyImmediate,                    0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataStandby",                       C::Standby,                             0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataIdleImmediate",                 C::IdleImmediate,                       0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataIdle",                          C::Idle,                                0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataSleep",                         C::Sleep,                               0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataFlushCache",                    C::FlushCache,                          0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataFlushCacheExt",                 C::FlushCacheExt,                       0,                                 F::Lba48, S::N48,     0, B::None,       U::Block512, 0x40},
    {"ataSetFeatures",                   C::SetFeatures,                         0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataSetMultipleMode",               C::SetMultipleMode,                     0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataSeek",                          C::Seek,                                0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataRecalibrate",                   C::Recalibrate,                         0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataExecuteDeviceDiagnostic",       C::ExecuteDeviceDiagnostic,             0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataWriteUncorrectableExt",         C::WriteUncorrectableExt,               0,                                 F::Lba48, S::N48,     0, B::None,       U::Block512, 0x40},
    {"ataReadNativeMaxAddress",          C::ReadNativeMaxAddress,                0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataReadNativeMaxAddressExt",       C::ReadNativeMaxAddressExt,             0,                                 F::Lba48, S::N48,     0, B::None,       U::Block512, 0x40},
    {"ataSetMaxAddress",                 C::SetMaxAddress,                       0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataSetMaxAddressExt",              C::SetMaxAddressExt,                    0,                                 F::Lba48, S::N48,     0, B::None,       U::Block512, 0x40},
    {"ataGetNativeMaxAddress",           C::AccessibleMaxAddressConfiguration,   C::GetNativeMaxAddressExt,         F::Lba48, S::N48,     0, B::None,       U::Block512, 0x40},
    {"ataSetAccessibleMaxAddress",       C::AccessibleMaxAddressConfiguration,   C::SetAccessibleMaxAddressExt,     F::Lba48, S::N48,     0, B::None,       U::Block512, 0x40},
    {"ataFreezeAccessibleMaxAddress",    C::AccessibleMaxAddressConfiguration,   C::FreezeAccessibleMaxAddressExt,  F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataSetDateTimeExt",                C::SetDateTimeExt,                      0,                                 F::Lba48, S::N48,     0, B::None,       U::Block512, 0x40},
    {"ataConfigureStream",               C::ConfigureStream,                     0,                                 F::Lba48, S::N48,     0, B::None,       U::Block512, 0x00},
    {"ataCfaRequestExtendedErrorCode",   C::CfaRequestExtendedErrorCode,         0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x00},
    {"ataCfaEraseSectors",               C::CfaEraseSectors,                     0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataRequestSenseDataExt",           C::RequestSenseDataExt,                 0,                                 F::Lba48, S::N48R,    0, B::None,       U::Block512, 0x40},
    {"ataSecurityFreezeLock",            C::SecurityFreezeLock,                  0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataSecurityErasePrepare",          C::SecurityErasePrepare,                0,                                 F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataDcoRestore",                    C::DeviceConfigurationOverlay,          C::DcoRestore,                     F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataDcoFreezeLock",                 C::DeviceConfigurationOverlay,          C::DcoFreezeLock,                  F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
    {"ataSanitize",                      C::SanitizeDevice,                      C::SanitizeStatusExt,              F::Lba48, S::N48R,    0, B::None,       U::Block512, 0x40},
    {"ataSanitizeCryptoScramble",        C::SanitizeDevice,                      C::CryptoScrambleExt,              F::Lba48, S::N48R,    0, B::None,       U::Block512, 0x40},
    {"ataSanitizeBlockErase",            C::SanitizeDevice,                      C::BlockEraseExt,                  F::Lba48, S::N48R,    0, B::None,       U::Block512, 0x40},
    {"ataSanitizeOverwrite",             C::SanitizeDevice,                      C::OverwriteExt,                   F::Lba48, S::N48R,    0, B::None,       U::Block512, 0x40},
    {"ataSanitizeFreezeLock",            C::SanitizeDevice,                      C::SanitizeFreezeLockExt,          F::Lba48, S::N48R,    0, B::None,       U::Block512, 0x40},
    {"ataSanitizeAntifreezeLock",        C::SanitizeDevice,                      C::SanitizeAntifreezeLockExt,      F::Lba48, S::N48R,    0, B::None,       U::Block512, 0x40},
    {"ataSmartAttributeAutosave",        C::Smart,                               C::SmartAttributeAutosave,         F::Lba28, S::N28,     0, B::None,       U::Block512, 0x40},
};

// The LBA that puts the SMART signature into LBA 15:8 and 23:16.
constexpr uint64_t SmartLba(uint8_t lbaLow)
{
    // Fill later takes this value apart again: bits 7:0 go to LbaLow, 15:8 to LbaMid and 23:16 to
    // LbaHigh. The casts come before the shifts so that the parts are joined in 64 bits.
    return static_cast<uint64_t>(lbaLow) | (static_cast<uint64_t>(C::SmartLbaMid) << 8) |
           (static_cast<uint64_t>(C::SmartLbaHigh) << 16);
}

// Commands whose data-out payload is a credential or a security protocol payload.
constexpr uint8_t SecretCommands[] = {C::SecuritySetPassword, C::SecurityUnlock, C::SecurityEraseUnit,
                                      C::SecurityDisablePassword, C::TrustedSend, C::TrustedSendDma};

} // namespace

CommandSet_ATA::CommandSet_ATA(AttributeCollection* attributes, CommandPath* path) : CommandSet(attributes, path)
{
    // The base class writes this type into each recorded command, and the device keys its command
    // sets by it.
    SetType(CSType::ATA);
}

CommandSet_ATA::~CommandSet_ATA() = default;

// Takes just the attributes and the path from the binding; the parent adapter's fields play no
// part for ATA. The recording switch and list are not carried over, so the clone starts with
// recording off.
CommandSet* CommandSet_ATA::Clone(const CommandSetBinding& device) const
{
    return new CommandSet_ATA(device.attributes, device.path);
}

// Looks a builder up by its exact name and returns a pointer into the static table, so the result
// stays valid and must not be freed. Null means no such row, as for the READ VERIFY pair and the
// raw commands. The macros below use the method's own name as the key, so a method and its row
// have to be renamed together.
const CommandSet_ATA::Row* CommandSet_ATA::FindRow(const char* builder)
{
    for (const Row& row : Rows)
        if (std::strcmp(row.builder, builder) == 0)
            return &row;
    return nullptr;
}

// Answers whether a command without a data phase may be sent as one. The answer is no in a single
// case: there is an attribute store, its NonDataSupported flag reads false and the manufacturer
// text is the one compared below. SendRow, SendReadVerify, ataRawNonData and the SMART builders
// then turn to a read, so the caller's buffer needs room even for a command that has no data of
// its own.
bool CommandSet_ATA::IsNonDataAllowed() const
{
    if (!attributes_)
        return true;
    if (attributes_->GetBool(DevAttr::NonDataSupported))
        return true;
    return attributes_->GetString(DevAttr::DriverManufacturer) != "LSI API";
}

// Decides by the command code alone, so a credential command sent through ataRawCommand is blanked
// in a recording just like one from its own builder. The length test comes first because the
// Command register may be read only from a complete taskfile.
bool CommandSet_ATA::CarriesSecret(const void* command, uint8_t length) const
{
    if (!command || length < sizeof(AtaTaskfile))
        return false;
    const uint8_t code = static_cast<const AtaTaskfile*>(command)->Command;
    for (uint8_t secret : SecretCommands)
        if (code == secret)
            return true;
    return false;
}

// An unknown sector size comes back as 0. SendCommand refuses a command with blocks but no block
// size, so a media command is never sent with a guessed length.
uint32_t CommandSet_ATA::UnitBytes(Unit unit) const
{
    return unit == Unit::Sector ? GetSectorSize() : AtaBlock;
}

// Spreads the registers over the two taskfiles. In the 48-bit form each value is cut into a low
// part for current and a high part for previous: LBA 0x123456789ABC gives BC, 9A, 78 in current
// and 56, 34, 12 in previous, and count 0x0102 gives 02 and 01. The 28-bit form uses current alone
// and puts LBA 27:24 into Device.
void CommandSet_ATA::Fill(const Row& row, const Registers& registers, AtaTaskfile& current,
                          AtaTaskfile& previous) const
{
    // Both are reset first, so that the early return for the 28-bit form leaves previous at its
    // defaults instead of with registers from an earlier use.
    current = AtaTaskfile{};
    previous = AtaTaskfile{};
    current.Features = static_cast<uint8_t>(registers.features);
    current.Count = static_cast<uint8_t>(registers.count);
    current.LbaLow = static_cast<uint8_t>(registers.lba);
    current.LbaMid = static_cast<uint8_t>(registers.lba >> 8);
    current.LbaHigh = static_cast<uint8_t>(registers.lba >> 16);
    current.Command = row.command;
    if (row.form == Form::Lba28)
    {
        // A device value of 0 or more replaces the whole byte, LBA bits included; a negative one
        // means it was not given. For LBA 0x0ABCDEF0 and a row value of 0x40, Device becomes 0x4A
        // and the LBA registers hold F0, DE and BC.
        current.Device = registers.device >= 0
                             ? static_cast<uint8_t>(registers.device)
                             : static_cast<uint8_t>(row.device | ((registers.lba >> 24) & 0x0F));
        return;
    }
    // No address bits are merged in here: the 48-bit form has room for the whole address in the
    // two sets of LBA registers.
    current.Device = registers.device >= 0 ? static_cast<uint8_t>(registers.device) : row.device;
    previous.Features = static_cast<uint8_t>(registers.features >> 8);
    previous.Count = static_cast<uint8_t>(registers.count >> 8);
    previous.LbaLow = static_cast<uint8_t>(registers.lba >> 24);
    previous.LbaMid = static_cast<uint8_t>(registers.lba >> 32);
    previous.LbaHigh = static_cast<uint8_t>(registers.lba >> 40);
}

// Passes both taskfiles in either form; the flags tell the path whether the command is a 48-bit
// one. With no blocks the unit does not matter, so the sector size is not looked up and a non-data
// command works on a drive whose sector size is unknown.
int32_t CommandSet_ATA::SendTaskfiles(AtaTaskfile& current, AtaTaskfile& previous, uint8_t flags, DataBuffer data,
                                      uint32_t blocks, Unit unit, void* context)
{
    return SendCommand(&current, sizeof(AtaTaskfile), &previous, sizeof(AtaTaskfile), flags, data, blocks,
                       blocks ? UnitBytes(unit) : AtaBlock, context);
}

// Turns a row and its registers into a send. Rows marked as non-data get their flags from
// IsNonDataAllowed and leave early; the others keep the flags of the row and have their block
// count worked out from Count or from the blocks the builder gave. The address is not checked
// here, so a builder that takes one from its caller comes through SendAddressed or checks it
// itself, as SendReadVerify does.
int32_t CommandSet_ATA::SendRow(const Row& row, Registers registers, DataBuffer data, void* context)
{
    AtaTaskfile current;
    AtaTaskfile previous;
    Fill(row, registers, current, previous);

    // In the table a 48-bit row carries 32 more than its 28-bit twin and a DMA row 16 more than
    // its PIO twin: the sector reads have 2, 34, 18 and 50, the sector writes 4, 36, 20 and 52.
    uint8_t flags = row.flags;
    uint32_t blocks = 0;
    if (row.sending != Sending::Fixed)
    {
        if (IsNonDataAllowed())
        {
            // N28 gives plain non-data, N48 adds the 48-bit flag, and the remaining mark, N48R,
            // also asks for the result registers.
            flags = row.sending == Sending::N28   ? ProtocolFlags::NonData
                    : row.sending == Sending::N48 ? ProtocolFlags::NonData | ProtocolFlags::Lba48
                                                  : ProtocolFlags::NonData | ProtocolFlags::Lba48 |
                                                        ProtocolFlags::RegisterResult;
        }
        else
        {
            // Read one block instead; the registers stay as they are.
            flags = row.sending == Sending::N28 ? ProtocolFlags::DataIn | ProtocolFlags::Dma
                                                : ProtocolFlags::DataIn | ProtocolFlags::Dma | ProtocolFlags::Lba48;
            // The buffer must now hold 512 bytes, or SendCommand refuses the command. A caller
            // that wants a non-data builder to work on these drives too has to pass such a buffer
            // each time.
            blocks = 1;
        }
        return SendTaskfiles(current, previous, flags, data, blocks, Unit::Block512, context);
    }

    // A zero in Count stands for the largest transfer of the form, one more than the register can
    // express: 256 blocks with 8 bits, 65,536 with 16.
    const uint32_t fullCount = row.form == Form::Lba28 ? 256u : 65536u;
    // The 28-bit form has one Count register, and Fill stores just the low byte there. The same
    // cut is made here so that the byte count matches what the drive is told: 0x0108 counts as 8
    // in both places.
    const uint32_t count = row.form == Form::Lba28 ? (registers.count & 0xFFu) : registers.count;
    switch (row.blocks)
    {
    // Reached with fixed flags when SendReadVerify sends its command without data.
    case Blocks::None:
        blocks = 0;
        break;
    case Blocks::One:
        blocks = 1;
        break;
    // For media commands a zero is the full count. On a drive with 512-byte sectors, a 28-bit read
    // with count 0 moves 256 sectors and needs a buffer of 131,072 bytes.
    case Blocks::Count:
        blocks = count ? count : fullCount;
        break;
    // For logs and data set management a zero stays zero, so the buffer is not measured against a
    // full-size transfer that the caller did not ask for.
    case Blocks::CountExact:
        blocks = count;
        break;
    // The Count register does not hold the whole transfer length in these commands: it carries the
    // tag in the queued ones and just the low byte of the length in the microcode and trusted
    // ones. The builder therefore has to set blocks itself.
    case Blocks::Given:
        blocks = registers.blocks;
        break;
    }
    return SendTaskfiles(current, previous, flags, data, blocks, row.unit, context);
}

// The way in for builders whose LBA registers hold no unchecked caller address: they stay empty,
// carry a signature or a time stamp, or were masked beforehand. An unknown name ends with
// InvalidArguments and nothing is sent.
int32_t CommandSet_ATA::Send(const char* builder, Registers registers, DataBuffer data, void* context)
{
    const Row* row = FindRow(builder);
    if (!row)
        return Status::InvalidArguments;
    return SendRow(*row, registers, data, context);
}

// The way in for builders that take an address from their caller. An address too large for the
// row's form is logged and refused with InvalidArguments, before any register is filled and before
// the command is recorded.
int32_t CommandSet_ATA::SendAddressed(const char* builder, Registers registers, DataBuffer data, void* context)
{
    const Row* row = FindRow(builder);
    if (!row || !AddressFits(builder, row->form == Form::Lba48, registers.lba))
        return Status::InvalidArguments;
    return SendRow(*row, registers, data, context);
}

// Takes Features from the row, which the vendor read commands need because their sub-command is
// fixed there. A missing row gives 0 here just to avoid reading through null; SendAddressed looks
// the name up again and returns InvalidArguments.
int32_t CommandSet_ATA::SendMedia(const char* builder, uint64_t lba, uint16_t count, DataBuffer data, void* context)
{
    const Row* row = FindRow(builder);
    return SendAddressed(builder, {.features = row ? row->features : uint16_t{0}, .count = count, .lba = lba}, data,
                         context);
}

// ---- Data transfer ----

#define QUILLON_ATA_RW28(name)                                                                                         \
    int32_t CommandSet_ATA::name(DataBuffer data, uint32_t lba, uint8_t count, void* context)                          \
    {                                                                                                                  \
        return SendMedia(#name, lba, count, data, context);                                                            \
    }
// Same body with wider arguments, so Fill has high bytes to put into previous. A count of 0 means
// 65,536 sectors for the media rows but no blocks for the two log writes, whose rows take the
// count exactly.
#define QUILLON_ATA_RW48(name)                                                                                         \
    int32_t CommandSet_ATA::name(DataBuffer data, uint64_t lba, uint16_t count, void* context)                         \
    {                                                                                                                  \
        return SendMedia(#name, lba, count, data, context);                                                            \
    }

// Each method name must be spelled as in the table, since it is also the lookup key. As an
// example, ataReadSectors with count 8 on a drive with 512-byte sectors needs a buffer of 4096
// bytes; a larger buffer is accepted, but the path gets just the first 4096.
QUILLON_ATA_RW28(ataReadSectors)
QUILLON_ATA_RW48(ataReadSectorsExt)
QUILLON_ATA_RW28(ataReadMultiple)
QUILLON_ATA_RW48(ataReadMultipleExt)
QUILLON_ATA_RW28(ataReadDma)
QUILLON_ATA_RW48(ataReadDmaExt)
QUILLON_ATA_RW28(ataVendorReadDma)
QUILLON_ATA_RW48(ataVendorReadDmaExt)
QUILLON_ATA_RW28(ataWriteSectors)
QUILLON_ATA_RW48(ataWriteSectorsExt)
QUILLON_ATA_RW28(ataWriteMultiple)
QUILLON_ATA_RW48(ataWriteMultipleExt)
QUILLON_ATA_RW48(ataWriteMultipleFuaExt)
QUILLON_ATA_RW28(ataWriteDma)
QUILLON_ATA_RW48(ataWriteDmaExt)
QUILLON_ATA_RW48(ataWriteDmaFuaExt)
QUILLON_ATA_RW48(ataWriteLogExt)
QUILLON_ATA_RW48(ataWriteLogDmaExt)

#undef QUILLON_ATA_RW28
#undef QUILLON_ATA_RW48

// NCQ: the count lives in Features, the tag in Count 7:3, the priority in Count 15:14 and FUA in
// Device bit 7.
int32_t CommandSet_ATA::SendFpdma(const char* builder, uint64_t lba, uint16_t count, uint8_t tag, uint8_t priority,
                                  bool fua, DataBuffer data, void* context)
{
    // Because Count is taken by tag and priority, two things the other media builders get from it
    // are set separately here: the sector count for the drive goes to Features and the transfer
    // size for the buffer check goes to blocks.
    Registers r;
    // Fill splits the 16 bits over the two Features registers: count 0x0108 puts 08 into current
    // and 01 into previous.
    r.features = count;
    // The high byte ends up in previous.Count and the low byte in current.Count. Tag 5 with
    // priority 1 gives 0x8028: 5 << 3 is 0x28, and 1 << 7 is 0x80 in the high byte. Tags run from
    // 0 to 31, since five bits are left above bit 2.
    r.count = static_cast<uint16_t>((static_cast<uint16_t>(static_cast<uint8_t>(priority << 7)) << 8) |
                                    static_cast<uint8_t>(tag << 3));
    // Given explicitly, as FUA changes from call to call and the row's value is fixed: 0x40
    // without it, 0xC0 with it. The signed 16-bit type keeps 0xC0 positive, and Fill reads a
    // negative value as not given.
    r.device = static_cast<int16_t>(0x40 | (fua ? 0x80 : 0));
    // Has to follow the drive's reading of a zero count, otherwise the buffer would be checked for
    // 0 bytes while the drive moves 65,536 sectors.
    r.blocks = count ? count : 65536u;
    r.lba = lba;
    return SendAddressed(builder, r, data, context);
}

int32_t CommandSet_ATA::ataReadFpdmaQueued(DataBuffer data, uint64_t lba, uint16_t count, uint8_t tag,
                                           uint8_t priority, bool fua, void* context)
{
    return SendFpdma("ataReadFpdmaQueued", lba, count, tag, priority, fua, data, context);
}

int32_t CommandSet_ATA::ataWriteFpdmaQueued(DataBuffer data, uint64_t lba, uint16_t count, uint8_t tag,
                                            uint8_t priority, bool fua, void* context)
{
    return SendFpdma("ataWriteFpdmaQueued", lba, count, tag, priority, fua, data, context);
}

// The caller packs the log address and page into lba, which is passed on unchanged once it fits 48
// bits. The count is in 512-byte blocks whatever the sector size: 4 needs a buffer of 2048 bytes.
int32_t CommandSet_ATA::ataReadLogExt(DataBuffer data, uint64_t lba, uint16_t count, uint16_t features,
                                      void* context)
{
    return SendAddressed("ataReadLogExt", {.features = features, .count = count, .lba = lba}, data, context);
}

// Takes the same registers as ataReadLogExt; the command code and the DMA flag come from its own
// row.
int32_t CommandSet_ATA::ataReadLogDmaExt(DataBuffer data, uint64_t lba, uint16_t count, uint16_t features,
                                         void* context)
{
    return SendAddressed("ataReadLogDmaExt", {.features = features, .count = count, .lba = lba}, data, context);
}

// For commands that move exactly one 512-byte block, whatever the caller's buffer could hold
// beyond that. Features comes from the row because the device configuration commands share one
// command code and differ by sub-command. The lookup result is used without a null test, so a name
// given to this macro must have a row.
#define QUILLON_ATA_ONE_BLOCK(name)                                                                                \
    int32_t CommandSet_ATA::name(DataBuffer data, void* context)                                                 \
    {                                                                                                              \
        Registers r;                                                                                               \
        r.count = 1;                                                                                               \
        r.features = FindRow(#name)->features;                                                                     \
        return Send(#name, r, data, context);                                                                      \
    }

// Whether the block is read or written is set by the row's flags alone, as the generated bodies
// are the same. The four security commands send a password block, which CarriesSecret keeps out of
// recordings.
QUILLON_ATA_ONE_BLOCK(ataIdentifyDevice)
QUILLON_ATA_ONE_BLOCK(ataReadBuffer)
QUILLON_ATA_ONE_BLOCK(ataWriteBuffer)
QUILLON_ATA_ONE_BLOCK(ataDcoIdentify)
QUILLON_ATA_ONE_BLOCK(ataDcoIdentifyDma)
QUILLON_ATA_ONE_BLOCK(ataDcoSet)
QUILLON_ATA_ONE_BLOCK(ataDcoSetDma)
QUILLON_ATA_ONE_BLOCK(ataSecuritySetPassword)
QUILLON_ATA_ONE_BLOCK(ataSecurityUnlock)
QUILLON_ATA_ONE_BLOCK(ataSecurityEraseUnit)
QUILLON_ATA_ONE_BLOCK(ataSecurityDisablePassword)

#undef QUILLON_ATA_ONE_BLOCK

namespace
{
// A data command that moves no blocks has no data phase: it goes out under the non-data rule
// with the same registers (the activate sub-commands of DOWNLOAD MICROCODE, a zero-length
// trusted transfer). Count 0 there would otherwise announce 256 blocks.
CommandSet_ATA::Row WithoutData(const CommandSet_ATA::Row& row)
{
    // Works on a copy because the table is constant and shared. The N28 mark suits the rows that
    // get here, microcode and trusted transfers, which all have the 28-bit form. The row's own
    // flags no longer count, since SendRow picks new ones for a row that is not marked Fixed.
    CommandSet_ATA::Row copy = row;
    copy.sending = S::N28;
    copy.blocks = B::None;
    return copy;
}
} // namespace

// Needs registers.blocks to be set by the caller, since it alone decides whether there is a data
// phase. The builder name must have a row.
int32_t CommandSet_ATA::SendBlocksOrNone(const char* builder, Registers registers, DataBuffer data, void* context)
{
    // Both branches yield a value for the call below, and the temporary lives until SendRow
    // returns, so passing it by reference is fine.
    const Row& row = *FindRow(builder);
    return SendRow(registers.blocks ? row : WithoutData(row), registers, data, context);
}

// The block count spreads over Count and LBA 7:0, the buffer offset over LBA 23:8 and Device 3:0.
int32_t CommandSet_ATA::SendMicrocode(const char* builder, uint8_t subcommand, uint16_t blockCount,
                                      uint32_t bufferOffset, DataBuffer data, void* context)
{
    // With blockCount 0x0123 and bufferOffset 0x14567, Count becomes 0x23, LbaLow 0x01, LbaMid
    // 0x67, LbaHigh 0x45 and Device 0x41. The offset has 20 bits in these registers, so it has to
    // stay at or below 0xFFFFF.
    Registers r;
    r.features = subcommand;
    r.count = blockCount & 0xFF;
    r.lba = static_cast<uint64_t>(blockCount >> 8) | (static_cast<uint64_t>(bufferOffset & 0xFFFF) << 8);
    // Set here because the offset's top bits are not part of r.lba; left to Fill, Device would get
    // LBA 27:24, which are 0.
    r.device = static_cast<int16_t>(0x40 | ((bufferOffset >> 16) & 0x0F));
    // The full 16-bit length goes into the buffer check, as Count shows just its low byte: 0x0123
    // blocks are 291 × 512 = 148,992 bytes. A zero makes SendBlocksOrNone drop the data phase.
    r.blocks = blockCount;
    return SendBlocksOrNone(builder, r, data, context);
}

int32_t CommandSet_ATA::ataDownloadMicrocode(DataBuffer data, uint8_t subcommand, uint16_t blockCount,
                                             uint32_t bufferOffset, void* context)
{
    return SendMicrocode("ataDownloadMicrocode", subcommand, blockCount, bufferOffset, data, context);
}

int32_t CommandSet_ATA::ataDownloadMicrocodeDma(DataBuffer data, uint8_t subcommand, uint16_t blockCount,
                                                uint32_t bufferOffset, void* context)
{
    return SendMicrocode("ataDownloadMicrocodeDma", subcommand, blockCount, bufferOffset, data, context);
}

// The length is split like that of the microcode commands, low byte in Count and high byte in LBA
// 7:0, while the protocol-specific value takes LBA 23:8. A transferLength of 0x0102 with
// protocolSpecific 0x1234 gives Count 02, LbaLow 01, LbaMid 34 and LbaHigh 12. The length counts
// 512-byte blocks, here 258, and not bytes.
#define QUILLON_ATA_TRUSTED(name)                                                                                      \
    int32_t CommandSet_ATA::name(DataBuffer data, uint8_t securityProtocol, uint16_t protocolSpecific,                 \
                                 uint16_t transferLength, void* context)                                               \
    {                                                                                                                  \
        Registers r;                                                                                                   \
        r.features = securityProtocol;                                                                                 \
        r.count = transferLength & 0xFF;                                                                               \
        r.lba = static_cast<uint64_t>(transferLength >> 8) | (static_cast<uint64_t>(protocolSpecific) << 8);           \
        r.device = 0x40;                                                                                               \
        r.blocks = transferLength;                                                                                     \
        return SendBlocksOrNone(#name, r, data, context);                                                              \
    }

// A receive or send of length 0 goes out as a non-data command. The payload of both sends is left
// out of recordings, as their codes are in SecretCommands.
QUILLON_ATA_TRUSTED(ataTrustedReceive)
QUILLON_ATA_TRUSTED(ataTrustedReceiveDma)
QUILLON_ATA_TRUSTED(ataTrustedSend)
QUILLON_ATA_TRUSTED(ataTrustedSendDma)

#undef QUILLON_ATA_TRUSTED

int32_t CommandSet_ATA::ataDataSetManagement(DataBuffer data, uint16_t blockCount, void* context)
{
    // The buffer carries the list of ranges, so blockCount is the length of that list in 512-byte
    // blocks and not the number of sectors affected.
    Registers r;
    r.features = AtaCommandCodes::DataSetManagementTrim;
    r.count = blockCount;
    return Send("ataDataSetManagement", r, data, context);
}

int32_t CommandSet_ATA::ataDataSetManagement28(DataBuffer data, uint8_t blockCount, void* context)
{
    // The 28-bit form has one Count register, hence the 8-bit blockCount: one call carries at most
    // 255 blocks of ranges, since a zero is taken as none and not as 256.
    Registers r;
    r.features = AtaCommandCodes::DataSetManagementTrim;
    r.count = blockCount;
    r.device = 0x40;
    return Send("ataDataSetManagement28", r, data, context);
}

int32_t CommandSet_ATA::ataInitializeDeviceParameters(DataBuffer data, uint8_t sectorsPerTrack, uint8_t heads,
                                                      void* context)
{
    // Both values are register parameters and no data moves. The heads value goes unchanged into
    // Device 3:0, so 15 gives 0x4F.
    Registers r;
    r.count = sectorsPerTrack;
    r.device = static_cast<int16_t>(0x40 | (heads & 0x0F));
    return Send("ataInitializeDeviceParameters", r, data, context);
}

int32_t CommandSet_ATA::ataDeviceReset(DataBuffer data, void* context)
{
    return Send("ataDeviceReset", Registers{}, data, context);
}

// ---- Non-data ----

namespace
{
// For names known to be in the table: the result is dereferenced without a test, so a new use of
// it or of the macro below needs its row added first.
CommandSet_ATA::Row const& RowOf(const char* name)
{
    return *CommandSet_ATA::FindRow(name);
}
} // namespace

// countValue is what the Count register shows the drive, not a transfer length: these rows are
// marked non-data, and SendRow decides the number of blocks without looking at Count. Features is
// read from the row because several commands here, such as the two device configuration ones, are
// told apart by nothing else.
#define QUILLON_ATA_NONDATA(name, countValue)                                                                      \
    int32_t CommandSet_ATA::name(DataBuffer data, void* context)                                                 \
    {                                                                                                              \
        Registers r;                                                                                               \
        r.count = countValue;                                                                                      \
        r.features = RowOf(#name).features;                                                                        \
        return Send(#name, r, data, context);                                                                      \
    }

// The 48-bit commands in this list need no macro of their own, as the row's form and sending mark
// settle the layout and the flags.
QUILLON_ATA_NONDATA(ataCheckPowerMode, 1)
QUILLON_ATA_NONDATA(ataStandbyImmediate, 1)
QUILLON_ATA_NONDATA(ataSleep, 1)
QUILLON_ATA_NONDATA(ataFlushCache, 1)
QUILLON_ATA_NONDATA(ataFlushCacheExt, 1)
QUILLON_ATA_NONDATA(ataRecalibrate, 0)
QUILLON_ATA_NONDATA(ataExecuteDeviceDiagnostic, 0)
QUILLON_ATA_NONDATA(ataReadNativeMaxAddress, 0)
QUILLON_ATA_NONDATA(ataReadNativeMaxAddressExt, 0)
QUILLON_ATA_NONDATA(ataGetNativeMaxAddress, 0)
QUILLON_ATA_NONDATA(ataFreezeAccessibleMaxAddress, 0)
QUILLON_ATA_NONDATA(ataCfaRequestExtendedErrorCode, 0)
QUILLON_ATA_NONDATA(ataRequestSenseDataExt, 0)
QUILLON_ATA_NONDATA(ataSecurityFreezeLock, 0)
QUILLON_ATA_NONDATA(ataDcoRestore, 0)
QUILLON_ATA_NONDATA(ataDcoFreezeLock, 0)

#undef QUILLON_ATA_NONDATA

int32_t CommandSet_ATA::ataNop(DataBuffer data, uint8_t subcommand, void* context)
{
    // In this and the next builders Features and Count carry parameters, so a zero is sent as it
    // is and does not mean a full-size transfer.
    return Send("ataNop", {.features = subcommand}, data, context);
}

int32_t CommandSet_ATA::ataStandby(DataBuffer data, uint8_t timer, void* context)
{
    return Send("ataStandby", {.count = timer}, data, context);
}

int32_t CommandSet_ATA::ataIdleImmediate(DataBuffer data, uint8_t subcommand, void* context)
{
    return Send("ataIdleImmediate", {.features = subcommand}, data, context);
}

int32_t CommandSet_ATA::ataIdle(DataBuffer data, uint8_t timer, void* context)
{
    return Send("ataIdle", {.count = timer}, data, context);
}

int32_t CommandSet_ATA::ataSetFeatures(DataBuffer data, uint8_t subcommand, uint8_t count, uint32_t lba,
                                       void* context)
{
    // The lba here is a parameter of the sub-command and not a block address, so it is masked to
    // the 28 bits that the registers hold and goes through Send. Bits 27:24 end up in Device:
    // 0x05000001 gives Device 0x45 and LbaLow 0x01.
    return Send("ataSetFeatures", {.features = subcommand, .count = count, .lba = lba & 0x0FFFFFFF}, data, context);
}

int32_t CommandSet_ATA::ataSetMultipleMode(DataBuffer data, uint8_t count, void* context)
{
    return Send("ataSetMultipleMode", {.count = count}, data, context);
}

int32_t CommandSet_ATA::ataSeek(DataBuffer data, uint32_t lba, void* context)
{
    // The address is reduced to its low 28 bits and then sent without the range check, so a value
    // above 0x0FFFFFFF is not refused here as it is in the media builders.
    return Send("ataSeek", {.lba = lba & 0x0FFFFFFF}, data, context);
}

// READ VERIFY has no row: its flags, blocks and unit depend on whether non-data is allowed.
int32_t CommandSet_ATA::SendReadVerify(const char* builder, uint8_t command, Form form, uint64_t lba, uint16_t count,
                                       DataBuffer data, void* context)
{
    // Checks the address itself because it calls SendRow directly and so bypasses SendAddressed.
    // The builder name is used just for the log text and the row, not for a lookup.
    const bool lba48 = form == Form::Lba48;
    if (!AddressFits(builder, lba48, lba))
        return Status::InvalidArguments;
    // Marked Fixed so that SendRow keeps the flags chosen below. With a non-data mark it would put
    // in its one-block read, which does not match a verify of many sectors.
    Row row{builder, command, 0, form, Sending::Fixed, 0, Blocks::None, Unit::Block512, 0x40};
    const uint8_t wide = lba48 ? ProtocolFlags::Lba48 : 0;
    if (IsNonDataAllowed())
    {
        // The drive checks the sectors by itself: Count names how many, but no bytes reach the
        // host and the block count stays 0.
        row.flags = static_cast<uint8_t>(ProtocolFlags::NonData | wide);
    }
    else
    {
        // The verify goes out as a DMA read over the same range, so the buffer must hold all of it
        // and the sector size must be known. Eight sectors of 512 bytes need 4096 bytes; count 0
        // needs 256 sectors, or 65,536 in the 48-bit form.
        row.flags = static_cast<uint8_t>(ProtocolFlags::DataIn | ProtocolFlags::Dma | wide);
        row.blocks = Blocks::Count;
        row.unit = Unit::Sector;
    }
    return SendRow(row, {.count = count, .lba = lba}, data, context);
}

int32_t CommandSet_ATA::ataReadVerifySectors(DataBuffer data, uint32_t lba, uint8_t count, void* context)
{
    return SendReadVerify("ataReadVerifySectors", AtaCommandCodes::ReadVerifySectors, Form::Lba28, lba, count, data,
                          context);
}

int32_t CommandSet_ATA::ataReadVerifySectorsExt(DataBuffer data, uint64_t lba, uint16_t count, void* context)
{
    return SendReadVerify("ataReadVerifySectorsExt", AtaCommandCodes::ReadVerifySectorsExt, Form::Lba48, lba, count,
                          data, context);
}

int32_t CommandSet_ATA::ataWriteUncorrectableExt(DataBuffer data, uint8_t mode, uint16_t count, uint64_t lba,
                                                 void* context)
{
    // No data comes from the host although sectors are changed: the mode goes into Features, the
    // number of sectors into Count, and the row is a non-data one.
    return SendAddressed("ataWriteUncorrectableExt", {.features = mode, .count = count, .lba = lba}, data, context);
}

int32_t CommandSet_ATA::ataSetMaxAddress(DataBuffer data, uint8_t count, uint32_t lba, void* context)
{
    return SendAddressed("ataSetMaxAddress", {.count = count, .lba = lba}, data, context);
}

int32_t CommandSet_ATA::ataSetMaxAddressExt(DataBuffer data, uint16_t count, uint64_t lba, void* context)
{
    return SendAddressed("ataSetMaxAddressExt", {.count = count, .lba = lba}, data, context);
}

int32_t CommandSet_ATA::ataSetAccessibleMaxAddress(DataBuffer data, uint64_t lba, void* context)
{
    // The sub-command is given by hand because Send and SendAddressed do not copy Features from
    // the row. The same holds for the other builders that fill Registers themselves.
    return SendAddressed("ataSetAccessibleMaxAddress",
                         {.features = AtaCommandCodes::SetAccessibleMaxAddressExt, .lba = lba}, data, context);
}

int32_t CommandSet_ATA::ataSetDateTimeExt(DataBuffer data, uint64_t timeStamp, void* context)
{
    // The time stamp travels in the LBA registers but is not an address, so it goes through Send
    // without a range check. Fill takes its low 48 bits, the lowest byte into current.LbaLow and
    // the highest into previous.LbaHigh.
    return Send("ataSetDateTimeExt", {.lba = timeStamp}, data, context);
}

int32_t CommandSet_ATA::ataConfigureStream(DataBuffer data, uint16_t features, uint8_t count, void* context)
{
    return Send("ataConfigureStream", {.features = features, .count = count}, data, context);
}

int32_t CommandSet_ATA::ataCfaEraseSectors(DataBuffer data, uint32_t lba, uint8_t count, void* context)
{
    // Takes the checked way although no data moves, because the address selects the sectors to
    // erase.
    return SendAddressed("ataCfaEraseSectors", {.count = count, .lba = lba}, data, context);
}

int32_t CommandSet_ATA::ataSecurityErasePrepare(DataBuffer data, void* context)
{
    // With this attribute set the command goes out as a PIO read of one block, whatever
    // IsNonDataAllowed would say, and the buffer must hold 512 bytes. Otherwise it is an ordinary
    // non-data command.
    if (attributes_ && attributes_->GetBool(DevAttr::ControllerIDEMode))
    {
        // A copy, because the table row must stay non-data for other devices. Fixed makes SendRow
        // use the flags and the block count set here, and Count 1 announces the same single block.
        Row row = RowOf("ataSecurityErasePrepare");
        row.sending = Sending::Fixed;
        row.flags = ProtocolFlags::DataIn;
        row.blocks = Blocks::One;
        Registers r;
        r.count = 1;
        return SendRow(row, r, data, context);
    }
    return Send("ataSecurityErasePrepare", Registers{}, data, context);
}

int32_t CommandSet_ATA::ataSanitize(DataBuffer data, uint16_t value, void* context)
{
    // The row's N48R mark asks the path for the result registers, which is where a command without
    // data can report a state. The other sanitize builders share that mark.
    return Send("ataSanitize", {.features = AtaCommandCodes::SanitizeStatusExt, .count = value}, data, context);
}

namespace
{
// Count bit 4 (FAILURE MODE) of the sanitize commands.
constexpr uint16_t FailureModeBit(bool failureMode)
{
    // The result is 16 bits wide to fit the count member; bit 4 falls into the low byte and thus
    // into current.Count.
    return static_cast<uint16_t>(failureMode ? 0x10 : 0);
}
} // namespace

int32_t CommandSet_ATA::ataSanitizeCryptoScramble(DataBuffer data, bool failureMode, void* context)
{
    // The LBA registers hold a fixed signature instead of an address, hence Send and not
    // SendAddressed. Signature and sub-command belong together and have to be changed as a pair.
    return Send("ataSanitizeCryptoScramble",
                {.features = AtaCommandCodes::CryptoScrambleExt,
                 .count = FailureModeBit(failureMode),
                 .lba = AtaCommandCodes::SanitizeCryptoSignature},
                data, context);
}

int32_t CommandSet_ATA::ataSanitizeBlockErase(DataBuffer data, bool failureMode, void* context)
{
    // Laid out like the crypto scramble command; the sub-command in Features and the signature in
    // the LBA tell the two apart.
    return Send("ataSanitizeBlockErase",
                {.features = AtaCommandCodes::BlockEraseExt,
                 .count = FailureModeBit(failureMode),
                 .lba = AtaCommandCodes::SanitizeBlockEraseSignature},
                data, context);
}

int32_t CommandSet_ATA::ataSanitizeOverwrite(DataBuffer data, uint32_t pattern, bool invert, uint8_t overwriteCount,
                                             bool failureMode, void* context)
{
    Registers r;
    r.features = AtaCommandCodes::OverwriteExt;
    // Three fields share the low byte: the pass count in bits 3:0, failure mode in bit 4 and
    // inversion in bit 7. Three passes with both options give 0x03 | 0x10 | 0x80 = 0x93. The pass
    // count has four bits, so 16 is written as 0.
    r.count = static_cast<uint16_t>((overwriteCount & 0x0F) | (invert ? 0x80 : 0) | FailureModeBit(failureMode));
    // The pattern fills LBA 31:0 and the signature sits above it from bit 32. Pattern 0xAABBCCDD
    // gives DD, CC and BB in current and AA in previous.LbaLow, with the signature in
    // previous.LbaMid and LbaHigh. The signature is widened before the shift, as a shift by 32 is
    // undefined on a 32-bit value.
    r.lba = static_cast<uint64_t>(pattern) |
            (static_cast<uint64_t>(AtaCommandCodes::SanitizeOverwriteSignature) << 32);
    return Send("ataSanitizeOverwrite", r, data, context);
}

int32_t CommandSet_ATA::ataSanitizeFreezeLock(DataBuffer data, void* context)
{
    // Freeze and antifreeze differ in sub-command and signature alone. Count is not set, as
    // neither takes an option.
    return Send("ataSanitizeFreezeLock",
                {.features = AtaCommandCodes::SanitizeFreezeLockExt, .lba = AtaCommandCodes::SanitizeFreezeSignature},
                data, context);
}

int32_t CommandSet_ATA::ataSanitizeAntifreezeLock(DataBuffer data, void* context)
{
    return Send(
        "ataSanitizeAntifreezeLock",
        {.features = AtaCommandCodes::SanitizeAntifreezeLockExt, .lba = AtaCommandCodes::SanitizeAntifreezeSignature},
        data, context);
}

// Sends the caller's registers unchanged, without a row and with the 28-bit flags. force skips the
// drive's non-data rule. Without it, a drive that does not allow non-data gets a one-block DMA
// read instead, and the buffer must then hold 512 bytes.
int32_t CommandSet_ATA::ataRawNonData(DataBuffer data, const AtaTaskfile& current, bool force, void* context)
{
    // SendTaskfiles takes its taskfiles by non-const reference, so the caller's constant one is
    // copied first.
    AtaTaskfile sent = current;
    AtaTaskfile previous;
    if (force || IsNonDataAllowed())
        return SendTaskfiles(sent, previous, ProtocolFlags::NonData, data, 0, Unit::Block512, context);
    return SendTaskfiles(sent, previous, ProtocolFlags::DataIn | ProtocolFlags::Dma, data, 1, Unit::Block512,
                         context);
}

// ---- SMART ----

int32_t CommandSet_ATA::ataSmartCommand(DataBuffer data, uint8_t subcommand, uint8_t lbaLow, uint8_t count,
                                        uint8_t protocolFlags, void* context)
{
    // Fills the registers directly, as the SMART sub-commands sent this way have no rows. The
    // signature goes into LbaMid and LbaHigh, which leaves LbaLow as the one LBA register free for
    // a parameter.
    AtaTaskfile current;
    AtaTaskfile previous;
    current.Features = subcommand;
    current.Count = count;
    current.LbaLow = lbaLow;
    current.LbaMid = AtaCommandCodes::SmartLbaMid;
    current.LbaHigh = AtaCommandCodes::SmartLbaHigh;
    current.Device = 0x40;
    current.Command = AtaCommandCodes::Smart;
    // The block count follows Count, except that Count 0 on a drive without non-data support
    // becomes one block. The flags are used as passed in, so a caller has to choose them to match:
    // SmartNonData changes flags and count together.
    const uint32_t blocks = (IsNonDataAllowed() || count != 0) ? count : 1;
    return SendTaskfiles(current, previous, protocolFlags, data, blocks, Unit::Block512, context);
}

int32_t CommandSet_ATA::ataSmartReadData(DataBuffer data, void* context)
{
    // One block: the buffer needs 512 bytes, whatever the sector size of the drive.
    return ataSmartCommand(data, AtaCommandCodes::SmartReadData, 0, 1, ProtocolFlags::DataIn, context);
}

int32_t CommandSet_ATA::ataSmartReadThresholds(DataBuffer data, void* context)
{
    return ataSmartCommand(data, AtaCommandCodes::SmartReadAttributeThresholds, 0, 1, ProtocolFlags::DataIn,
                           context);
}

int32_t CommandSet_ATA::ataSmartReadLog(DataBuffer data, uint8_t logAddress, uint8_t count, void* context)
{
    // The log address goes into LbaLow and count is in 512-byte blocks, so reading 4 blocks of a
    // log needs 2048 bytes.
    return ataSmartCommand(data, AtaCommandCodes::SmartReadLog, logAddress, count, ProtocolFlags::DataIn, context);
}

int32_t CommandSet_ATA::ataSmartWriteLog(DataBuffer data, uint8_t logAddress, uint8_t count, void* context)
{
    // Here the data comes from the caller's buffer, so a recording contains the written log
    // blocks, as SMART is not among the secret commands.
    return ataSmartCommand(data, AtaCommandCodes::SmartWriteLog, logAddress, count, ProtocolFlags::DataOut,
                           context);
}

// The non-data SMART sub-commands: Count 0 and non-data, or Count 1 and a one-block DMA read.
int32_t CommandSet_ATA::SmartNonData(DataBuffer data, uint8_t subcommand, uint8_t lbaLow, void* context)
{
    // Asked here as well as in ataSmartCommand because flags and Count must change together: a DMA
    // read with Count 0 would not announce the one block that is read.
    if (IsNonDataAllowed())
        return ataSmartCommand(data, subcommand, lbaLow, 0, ProtocolFlags::NonData, context);
    return ataSmartCommand(data, subcommand, lbaLow, 1, ProtocolFlags::DataIn | ProtocolFlags::Dma, context);
}

int32_t CommandSet_ATA::ataSmartExecuteOfflineImmediate(DataBuffer data, uint8_t subcommand, void* context)
{
    // The test to run goes into LbaLow, since Features already holds the SMART sub-command itself.
    return SmartNonData(data, AtaCommandCodes::SmartExecuteOfflineImmediate, subcommand, context);
}

int32_t CommandSet_ATA::ataSmartReturnStatus(DataBuffer data, void* context)
{
    return SmartNonData(data, AtaCommandCodes::SmartReturnStatus, 0, context);
}

int32_t CommandSet_ATA::ataSmartEnableOperations(DataBuffer data, void* context)
{
    return SmartNonData(data, AtaCommandCodes::SmartEnableOperations, 0, context);
}

int32_t CommandSet_ATA::ataSmartDisableOperations(DataBuffer data, void* context)
{
    return SmartNonData(data, AtaCommandCodes::SmartDisableOperations, 0, context);
}

int32_t CommandSet_ATA::ataSmartAttributeAutosave(DataBuffer data, uint8_t value, void* context)
{
    // This one goes through the table, unlike the other SMART commands, so the signature has to be
    // supplied as an LBA for Fill to split. Count carries the setting and cannot be replaced by 1
    // as in SmartNonData; where non-data is not allowed, SendRow changes just the flags and the
    // transfer size.
    return Send("ataSmartAttributeAutosave",
                {.features = AtaCommandCodes::SmartAttributeAutosave, .count = value, .lba = SmartLba(0)}, data,
                context);
}
int32_t CommandSet_ATA::ataSmartEnableAttributeAutosave(DataBuffer data, void* context)
{
    return ataSmartAttributeAutosave(data, AtaCommandCodes::SmartAutosaveEnable, context);
}

int32_t CommandSet_ATA::ataSmartDisableAttributeAutosave(DataBuffer data, void* context)
{
    return ataSmartAttributeAutosave(data, AtaCommandCodes::SmartAutosaveDisable, context);
}

// ---- Raw ----

int32_t CommandSet_ATA::ataRawCommand(DataBuffer data, bool dataOut, bool dma, const AtaTaskfile& current,
                                      uint32_t blockCount, void* context)
{
    // Always a data command in the 28-bit form; ataRawNonData is there for commands without data.
    // The command code is not interpreted, apart from the check that keeps credentials out of a
    // recording.
    AtaTaskfile sent = current;
    AtaTaskfile previous;
    const uint8_t flags = static_cast<uint8_t>((dataOut ? ProtocolFlags::DataOut : ProtocolFlags::DataIn) |
                                               (dma ? ProtocolFlags::Dma : 0));
    // An explicit blockCount wins, for commands whose Count does not tell the length. Otherwise
    // Count is used, and a zero there means 256 blocks, or 131,072 bytes. Blocks are 512 bytes
    // even for media commands, so one sector of 4096 bytes has to be given as blockCount 8.
    const uint32_t blocks = blockCount ? blockCount : (current.Count ? current.Count : 256u);
    return SendTaskfiles(sent, previous, flags, data, blocks, Unit::Block512, context);
}

int32_t CommandSet_ATA::ataRawCommandExt(DataBuffer data, uint8_t direction, bool dma, const AtaTaskfile& current,
                                         const AtaTaskfile& previous, uint32_t blockCount, void* context)
{
    // The 48-bit counterpart of ataRawCommand, with the high register bytes supplied by the
    // caller. It also covers non-data commands, and sends them as asked without consulting
    // IsNonDataAllowed.
    AtaTaskfile sent = current;
    AtaTaskfile high;
    // Copies the five registers that have a high byte. Command and Device exist once per command
    // and are taken from current, so whatever the caller left in those two members of previous is
    // dropped.
    high.Features = previous.Features;
    high.Count = previous.Count;
    high.LbaLow = previous.LbaLow;
    high.LbaMid = previous.LbaMid;
    high.LbaHigh = previous.LbaHigh;
    // Direction 0 reads, 1 writes and any other value means no data phase.
    uint8_t flags = direction == 0   ? ProtocolFlags::DataIn | ProtocolFlags::Lba48
                    : direction == 1 ? ProtocolFlags::DataOut | ProtocolFlags::Lba48
                                     : ProtocolFlags::NonData | ProtocolFlags::Lba48;
    if (dma)
        flags = static_cast<uint8_t>(flags | ProtocolFlags::Dma);
    uint32_t blocks = 0;
    // For a non-data command the blocks stay 0 and a blockCount from the caller is ignored.
    if (direction == 0 || direction == 1)
    {
        // Joins the two Count registers: previous 0x01 with current 0x00 is 256 blocks. If both
        // are 0 the count is 65,536 blocks, which needs a buffer of 33,554,432 bytes unless
        // blockCount says otherwise.
        const uint32_t count = (static_cast<uint32_t>(previous.Count) << 8) | current.Count;
        blocks = blockCount ? blockCount : (count ? count : 65536u);
    }
    return SendTaskfiles(sent, high, flags, data, blocks, Unit::Block512, context);
}

// Ignores its arguments and returns the path's own answer. Nothing passes through SendCommand, so
// there is no recording and no buffer check.
int32_t CommandSet_ATA::CallPathReserved(void*, void*, void*, void*, void*)
{
    return path_ ? path_->ReservedOperation1() : Status::CommunicationFailed;
}

int32_t CommandSet_ATA::ReservedStatus() const
{
    return Status::ReservedAtaStatus;
}

} // namespace DeviceManagement
