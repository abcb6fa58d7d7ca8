#pragma once

#include <cstdint>

#include "devicemanagement/DeviceIdentification.h"

namespace DeviceManagement
{

class CommandSet_SCSI;

// Identification of a SCSI or SAS drive from its standard INQUIRY data and its capacity.
// Writes MaximumLBA and SectorSize from READ CAPACITY (10), or from READ CAPACITY (16) when the
// drive is too large for the 10-byte form; ModelNumber, Firmware, SerialNumber and Vendor from
// INQUIRY, the serial number from the Unit Serial Number page (80h) when INQUIRY leaves it blank.
class DeviceIdentification_SCSI : private DeviceIdentification
{
public:
    // 1 when INQUIRY was read, 0 otherwise.
    int32_t Identify() override;

    static constexpr uint32_t BufferBytes = 512;
    static constexpr uint8_t InquiryLength = 255;
    static constexpr uint8_t ReadCapacity16Length = 32;

private:
    friend class DeviceIdentification;
    explicit DeviceIdentification_SCSI(Device* device) : DeviceIdentification(device) {}

    void WriteCapacity(CommandSet_SCSI& scsi);
    std::string ReadUnitSerialNumber(CommandSet_SCSI& scsi);
};

} // namespace DeviceManagement
