#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "devicemanagement/commands/CommandSet.h"

namespace DeviceManagement
{

// The command set of type "SCSI": one builder per SCSI command (SPC, SBC) and four generic
// senders. Each builds its CDB (big-endian fields, CONTROL 0), zeroes a 32-byte sense buffer and
// sends through CommandSet::SendCommand; the sense data stays in the path's last-response image.
//
// Argument convention: the data buffer first, then the command's values, last a queued-command
// context that goes no further than the send.
//
// Transfers: what the CDB itself declares. Allocation, parameter-list and byte-transfer lengths
// move that many bytes; READ/WRITE transfer lengths move that many logical blocks of the drive's
// SectorSize. A command that declares no bytes goes out non-data. The buffer must hold the whole
// transfer (else 141, unsent). The generic senders move the caller's whole buffer.
class CommandSet_SCSI : public CommandSet
{
public:
    static constexpr uint8_t SenseLength = 32;

    CommandSet_SCSI(AttributeCollection* attributes, CommandPath* path);
    ~CommandSet_SCSI() override;

    CommandSet* Clone(const CommandSetBinding& device) const override;

    int32_t scsiTestUnitReady(DataBuffer data, void* context = nullptr);
    int32_t scsiRezeroUnit(DataBuffer data, void* context = nullptr);
    // Allocation length 255.
    int32_t scsiRequestSense(DataBuffer data, void* context = nullptr);
    // With FMTDATA the caller's whole buffer is the parameter list; without it no data moves.
    int32_t scsiFormatUnit(DataBuffer data, bool formatData, bool completeList, bool formatProtectionInfo,
                           bool rtoRequest, void* context = nullptr);
    // Transfer length 0 moves 256 blocks. An LBA above 1FFFFFh does not fit: refused (73), unsent.
    int32_t scsiRead6(DataBuffer data, uint32_t lba, uint8_t transferLength, void* context = nullptr);
    int32_t scsiWrite6(DataBuffer data, uint32_t lba, uint8_t transferLength, void* context = nullptr);
    int32_t scsiInquiry(DataBuffer data, bool evpd, uint8_t pageCode, uint8_t allocationLength,
                        void* context = nullptr);
    int32_t scsiStartStopUnit(DataBuffer data, bool immediate, uint8_t powerCondition, uint8_t powerConditionModifier,
                              bool loadEject, bool start, void* context = nullptr);
    int32_t scsiStopUnit(DataBuffer data, void* context = nullptr);
    int32_t scsiStartUnit(DataBuffer data, void* context = nullptr);
    int32_t scsiSendDiagnostic(DataBuffer data, void* context = nullptr);
    // Eight bytes: the last LBA and the block length, big-endian.
    int32_t scsiReadCapacity10(DataBuffer data, void* context = nullptr);
    int32_t scsiRead10(DataBuffer data, uint32_t lba, uint16_t transferLength, uint8_t readProtect, bool fua,
                       bool fuaNv, void* context = nullptr);
    int32_t scsiWrite10(DataBuffer data, uint32_t lba, uint16_t transferLength, bool fua, bool fuaNv,
                        void* context = nullptr);
    // BYTCHK 0: the drive verifies the medium, no data moves.
    int32_t scsiVerify10(DataBuffer data, uint32_t lba, uint16_t verificationLength, void* context = nullptr);
    int32_t scsiSynchronizeCache10(DataBuffer data, void* context = nullptr);
    // The list format goes into bits 2:0 of byte 2.
    int32_t scsiReadDefectData10(DataBuffer data, bool requestPrimary, bool requestGrown, uint8_t listFormat,
                                 uint16_t allocationLength, void* context = nullptr);
    // Buffer offset in bytes 3-5, so a firmware image sent in pieces lands where it belongs.
    int32_t scsiWriteBuffer(DataBuffer data, uint8_t bufferId, uint8_t mode, uint32_t bufferOffset,
                            uint32_t parameterListLength, void* context = nullptr);
    int32_t scsiReadBuffer(DataBuffer data, uint8_t bufferId, uint8_t mode, uint32_t bufferOffset,
                           uint32_t allocationLength, void* context = nullptr);
    int32_t scsiReadLong10(DataBuffer data, uint32_t lba, uint16_t byteTransferLength, bool correct,
                           void* context = nullptr);
    int32_t scsiWriteLong10(DataBuffer data, uint32_t lba, uint16_t byteTransferLength, void* context = nullptr);
    int32_t scsiUnmap(DataBuffer data, bool anchor, uint8_t groupNumber, uint16_t parameterListLength,
                      void* context = nullptr);
    int32_t scsiSanitize(DataBuffer data, bool immediate, bool ause, uint8_t serviceAction,
                         uint16_t parameterListLength, void* context = nullptr);
    int32_t scsiLogSense(DataBuffer data, bool ppc, bool saveParameters, uint8_t pageControl, uint8_t pageCode,
                         uint16_t allocationLength, void* context = nullptr);
    int32_t scsiModeSelect10(DataBuffer data, bool pageFormat, uint8_t byte1Bits, uint16_t parameterListLength,
                             void* context = nullptr);
    int32_t scsiModeSense10(DataBuffer data, uint8_t pageCode, uint8_t pageControl, uint8_t subpageCode,
                            bool disableBlockDescriptors, uint16_t allocationLength, void* context = nullptr);
    int32_t scsiRead32(DataBuffer data, uint64_t lba, uint32_t transferLength, uint8_t readProtect, bool fua,
                       bool fuaNv, uint32_t referenceTag, uint16_t applicationTag, uint16_t tagMask,
                       void* context = nullptr);
    int32_t scsiWrite32(DataBuffer data, uint64_t lba, uint32_t transferLength, bool fua, bool fuaNv,
                        uint32_t referenceTag, uint16_t applicationTag, uint16_t tagMask, void* context = nullptr);
    int32_t scsiRead16(DataBuffer data, uint64_t lba, uint32_t transferLength, uint8_t readProtect, bool fua,
                       bool fuaNv, void* context = nullptr);
    // Moves twice the blocks: the compare data, then the write data.
    int32_t scsiCompareAndWrite16(DataBuffer data, uint64_t lba, uint8_t numberOfBlocks, bool fua, bool fuaNv,
                                  uint8_t groupNumber, void* context = nullptr);
    int32_t scsiWrite16(DataBuffer data, uint64_t lba, uint32_t transferLength, bool fua, bool fuaNv,
                        void* context = nullptr);
    int32_t scsiSynchronizeCache16(DataBuffer data, void* context = nullptr);
    int32_t scsiServiceActionIn16(DataBuffer data, uint64_t lba, uint16_t byteTransferLength, bool flag,
                                  uint8_t serviceAction, void* context = nullptr);
    int32_t scsiReadCapacity16(DataBuffer data, uint64_t lba, uint32_t allocationLength, bool pmi,
                               void* context = nullptr);
    int32_t scsiServiceActionOut16(DataBuffer data, uint64_t lba, uint16_t byteTransferLength, bool flag,
                                   uint8_t serviceAction, void* context = nullptr);
    // Transfer length in bytes, or in 512-byte units with INC_512.
    int32_t scsiSecurityProtocolIn(DataBuffer data, uint8_t securityProtocol, uint16_t protocolSpecific,
                                   bool increment512, uint32_t transferLength, uint8_t control,
                                   void* context = nullptr);
    int32_t scsiSecurityProtocolOut(DataBuffer data, uint8_t securityProtocol, uint16_t protocolSpecific,
                                    bool increment512, uint32_t transferLength, uint8_t control,
                                    void* context = nullptr);
    int32_t scsiRead12(DataBuffer data, uint32_t lba, uint32_t transferLength, uint8_t readProtect, bool fua,
                       bool fuaNv, void* context = nullptr);
    int32_t scsiWrite12(DataBuffer data, uint32_t lba, uint32_t transferLength, bool fua, bool fuaNv,
                        void* context = nullptr);
    int32_t scsiReadDefectData12(DataBuffer data, bool requestPrimary, bool requestGrown, uint8_t listFormat,
                                 uint32_t allocationLength, void* context = nullptr);

    // Generic senders: the caller's CDB; direction 0 data-in, 1 data-out (the whole buffer), any
    // other value non-data.
    int32_t scsiCommand6(DataBuffer data, uint8_t byte0, uint8_t byte1High3, uint8_t byte1Low5, uint8_t byte2,
                         uint8_t byte3, uint8_t byte4, uint8_t byte5, uint8_t direction, void* context = nullptr);
    int32_t scsiCommand10(DataBuffer data, const std::array<uint8_t, 10>& cdb, uint8_t direction,
                          void* context = nullptr);
    int32_t scsiCommand12(DataBuffer data, const std::array<uint8_t, 12>& cdb, uint8_t direction,
                          void* context = nullptr);
    int32_t scsiCommand16(DataBuffer data, const std::array<uint8_t, 16>& cdb, uint8_t direction,
                          void* context = nullptr);

    // What a builder's transfer counts.
    enum class Unit : uint8_t
    {
        None,   // no data phase
        Bytes,  // a byte length from the CDB
        Blocks, // logical blocks of SectorSize
    };
    struct Row
    {
        const char* builder;
        uint8_t opcode;
        uint8_t cdbLength;
        uint8_t flags; // ProtocolFlags: 2 data-in, 4 data-out, 8 non-data
        Unit unit;
    };
    static const Row* FindRow(const char* builder);

protected:
    bool CarriesSecret(const void* command, uint8_t length) const override;

private:
    // Sends the CDB of `builder`'s row moving `count` units of the row's kind (bytes, or logical
    // blocks); `unitBytes` replaces the byte unit where the CDB counts larger units (INC_512).
    int32_t Send(const char* builder, uint8_t* cdb, DataBuffer data, uint32_t count, void* context,
                 uint32_t unitBytes = 1);
    int32_t SendGeneric(uint8_t* cdb, uint8_t length, uint8_t direction, DataBuffer data, void* context);
    // The generic senders take the caller's CDB by value: the send may write into it.
    template <std::size_t Length>
    int32_t SendCopy(std::array<uint8_t, Length> cdb, uint8_t direction, DataBuffer data, void* context)
    {
        return SendGeneric(cdb.data(), static_cast<uint8_t>(Length), direction, data, context);
    }

    // READ/WRITE (6) carry a 21-bit LBA; the others of one family differ only in where the LBA and
    // the transfer length sit. `access` is byte 1 (RDPROTECT, FUA, FUA_NV); the transfer length
    // counts logical blocks.
    enum class AccessCdb : uint8_t
    {
        Cdb10,
        Cdb12,
        Cdb16,
    };
    int32_t SendAccess6(const char* builder, DataBuffer data, uint32_t lba, uint8_t transferLength, void* context);
    int32_t SendAccess(const char* builder, AccessCdb form, DataBuffer data, uint8_t access, uint64_t lba,
                       uint32_t transferLength, void* context);
    // READ BUFFER and WRITE BUFFER: mode, buffer ID, 24-bit offset and 24-bit length.
    int32_t SendBuffer(const char* builder, DataBuffer data, uint8_t bufferId, uint8_t mode, uint32_t bufferOffset,
                       uint32_t length, void* context);
    // SERVICE ACTION IN (16) and OUT (16).
    int32_t SendServiceAction16(const char* builder, DataBuffer data, uint64_t lba, uint16_t byteTransferLength,
                                bool flag, uint8_t serviceAction, void* context);
    // SECURITY PROTOCOL IN and OUT; INC_512 counts the transfer in 512-byte units.
    int32_t SendSecurityProtocol(const char* builder, DataBuffer data, uint8_t securityProtocol,
                                 uint16_t protocolSpecific, bool increment512, uint32_t transferLength, uint8_t control,
                                 void* context);
};

} // namespace DeviceManagement
