#pragma once

#include <cstdint>
#include <string>

namespace DeviceManagement
{

// Reads SCSI sense data in both its forms, fixed (70h/71h) and descriptor (72h/73h). The
// response code is taken with the VALID bit masked off, so F0h reads as 70h. Only the bytes the
// target actually wrote, and that the additional length covers, are looked at.
class ScsiSense
{
public:
    enum class Format
    {
        None,       // no sense, or a response code this program does not know
        Fixed,      // 70h current, 71h deferred
        Descriptor, // 72h current, 73h deferred
    };

    // Sense keys.
    static constexpr uint8_t NoSense = 0x00;
    static constexpr uint8_t RecoveredError = 0x01;
    static constexpr uint8_t NotReady = 0x02;
    static constexpr uint8_t MediumError = 0x03;
    static constexpr uint8_t HardwareError = 0x04;
    static constexpr uint8_t IllegalRequest = 0x05;
    static constexpr uint8_t UnitAttention = 0x06;
    static constexpr uint8_t DataProtect = 0x07;
    static constexpr uint8_t AbortedCommand = 0x0B;

    // `length` is the number of valid bytes (what the kernel reports it wrote).
    ScsiSense(const uint8_t* sense, uint32_t length);

    Format GetFormat() const { return format_; }
    // Byte 0 AND 7Fh; 0 when there is no byte.
    uint8_t ResponseCode() const { return responseCode_; }
    bool IsDeferred() const { return responseCode_ == 0x71 || responseCode_ == 0x73; }
    // The additional sense code says the drive itself changed state behind the program: a power
    // on or reset (29h, any qualifier), a medium that may have changed (28h, any qualifier), or
    // new operating conditions, microcode or operating definition (3Fh/00h, 01h, 02h, 05h, 16h).
    // What the drive held before, a half-sent download for one, may be gone. Other unit
    // attentions tell of the bus or of values a read returns: reported LUNs changed (3Fh/0Eh,
    // what a neighbour's removal raises), inquiry data changed (3Fh/03h), parameters, mode
    // parameters or capacity changed (2Ah): the drive kept its state, so a read may go again.
    bool ReportsDriveStateChange() const;
    // A known format with at least the sense key inside the valid bytes.
    bool IsUsable() const { return usable_; }
    // Sense that tells of no failure: none this program can read, NO SENSE or RECOVERED ERROR,
    // or, for an ATA pass-through, ABORTED COMMAND without an additional sense code (how a
    // translation layer hands back the registers of a command that succeeded).
    bool ReportsNoFailure(bool ataPassThrough) const;
    // The paths' log text of the sense: "sense key 06h, additional sense 29h/00h".
    std::string Text() const { return Text(senseKey_, asc_, ascq_); }
    static std::string Text(uint8_t key, uint8_t asc, uint8_t ascq);
    // One byte as the logs write it: two hexadecimal digits and "h".
    static std::string HexByte(unsigned value);
    uint8_t SenseKey() const { return senseKey_; }
    uint8_t AdditionalSenseCode() const { return asc_; }
    uint8_t AdditionalSenseCodeQualifier() const { return ascq_; }

    // Bytes inside the sense: the valid length cut to 8 + the additional length.
    uint32_t Length() const { return length_; }
    // The byte at `offset` when it lies inside Length(), else 0.
    uint8_t At(uint32_t offset) const { return offset < length_ ? bytes_[offset] : 0; }
    bool Has(uint32_t offset) const { return offset < length_; }

    // Descriptor format: the first descriptor of `type` whose additional length is at least
    // `minimumAdditionalLength` and that lies whole inside the sense; null when there is none
    // (always null for fixed format).
    const uint8_t* FindDescriptor(uint8_t type, uint8_t minimumAdditionalLength) const;

private:
    const uint8_t* bytes_ = nullptr;
    uint32_t length_ = 0;
    Format format_ = Format::None;
    uint8_t responseCode_ = 0;
    bool usable_ = false;
    uint8_t senseKey_ = 0;
    uint8_t asc_ = 0;
    uint8_t ascq_ = 0;
};

} // namespace DeviceManagement
