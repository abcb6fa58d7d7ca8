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
    // overwritten with the returned registers when they come back. A data command's Count
    // (0 meaning 256, or 65536 with Lba48) in 512-byte blocks must fit the buffer.
    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DataBuffer data) override;
    // A non-data NOP: an ATA device aborts it and returns its registers.
    bool TestDevice() override;
    CommandPath* Clone() const override;

    // The pass-through CDB (12 or 16 bytes).
    static std::vector<uint8_t> BuildAtaPassThrough(const AtaTaskfile& current, const AtaTaskfile& previous,
                                                    uint8_t protocolFlags);
    // The ATA protocol number and the flag byte (CK_COND, T_DIR, BYT_BLOK, T_LENGTH) for flags.
    static uint8_t PassThroughProtocol(uint8_t protocolFlags);
    static uint8_t PassThroughFlagByte(uint8_t protocolFlags);
    // Bytes the device will move for this command: Count in 512-byte blocks, 0 for non-data.
    static uint32_t DeclaredTransferBytes(const AtaTaskfile& current, const AtaTaskfile& previous,
                                          uint8_t protocolFlags);
    // Copies the returned registers into the taskfiles. Reads the ATA Status Return descriptor
    // of descriptor sense, and both fixed-sense layouts of the Linux translation (registers in
    // the INFORMATION field as SAT has it, or in bytes 8-11 as older kernels wrote them).
    // `senseLength` is the number of valid bytes. False, taskfiles untouched, when the sense
    // carries no registers.
    static bool ParseAtaStatusReturn(const uint8_t* sense, uint32_t senseLength, AtaTaskfile& current,
                                     AtaTaskfile& previous);
};

} // namespace DeviceManagement
