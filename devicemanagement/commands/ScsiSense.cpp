#include "devicemanagement/commands/ScsiSense.h"

#include "core/StringConversions.h"

namespace DeviceManagement
{

ScsiSense::ScsiSense(const uint8_t* sense, uint32_t length) : bytes_(sense), length_(sense ? length : 0)
{
    if (length_ == 0)
        return;
    responseCode_ = static_cast<uint8_t>(bytes_[0] & 0x7F);
    if (responseCode_ == 0x70 || responseCode_ == 0x71)
        format_ = Format::Fixed;
    else if (responseCode_ == 0x72 || responseCode_ == 0x73)
        format_ = Format::Descriptor;
    else
        return;

    // Byte 7 is the additional length in both forms: nothing past it belongs to this sense.
    if (length_ >= 8)
    {
        uint32_t declared = 8u + bytes_[7];
        if (declared < length_)
            length_ = declared;
    }

    if (format_ == Format::Fixed)
    {
        usable_ = length_ >= 3;
        senseKey_ = static_cast<uint8_t>(At(2) & 0x0F);
        asc_ = At(12);
        ascq_ = At(13);
    }
    else
    {
        usable_ = length_ >= 2;
        senseKey_ = static_cast<uint8_t>(At(1) & 0x0F);
        asc_ = At(2);
        ascq_ = At(3);
    }
}

bool ScsiSense::ReportsNoFailure(bool ataPassThrough) const
{
    if (!usable_ || senseKey_ == NoSense || senseKey_ == RecoveredError)
        return true;
    return ataPassThrough && senseKey_ == AbortedCommand && asc_ == 0;
}

std::string ScsiSense::Text(uint8_t key, uint8_t asc, uint8_t ascq)
{
    return "sense key " + HexByte(key) + ", additional sense " + HexByte(asc) + "/" + HexByte(ascq);
}

std::string ScsiSense::HexByte(unsigned value)
{
    return ToHexString(value, 2) + "h";
}

bool ScsiSense::ReportsDriveStateChange() const
{
    struct Code
    {
        uint8_t asc;
        int ascq; // -1: any qualifier
    };
    static constexpr Code kStateChanges[] = {
        {0x28, -1},   // not ready to ready change, medium may have changed
        {0x29, -1},   // power on, reset, bus reset, device reset, I_T nexus loss
        {0x3F, 0x00}, // target operating conditions have changed
        {0x3F, 0x01}, // microcode has been changed
        {0x3F, 0x02}, // changed operating definition
        {0x3F, 0x05}, // device identifier changed
        {0x3F, 0x16}, // microcode has been changed without reset
    };
    if (!usable_)
        return false;
    for (const Code& code : kStateChanges)
        if (code.asc == asc_ && (code.ascq < 0 || code.ascq == ascq_))
            return true;
    return false;
}

const uint8_t* ScsiSense::FindDescriptor(uint8_t type, uint8_t minimumAdditionalLength) const
{
    if (format_ != Format::Descriptor)
        return nullptr;
    uint32_t offset = 8;
    while (offset + 2 <= length_)
    {
        const uint8_t* descriptor = bytes_ + offset;
        uint32_t size = 2u + descriptor[1];
        if (offset + size > length_)
            return nullptr;
        if (descriptor[0] == type && descriptor[1] >= minimumAdditionalLength)
            return descriptor;
        offset += size;
    }
    return nullptr;
}

} // namespace DeviceManagement
