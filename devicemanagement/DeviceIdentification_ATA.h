#pragma once

#include <cstdint>

#include "devicemanagement/DeviceIdentification.h"

namespace DeviceManagement
{

// Identification of an ATA drive from its IDENTIFY DEVICE data (512 bytes whatever the drive's
// logical sector size). Chosen for devices holding the "ATA" or "SMARTPT" command set; only
// "ATA" can carry the commands. Writes the identify attributes (texts, capacity, sector size,
// WWID, security, SMART, DIPM, write cache, sanitize, SATA speeds...), then runs product
// detection, clears the maker-only capability flags on other makers' drives and marks the drive
// able to take DOWNLOAD MICROCODE unless its controller runs in IDE mode.
class DeviceIdentification_ATA : private DeviceIdentification
{
public:
    // 1 when IDENTIFY DEVICE was read, 0 otherwise (no "ATA" set, or the command failed).
    int32_t Identify() override;

    static constexpr uint32_t IdentifyBytes = 512;

private:
    friend class DeviceIdentification;
    explicit DeviceIdentification_ATA(Device* device) : DeviceIdentification(device) {}

    // Writes the attributes of a successful IDENTIFY DEVICE, in their fixed order.
    void WriteIdentifyAttributes(const uint8_t* page);
};

} // namespace DeviceManagement
