#pragma once

#include <cstdint>
#include <string>

namespace DeviceManagement
{
class Device;
}

// How long SECURITY ERASE UNIT may run on one drive. The drive says it in IDENTIFY DEVICE word 89
// (normal erase) or 90 (enhanced), in units of two minutes: bits 7:0, or bits 14:0 when bit 15
// (extended format) is set; 0 says nothing and the largest value means "more than". The command
// must be given longer than that: a time-out makes the kernel abort the command and reset the
// drive while it is still erasing, and the drive then keeps the tool's password.
class SecureEraseTime
{
public:
    enum class Kind
    {
        Unknown,  // the drive gives no time (or IDENTIFY could not be read)
        About,    // the drive expects about `minutes`
        MoreThan, // the drive expects more than `minutes`
    };
    struct Estimate
    {
        Kind kind = Kind::Unknown;
        uint32_t minutes = 0;
        // The longest time-out the drive's command path can carry (CommandPath::LongestTimeout):
        // the wait is never announced longer than this.
        int32_t longestSeconds = MaximumSeconds;
    };

    // The time-out never goes below the two hours the erase always had.
    static constexpr int32_t MinimumSeconds = 7200;
    // For a drive that gives no time, or only "more than" a bound below it.
    static constexpr int32_t GenerousSeconds = 48 * 3600;
    // The kernel takes the time-out in milliseconds in 32 bits.
    static constexpr int32_t MaximumSeconds = 4294967;

    // Word 89 or 90 as the drive reports it.
    static Estimate Decode(uint16_t word);
    // The word for the chosen mode from a 512-byte IDENTIFY DEVICE page (`size` bytes at `page`);
    // Unknown when the page is shorter.
    static Estimate FromIdentify(const uint8_t* page, uint32_t size, bool enhanced);
    // Sends IDENTIFY DEVICE through the drive's "ATA" command set; Unknown when it fails. Either
    // way it takes the longest time-out from that command set's path.
    static Estimate Read(DeviceManagement::Device* device, bool enhanced);

    // The drive's time with a quarter and ten minutes more, at least MinimumSeconds; Unknown gets
    // GenerousSeconds and MoreThan at least that; never more than the path carries.
    static int32_t TimeoutSeconds(const Estimate& estimate);
    // The line the prompt shows: what the drive expects and how long the tool waits. Where the
    // path cuts the wait, the line says so, and a second line (TooShortWarning) warns when the
    // wait then leaves less than the usual margin over the drive's own time.
    static std::string Describe(const Estimate& estimate);
    static constexpr const char* TooShortWarning =
        "WARNING! The drive may need longer than the tool can wait: the erase may time out and leave the tool's "
        "password on the drive.";

private:
    // The estimate's path limit, between 1 second and MaximumSeconds.
    static int32_t Longest(const Estimate& estimate);
};
