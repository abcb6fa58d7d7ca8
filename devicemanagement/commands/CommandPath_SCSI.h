#pragma once

#include <cstdint>
#include <string>

#include "devicemanagement/commands/CommandPath.h"

namespace DeviceManagement
{

// SCSI CDBs to SCSI and SAS drives through the SG_IO ioctl of the Linux SCSI generic driver.
// Type "SCSI", name "SCSI".
//
// A command succeeds (0) when the ioctl succeeded, host and driver status show no error, and
// the SCSI status is GOOD or CONDITION MET, or CHECK CONDITION with sense key NO SENSE or
// RECOVERED ERROR. Any other SCSI status, CHECK CONDITION without usable sense, and any other
// sense key give 131; a failed ioctl gives minus its errno.
//
// A CHECK CONDITION with sense key UNIT ATTENTION means the device reported the condition instead
// of carrying the command out, so the command goes out once more (its first images are logged
// first); a second unit attention is the result.
class CommandPath_SCSI : public CommandPath
{
public:
    explicit CommandPath_SCSI(const std::string& devicePath);

    // command = CDB, response = sense buffer (its first min(length, 64) bytes go to the
    // last-response image).
    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DataBuffer data) override;
    // REQUEST SENSE answered with success.
    bool TestDevice() override;
    CommandPath* Clone() const override;

    // What the last SG_IO reported, for callers that need more than the status.
    struct ScsiOutcome
    {
        uint8_t status = 0;        // SCSI status byte
        uint16_t hostStatus = 0;
        uint16_t driverStatus = 0;
        uint8_t senseLength = 0;   // sense bytes the kernel wrote
        int32_t residual = 0;
        uint32_t duration = 0;     // milliseconds
        // Decoded from usable sense (0 without).
        uint8_t senseKey = 0;
        uint8_t additionalSenseCode = 0;
        uint8_t additionalSenseCodeQualifier = 0;
        // CHECK CONDITION with sense key UNIT ATTENTION: the command was not carried out.
        bool unitAttention = false;
    };
    const ScsiOutcome& GetLastOutcome() const { return outcome_; }

protected:
    // The SG_IO send shared with the ATA-over-SCSI path. With `ataPassThrough` an ABORTED
    // COMMAND sense without additional sense code counts as delivered: the translation layer
    // reports an ATA error that the ATA layer judges from the returned registers. A unit
    // attention gives 131 without an error record: RetryAfterUnitAttention, which every caller
    // runs after each send, writes it.
    int32_t SendScsiCommand(const uint8_t* cdb, uint8_t cdbLength, uint8_t* sense, uint8_t senseLength,
                            uint8_t protocolFlags, DataBuffer data, bool ataPassThrough);
    // After the send numbered `attempt` (0 first) of the command `kind` `opcode` ("SCSI command",
    // "ATA command"): true when it was
    // the first and ended in a unit attention, which is then logged at info level after the
    // attempt's images; the caller sends the same command again. A second unit attention is
    // logged as an error and stands.
    bool RetryAfterUnitAttention(const char* kind, uint8_t opcode, int attempt);

private:
    ScsiOutcome outcome_;
};

} // namespace DeviceManagement
