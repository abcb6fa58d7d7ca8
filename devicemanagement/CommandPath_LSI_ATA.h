#pragma once

#include <cstdint>
#include <string>

#include "devicemanagement/CommandPath_LSI.h"

namespace DeviceManagement
{

// ATA commands to a SATA drive behind an LSI controller: the taskfile pair travels as a
// register host-to-device FIS inside the library's SATA pass-through frame, and the registers
// come back from the device-to-host FIS. Type "ATA", name "None".
//
// Blocks: command = current AtaTaskfile (8 bytes), response = previous AtaTaskfile (8 bytes);
// both receive the returned registers. Status: 0; 130 when the returned Status has BSY or ERR;
// 192 when the library call failed without either; 4 unbound; 141 for a block shorter than a
// taskfile, an invalid data buffer or a transfer the frame's 32-bit length cannot carry. A call
// that the library ends with its time-out result is a failed call, and LastTimedOut says so.
class CommandPath_LSI_ATA : public CommandPath_LSI
{
public:
    CommandPath_LSI_ATA(const std::string& libraryPath, int32_t controllerIndex, int32_t physicalDeviceId);

    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DataBuffer data) override;
    // NOP with data-in and a 512-byte buffer, sent without logging: the drive answers when the
    // returned Status is 41h, 51h or 71h or the Error is 04h (ABRT). False unbound.
    bool TestDevice() override;
    // Same class, same library, controller and drive; binds again (one more use).
    CommandPath_LSI_ATA* Clone() const override;
};

} // namespace DeviceManagement
