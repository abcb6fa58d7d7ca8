#pragma once

#include <cstdint>

#include "devicemanagement/commands/AtaTaskfile.h"
#include "devicemanagement/commands/CommandSet.h"

namespace DeviceManagement
{

// The command set of type "ATA": one builder per ATA command. Each builder fills the current and
// previous taskfiles, chooses the ProtocolFlags and the transfer, and sends through
// CommandSet::SendCommand. Returned registers land in the path's last-response image (and the
// path's status is returned unchanged: 0, 130 for ERR/BSY, a negative errno, ...).
//
// Argument convention: the data buffer first (also for non-data commands: see IsNonDataAllowed),
// then the command's values, last a queued-command context that goes no further than the send.
// Counts and parameter values are cut to their register widths. A block address (media reads and
// writes, READ VERIFY, WRITE UNCORRECTABLE, CFA ERASE, the log commands and the maximum-address
// commands) that does not fit its 28- or 48-bit form is refused with 73 and nothing is sent.
//
// Transfers: media commands (READ/WRITE SECTOR(S), MULTIPLE, DMA, FPDMA and the vendor reads) move
// Count logical sectors of the drive's SectorSize; every other data command moves 512-byte
// units whatever SectorSize says. The buffer must hold the whole transfer (else 141, unsent).
//
// Non-data rule: a drive reached through the LSI library that does not declare non-data support
// cannot take non-data commands; every non-data builder then sends its command as a DMA data-in
// of one 512-byte block into the caller's buffer instead.
class CommandSet_ATA : public CommandSet
{
public:
    CommandSet_ATA(AttributeCollection* attributes, CommandPath* path);
    ~CommandSet_ATA() override;

    CommandSet* Clone(const CommandSetBinding& device) const override;

    // True when NonDataSupported is true or DriverManufacturer is not exactly "LSI API".
    bool IsNonDataAllowed() const;

    // ---- Data transfer ----
    int32_t ataReadSectors(DataBuffer data, uint32_t lba, uint8_t count, void* context = nullptr);
    int32_t ataReadSectorsExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    int32_t ataReadMultiple(DataBuffer data, uint32_t lba, uint8_t count, void* context = nullptr);
    int32_t ataReadMultipleExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    // READ DMA: count 0 reads 256 sectors.
    int32_t ataReadDma(DataBuffer data, uint32_t lba, uint8_t count, void* context = nullptr);
    int32_t ataReadDmaExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    int32_t ataVendorReadDma(DataBuffer data, uint32_t lba, uint8_t count, void* context = nullptr);
    int32_t ataVendorReadDmaExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    // Priority: 1 asks for high priority (PRIO 10b).
    int32_t ataReadFpdmaQueued(DataBuffer data, uint64_t lba, uint16_t count, uint8_t tag, uint8_t priority,
                               bool fua, void* context = nullptr);
    int32_t ataWriteSectors(DataBuffer data, uint32_t lba, uint8_t count, void* context = nullptr);
    int32_t ataWriteSectorsExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    int32_t ataWriteMultiple(DataBuffer data, uint32_t lba, uint8_t count, void* context = nullptr);
    int32_t ataWriteMultipleExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    int32_t ataWriteMultipleFuaExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    int32_t ataWriteDma(DataBuffer data, uint32_t lba, uint8_t count, void* context = nullptr);
    int32_t ataWriteDmaExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    int32_t ataWriteDmaFuaExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    int32_t ataWriteFpdmaQueued(DataBuffer data, uint64_t lba, uint16_t count, uint8_t tag, uint8_t priority,
                                bool fua, void* context = nullptr);
    // The caller composes the LBA (log address in 7:0, page number in 47:32 and 15:8).
    int32_t ataReadLogExt(DataBuffer data, uint64_t lba, uint16_t count, uint16_t features,
                          void* context = nullptr);
    int32_t ataReadLogDmaExt(DataBuffer data, uint64_t lba, uint16_t count, uint16_t features,
                             void* context = nullptr);
    int32_t ataWriteLogExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    int32_t ataWriteLogDmaExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    // One 512-byte block of identify data.
    int32_t ataIdentifyDevice(DataBuffer data, void* context = nullptr);
    int32_t ataReadBuffer(DataBuffer data, void* context = nullptr);
    int32_t ataWriteBuffer(DataBuffer data, void* context = nullptr);
    // Block count and buffer offset count 512-byte blocks. A block count of 0 (the activate
    // sub-commands) is a non-data command.
    int32_t ataDownloadMicrocode(DataBuffer data, uint8_t subcommand, uint16_t blockCount, uint32_t bufferOffset,
                                 void* context = nullptr);
    int32_t ataDownloadMicrocodeDma(DataBuffer data, uint8_t subcommand, uint16_t blockCount,
                                    uint32_t bufferOffset, void* context = nullptr);
    int32_t ataDcoIdentify(DataBuffer data, void* context = nullptr);
    int32_t ataDcoIdentifyDma(DataBuffer data, void* context = nullptr);
    int32_t ataDcoSet(DataBuffer data, void* context = nullptr);
    int32_t ataDcoSetDma(DataBuffer data, void* context = nullptr);
    // One 512-byte parameter block each.
    int32_t ataSecuritySetPassword(DataBuffer data, void* context = nullptr);
    int32_t ataSecurityUnlock(DataBuffer data, void* context = nullptr);
    int32_t ataSecurityEraseUnit(DataBuffer data, void* context = nullptr);
    int32_t ataSecurityDisablePassword(DataBuffer data, void* context = nullptr);
    // Transfer length in 512-byte blocks; 0 is a non-data command.
    int32_t ataTrustedReceive(DataBuffer data, uint8_t securityProtocol, uint16_t protocolSpecific,
                              uint16_t transferLength, void* context = nullptr);
    int32_t ataTrustedReceiveDma(DataBuffer data, uint8_t securityProtocol, uint16_t protocolSpecific,
                                 uint16_t transferLength, void* context = nullptr);
    int32_t ataTrustedSend(DataBuffer data, uint8_t securityProtocol, uint16_t protocolSpecific,
                           uint16_t transferLength, void* context = nullptr);
    int32_t ataTrustedSendDma(DataBuffer data, uint8_t securityProtocol, uint16_t protocolSpecific,
                              uint16_t transferLength, void* context = nullptr);
    // TRIM with blockCount 512-byte blocks of LBA range entries.
    int32_t ataDataSetManagement(DataBuffer data, uint16_t blockCount, void* context = nullptr);
    int32_t ataDataSetManagement28(DataBuffer data, uint8_t blockCount, void* context = nullptr);
    // Device bits 3:0 = the maximum head number (low four bits of `heads`).
    int32_t ataInitializeDeviceParameters(DataBuffer data, uint8_t sectorsPerTrack, uint8_t heads,
                                          void* context = nullptr);
    // DEVICE RESET is a non-data command (non-data rule).
    int32_t ataDeviceReset(DataBuffer data, void* context = nullptr);

    // ---- Non-data (non-data rule) ----
    int32_t ataNop(DataBuffer data, uint8_t subcommand, void* context = nullptr);
    // The power mode comes back in Count (byte 1 of the last-response image).
    int32_t ataCheckPowerMode(DataBuffer data, void* context = nullptr);
    int32_t ataStandbyImmediate(DataBuffer data, void* context = nullptr);
    int32_t ataStandby(DataBuffer data, uint8_t timer, void* context = nullptr);
    int32_t ataIdleImmediate(DataBuffer data, uint8_t subcommand, void* context = nullptr);
    int32_t ataIdle(DataBuffer data, uint8_t timer, void* context = nullptr);
    int32_t ataSleep(DataBuffer data, void* context = nullptr);
    int32_t ataFlushCache(DataBuffer data, void* context = nullptr);
    int32_t ataFlushCacheExt(DataBuffer data, void* context = nullptr);
    int32_t ataSetFeatures(DataBuffer data, uint8_t subcommand, uint8_t count, uint32_t lba,
                           void* context = nullptr);
    int32_t ataSetMultipleMode(DataBuffer data, uint8_t count, void* context = nullptr);
    int32_t ataSeek(DataBuffer data, uint32_t lba, void* context = nullptr);
    int32_t ataRecalibrate(DataBuffer data, void* context = nullptr);
    int32_t ataExecuteDeviceDiagnostic(DataBuffer data, void* context = nullptr);
    // Non-data when allowed; otherwise a DMA read of the count (0 = 256 or 65536) blocks.
    int32_t ataReadVerifySectors(DataBuffer data, uint32_t lba, uint8_t count, void* context = nullptr);
    int32_t ataReadVerifySectorsExt(DataBuffer data, uint64_t lba, uint16_t count, void* context = nullptr);
    int32_t ataWriteUncorrectableExt(DataBuffer data, uint8_t mode, uint16_t count, uint64_t lba,
                                     void* context = nullptr);
    int32_t ataReadNativeMaxAddress(DataBuffer data, void* context = nullptr);
    int32_t ataReadNativeMaxAddressExt(DataBuffer data, void* context = nullptr);
    // Count bit 0 is the volatile bit.
    int32_t ataSetMaxAddress(DataBuffer data, uint8_t count, uint32_t lba, void* context = nullptr);
    int32_t ataSetMaxAddressExt(DataBuffer data, uint16_t count, uint64_t lba, void* context = nullptr);
    int32_t ataGetNativeMaxAddress(DataBuffer data, void* context = nullptr);
    int32_t ataSetAccessibleMaxAddress(DataBuffer data, uint64_t lba, void* context = nullptr);
    int32_t ataFreezeAccessibleMaxAddress(DataBuffer data, void* context = nullptr);
    int32_t ataSetDateTimeExt(DataBuffer data, uint64_t timeStamp, void* context = nullptr);
    // A 48-bit command: Features 15:0 need both taskfiles.
    int32_t ataConfigureStream(DataBuffer data, uint16_t features, uint8_t count, void* context = nullptr);
    int32_t ataCfaRequestExtendedErrorCode(DataBuffer data, void* context = nullptr);
    int32_t ataCfaEraseSectors(DataBuffer data, uint32_t lba, uint8_t count, void* context = nullptr);
    int32_t ataRequestSenseDataExt(DataBuffer data, void* context = nullptr);
    int32_t ataSecurityFreezeLock(DataBuffer data, void* context = nullptr);
    // A one-block PIO data-in when ControllerIDEMode is true, else the non-data rule.
    int32_t ataSecurityErasePrepare(DataBuffer data, void* context = nullptr);
    int32_t ataDcoRestore(DataBuffer data, void* context = nullptr);
    int32_t ataDcoFreezeLock(DataBuffer data, void* context = nullptr);
    // SANITIZE STATUS EXT; Count bit 0 clears a failed sanitize.
    int32_t ataSanitize(DataBuffer data, uint16_t value, void* context = nullptr);
    int32_t ataSanitizeCryptoScramble(DataBuffer data, bool failureMode, void* context = nullptr);
    int32_t ataSanitizeBlockErase(DataBuffer data, bool failureMode, void* context = nullptr);
    int32_t ataSanitizeOverwrite(DataBuffer data, uint32_t pattern, bool invert, uint8_t overwriteCount,
                                 bool failureMode, void* context = nullptr);
    int32_t ataSanitizeFreezeLock(DataBuffer data, void* context = nullptr);
    int32_t ataSanitizeAntifreezeLock(DataBuffer data, void* context = nullptr);
    // The current taskfile exactly as given; with `force` always non-data.
    int32_t ataRawNonData(DataBuffer data, const AtaTaskfile& current, bool force, void* context = nullptr);

    // ---- SMART ----
    // Features = sub-command, Count, LBA low, the SMART signature in LBA mid/high, the caller's
    // flags. Blocks: the count, or 1 when the count is 0 and non-data is not allowed.
    int32_t ataSmartCommand(DataBuffer data, uint8_t subcommand, uint8_t lbaLow, uint8_t count,
                            uint8_t protocolFlags, void* context = nullptr);
    int32_t ataSmartReadData(DataBuffer data, void* context = nullptr);
    int32_t ataSmartReadThresholds(DataBuffer data, void* context = nullptr);
    int32_t ataSmartReadLog(DataBuffer data, uint8_t logAddress, uint8_t count, void* context = nullptr);
    int32_t ataSmartWriteLog(DataBuffer data, uint8_t logAddress, uint8_t count, void* context = nullptr);
    // Non-data with Count 0; without non-data a one-block DMA read with Count 1.
    int32_t ataSmartExecuteOfflineImmediate(DataBuffer data, uint8_t subcommand, void* context = nullptr);
    int32_t ataSmartReturnStatus(DataBuffer data, void* context = nullptr);
    int32_t ataSmartEnableOperations(DataBuffer data, void* context = nullptr);
    int32_t ataSmartDisableOperations(DataBuffer data, void* context = nullptr);
    int32_t ataSmartAttributeAutosave(DataBuffer data, uint8_t value, void* context = nullptr);
    int32_t ataSmartEnableAttributeAutosave(DataBuffer data, void* context = nullptr);
    int32_t ataSmartDisableAttributeAutosave(DataBuffer data, void* context = nullptr);

    // ---- Raw ----
    // PIO (or DMA) data-in or data-out of blockCount 512-byte blocks; 0 takes Count (0 = 256).
    int32_t ataRawCommand(DataBuffer data, bool dataOut, bool dma, const AtaTaskfile& current, uint32_t blockCount,
                          void* context = nullptr);
    // 48-bit: direction 0 data-in, 1 data-out, other non-data (no blocks). blockCount 0 takes the
    // 16-bit Count (0 = 65536). Only the first five bytes of `previous` are sent.
    int32_t ataRawCommandExt(DataBuffer data, uint8_t direction, bool dma, const AtaTaskfile& current,
                             const AtaTaskfile& previous, uint32_t blockCount, void* context = nullptr);

    // Reserved; nothing calls them. The path's first reserved operation (21), and 306.
    int32_t CallPathReserved(void* a, void* b, void* c, void* d, void* e);
    int32_t ReservedStatus() const;

    // How a row sends: fixed flags, or one of the non-data marks.
    enum class Sending : uint8_t
    {
        Fixed,
        N28,  // 8 / fallback 18, one block
        N48,  // 40 / fallback 50, one block
        N48R, // 168 / fallback 50, one block
    };
    enum class Form : uint8_t
    {
        Lba28,
        Lba48,
    };
    // What the transfer counts: 512-byte blocks or the drive's logical sectors.
    enum class Unit : uint8_t
    {
        Block512,
        Sector,
    };
    // How many blocks a fixed row moves.
    enum class Blocks : uint8_t
    {
        None,
        One,
        Count,      // the Count field; 0 = 256 (28-bit) or 65536 (48-bit)
        CountExact, // the Count field; 0 stays 0
        Given,      // computed by the builder
    };
    struct Row
    {
        const char* builder;
        uint8_t command;
        uint16_t features; // the sub-command a row fixes
        Form form;
        Sending sending;
        uint8_t flags; // ProtocolFlags of a Fixed row
        Blocks blocks;
        Unit unit;
        uint8_t device; // 40h, or 00h where the command wants it
    };
    // The builder table, one row per builder that fills registers the common way.
    static const Row* FindRow(const char* builder);

protected:
    bool CarriesSecret(const void* command, uint8_t length) const override;

private:
    // The register values of one command before they are spread over the two taskfiles.
    struct Registers
    {
        uint16_t features = 0;
        uint16_t count = 0;
        uint64_t lba = 0;
        int16_t device = -1; // -1: the row's device plus (28-bit) LBA 27:24
        uint32_t blocks = 0; // for Blocks::Given
    };

    int32_t Send(const char* builder, Registers registers, DataBuffer data, void* context);
    // Refuses (73, nothing sent) a block address that does not fit the row's form.
    int32_t SendAddressed(const char* builder, Registers registers, DataBuffer data, void* context);
    // A media read or write: the row's sub-command, Count and the address.
    int32_t SendMedia(const char* builder, uint64_t lba, uint16_t count, DataBuffer data, void* context);
    int32_t SendFpdma(const char* builder, uint64_t lba, uint16_t count, uint8_t tag, uint8_t priority, bool fua,
                      DataBuffer data, void* context);
    // A data command of registers.blocks blocks; with none it goes out under the non-data rule.
    int32_t SendBlocksOrNone(const char* builder, Registers registers, DataBuffer data, void* context);
    int32_t SendMicrocode(const char* builder, uint8_t subcommand, uint16_t blockCount, uint32_t bufferOffset,
                          DataBuffer data, void* context);
    int32_t SendReadVerify(const char* builder, uint8_t command, Form form, uint64_t lba, uint16_t count,
                           DataBuffer data, void* context);
    int32_t SmartNonData(DataBuffer data, uint8_t subcommand, uint8_t lbaLow, void* context);
    int32_t SendRow(const Row& row, Registers registers, DataBuffer data, void* context);
    void Fill(const Row& row, const Registers& registers, AtaTaskfile& current, AtaTaskfile& previous) const;
    uint32_t UnitBytes(Unit unit) const;
    int32_t SendTaskfiles(AtaTaskfile& current, AtaTaskfile& previous, uint8_t flags, DataBuffer data,
                          uint32_t blocks, Unit unit, void* context);
};

} // namespace DeviceManagement
