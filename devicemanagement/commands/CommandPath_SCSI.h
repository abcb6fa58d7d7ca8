#pragma once

#include <cstdint>
#include <string>

#include "devicemanagement/commands/CommandPath.h"

struct sg_io_hdr;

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
// of carrying the command out. The command goes out once more (its first images are logged
// first) only when it changes nothing on the drive (ChangesNothing) and the unit attention
// reports no change of the drive's own state (ScsiSense::ReportsDriveStateChange): a neighbour's
// removal raises one on the whole bus, and a read of identity or pages is as good sent again. A
// command that writes or changes the drive is never sent again: the step of an operation fails
// and so does the operation, since a reset may have dropped what the earlier steps left. A
// second unit attention is the result. Deferred sense reports an earlier command's failure and
// is the command's failure, never a reason to send it again.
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

    // The CDB is a command known to change nothing on the drive: the reads of identity,
    // capacity, logs, mode and diagnostic pages, buffers and medium data, and the status reads
    // that a long operation polls; an ATA PASS-THROUGH (12 or 16) by the ATA command it carries
    // and, where its other registers make it a different command, by those too. Anything not on
    // the list counts as a change.
    static bool ChangesNothing(const uint8_t* cdb, uint8_t cdbLength);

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
        // CHECK CONDITION with current sense key UNIT ATTENTION: the command was not carried out.
        bool unitAttention = false;
        // The unit attention reports a reset, a medium change or new microcode
        // (ScsiSense::ReportsDriveStateChange).
        bool driveStateChanged = false;
        // The sense is deferred (71h, 73h): it reports the failure of an earlier command.
        bool deferred = false;
        // The kernel gave up waiting for the command (host DID_TIME_OUT, driver DRIVER_TIMEOUT,
        // or ETIMEDOUT): it aborted it and may have reset the device, which may still be at work.
        bool timedOut = false;
    };
    const ScsiOutcome& GetLastOutcome() const { return outcome_; }
    bool LastMetUnitAttention() const override { return outcome_.unitAttention; }
    bool LastTimedOut() const override { return outcome_.timedOut; }

protected:
    // The SG_IO send shared with the ATA-over-SCSI path. With `ataPassThrough` an ABORTED
    // COMMAND sense without additional sense code counts as delivered: the translation layer
    // reports an ATA error that the ATA layer judges from the returned registers. A unit
    // attention gives 131 without an error record: RetryAfterUnitAttention, which every caller
    // runs after each send, writes it.
    int32_t SendScsiCommand(const uint8_t* cdb, uint8_t cdbLength, uint8_t* sense, uint8_t senseLength,
                            uint8_t protocolFlags, DataBuffer data, bool ataPassThrough);
    // After the send numbered `attempt` (0 first) of the command `kind` `opcode` ("SCSI command",
    // "ATA command"), whose CDB `changesNothing` (ChangesNothing): true when it was the first,
    // ended in a unit attention that reports no change of the drive's state, and changes nothing
    // on the drive. The unit attention is then logged at info level after the attempt's images
    // and the caller sends the same command again. Any other unit attention, and a second one,
    // is logged as an error and stands.
    bool RetryAfterUnitAttention(const char* kind, uint8_t opcode, bool changesNothing, int attempt);

    // The first send and at most one more, after a unit attention (RetryAfterUnitAttention).
    static constexpr int MaximumSends = 2;

private:
    // The reply's verdict: transport, driver and SCSI status, then the sense (decoded into the
    // outcome); logs what failed. A unit attention is left to RetryAfterUnitAttention.
    int32_t JudgeReply(const sg_io_hdr& header, const uint8_t* sense, bool ataPassThrough);

    ScsiOutcome outcome_;
};

} // namespace DeviceManagement
