#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicemanagement/commands/AtaTaskfile.h"
#include "devicemanagement/commands/CommandPath_SCSI.h"

namespace DeviceManagement
{

// ATA commands to SATA drives behind the SCSI generic driver, wrapped in ATA PASS-THROUGH
// (12-byte A1h for 28-bit commands, 16-byte 85h with ProtocolFlags::Lba48). CK_COND is always
// set so the registers come back in the sense data. Type "ATA", name "ATA over SCSI".
//
// Status: the SCSI layer's failure unchanged (negative errno, 131, 141, 4); 137 when the sense
// carried no ATA registers; 130 when the returned Status has ERR or BSY; else 0.
class CommandPath_ATA_SCSI : public CommandPath_SCSI
{
public:
    explicit CommandPath_ATA_SCSI(const std::string& devicePath);

    // command = current taskfile (8 bytes), response = previous taskfile (8 bytes); both are
    // overwritten with the returned registers when they come back. The SCSI transfer is exactly
    // the blocks the command moves (see DescribeTransfer) times its block size, and must fit the
    // buffer (else 141, nothing sent). Non-media commands count 512-byte blocks. A media command
    // counts the drive's logical sectors, whose size the buffer gives: the command set hands it
    // exactly its sectors, so the buffer must hold a whole number of them (at least 512 bytes
    // each); sectors other than 512 bytes go out as logical-sector units (T_TYPE).
    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DataBuffer data) override;
    // A non-data NOP: an ATA device aborts it and returns its registers.
    bool TestDevice() override;
    CommandPath* Clone() const override;

    // The pass-through CDB (12 or 16 bytes). `logicalSectorSize` is the block size of a media
    // command (512 unless the drive has larger sectors); other commands ignore it.
    static std::vector<uint8_t> BuildAtaPassThrough(const AtaTaskfile& current, const AtaTaskfile& previous,
                                                    uint8_t protocolFlags, uint32_t logicalSectorSize = 512);
    // The ATA protocol number and the flag byte (CK_COND, T_DIR, BYT_BLOK, T_LENGTH) for flags,
    // for a transfer counted in 512-byte blocks in the Count field.
    static uint8_t PassThroughProtocol(uint8_t protocolFlags);
    static uint8_t PassThroughFlagByte(uint8_t protocolFlags);

    // What an ATA data command moves, read from its own registers.
    struct Transfer
    {
        uint32_t blocks = 0;         // 0 for a non-data command
        bool logicalSectors = false; // media command: blocks are the drive's logical sectors
        uint8_t lengthField = 0;     // T_LENGTH: 0 none, 1 Features, 2 Count, 3 the SCSI transfer length
    };
    // Media reads and writes count Count logical sectors (FPDMA: Features); DOWNLOAD MICROCODE
    // and the TRUSTED commands count 512-byte blocks in LBA 7:0 and Count (0 is none); everything
    // else counts 512-byte blocks in Count. Count 0 is 256 blocks, or 65536 with Lba48.
    static Transfer DescribeTransfer(const AtaTaskfile& current, const AtaTaskfile& previous,
                                     uint8_t protocolFlags);
    // Bytes the device will move for this command: its blocks times their size, 0 for non-data.
    static uint32_t DeclaredTransferBytes(const AtaTaskfile& current, const AtaTaskfile& previous,
                                          uint8_t protocolFlags, uint32_t logicalSectorSize = 512);
    // Copies the returned registers into the taskfiles. Reads the ATA Status Return descriptor
    // of descriptor sense, and both fixed-sense layouts of the Linux translation (registers in
    // the INFORMATION field as SAT has it, or in bytes 8-11 as older kernels wrote them).
    // `senseLength` is the number of valid bytes. False, taskfiles untouched, when the sense
    // carries no registers.
    static bool ParseAtaStatusReturn(const uint8_t* sense, uint32_t senseLength, AtaTaskfile& current,
                                     AtaTaskfile& previous);
};

} // namespace DeviceManagement
