#pragma once

#include <cstdint>
#include <string>

#include "devicemanagement/CommandPath_LSI.h"

namespace DeviceManagement
{

// SCSI commands to a SAS or SCSI drive behind an LSI controller, inside the library's SCSI
// pass-through frame. Type "SCSI", name "None".
//
// Blocks: command = CDB (1 to 16 bytes; the frame has no room for longer ones), response =
// sense buffer. The returned sense is judged as the SCSI generic path judges it: 0 for no sense,
// NO SENSE or RECOVERED ERROR (and ABORTED COMMAND without additional sense code for an ATA
// PASS-THROUGH CDB, where the ATA registers tell the outcome), 131 for any other sense key.
// Status: also 131 when the library call failed; 4 unbound; 141 for a missing block or an
// invalid data buffer; 247 for a CDB longer than 16 bytes (nothing sent). A call that the library
// ends with its time-out result is a failed call, and LastTimedOut says so.
class CommandPath_LSI_SCSI : public CommandPath_LSI
{
public:
    CommandPath_LSI_SCSI(const std::string& libraryPath, int32_t controllerIndex, int32_t physicalDeviceId);

    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DataBuffer data) override;
    // REQUEST SENSE with a 512-byte data-in buffer, sent without logging: the drive answers when
    // the library carried the command and the returned sense starts with 0 or 70h. False unbound.
    bool TestDevice() override;
    // Same class, same library, controller and drive; binds again (one more use).
    CommandPath_LSI_SCSI* Clone() const override;

private:
    // The pass-through itself, without judging the sense: 0 when the library carried it.
    int32_t Transfer(uint8_t* cdb, uint8_t cdbLength, uint8_t* sense, uint8_t senseLength, uint8_t protocolFlags,
                     DataBuffer data, uint8_t (&returnedSense)[32]);
};

} // namespace DeviceManagement
