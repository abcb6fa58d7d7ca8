/*
 * Turns the drive's own erase estimate into a command time-out and a text for the user. Read
 * fetches the IDENTIFY page and the path's limit, FromIdentify picks the word and Decode splits it
 * into a kind and minutes. TimeoutSeconds and Describe then need only that Estimate, and Describe
 * asks TimeoutSeconds for the wait, so the two differ by no more than rounding.
 */
#include "features/maintenance/SecureEraseTime.h"

#include <algorithm>
#include <array>

#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandSet_ATA.h"

namespace
{
constexpr uint32_t IdentifyBytes = 512;
constexpr uint32_t NormalEraseWord = 89;
constexpr uint32_t EnhancedEraseWord = 90;
constexpr uint16_t ExtendedFormat = 0x8000;
constexpr uint16_t ExtendedMask = 0x7FFF;
constexpr uint16_t ShortMask = 0x00FF;

std::string Duration(int64_t minutes)
{
    // 119 gives "119 minutes", 120 gives "2 hours" and 150 gives "2 hours 30 minutes".
    if (minutes < 120)
        return std::to_string(minutes) + " minutes";
    const int64_t hours = minutes / 60;
    const int64_t rest = minutes % 60;
    return std::to_string(hours) + " hours" + (rest != 0 ? " " + std::to_string(rest) + " minutes" : "");
}
} // namespace

SecureEraseTime::Estimate SecureEraseTime::Decode(uint16_t word)
{
    const bool extended = (word & ExtendedFormat) != 0;
    // Without bit 15 the upper byte is dropped: 0x012D keeps 0x2D, 45 units or 90 minutes, while
    // 0x812D keeps 0x12D, 301 units or 602 minutes.
    const uint16_t mask = extended ? ExtendedMask : ShortMask;
    const uint16_t units = static_cast<uint16_t>(word & mask);
    if (units == 0)
        return {};
    // The top value says "more than" the one below it: 255 is more than 508 minutes.
    if (units == mask)
        return {Kind::MoreThan, static_cast<uint32_t>(units - 1) * 2};
    return {Kind::About, static_cast<uint32_t>(units) * 2};
}

SecureEraseTime::Estimate SecureEraseTime::FromIdentify(const uint8_t* page, uint32_t size, bool enhanced)
{
    const uint32_t word = enhanced ? EnhancedEraseWord : NormalEraseWord;
    if (page == nullptr || size < (word + 1) * 2)
        return {};
    // IDENTIFY words arrive low byte first; word 89 is bytes 178 and 179, hence the need for at
    // least 180 bytes above.
    return Decode(static_cast<uint16_t>(page[word * 2] | (page[word * 2 + 1] << 8)));
}

SecureEraseTime::Estimate SecureEraseTime::Read(DeviceManagement::Device* device, bool enhanced)
{
    if (device == nullptr)
        return {};
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(
        device->GetCommandSet(DeviceManagement::CSType::ATA));
    if (ata == nullptr)
        return {};
    Estimate estimate;
    std::array<uint8_t, IdentifyBytes> page{};
    if (ata->ataIdentifyDevice(DeviceManagement::DataBuffer(page)) == 0)
        estimate = FromIdentify(page.data(), static_cast<uint32_t>(page.size()), enhanced);
    // Set after the decoding, because assigning FromIdentify's result replaces the whole Estimate
    // and would bring the default limit back.
    estimate.longestSeconds = ata->LongestTimeout();
    return estimate;
}

int32_t SecureEraseTime::TimeoutSeconds(const Estimate& estimate)
{
    if (estimate.kind == Kind::Unknown)
        return std::min(GenerousSeconds, Longest(estimate));
    const int64_t seconds = static_cast<int64_t>(estimate.minutes) * 60;
    // For 240 minutes this is 14400 + 3600 + 600 = 18600 seconds; 60 minutes comes to 5100 and is
    // raised to MinimumSeconds.
    int64_t timeout = std::max<int64_t>(MinimumSeconds, seconds + seconds / 4 + 600);
    if (estimate.kind == Kind::MoreThan)
        timeout = std::max<int64_t>(timeout, GenerousSeconds);
    return static_cast<int32_t>(std::min<int64_t>(timeout, Longest(estimate)));
}

int32_t SecureEraseTime::Longest(const Estimate& estimate)
{
    return std::clamp(estimate.longestSeconds, 1, MaximumSeconds);
}

std::string SecureEraseTime::Describe(const Estimate& estimate)
{
    const int32_t timeout = TimeoutSeconds(estimate);
    // Cut by the path, the wait is told in whole minutes it really waits, never a minute more.
    const bool cut = timeout >= Longest(estimate);
    const std::string wait = "the tool waits up to " + Duration(cut ? timeout / 60 : (timeout + 59) / 60) +
                             " for it to finish" +
                             (cut ? ", the longest its connection to the drive can carry." : ".");
    // The wait leaves less than the usual margin over the drive's own time: the erase may be cut
    // off while it runs.
    const int64_t own = static_cast<int64_t>(estimate.minutes) * 60;
    // The wait also counts as cut when it exactly equals the limit, so the full sum is compared
    // again. With a limit of 14400 seconds, 200 minutes needs 12000 + 3000 + 600 = 15600 and
    // brings the warning.
    const bool tooShort = cut && estimate.kind != Kind::Unknown && own + own / 4 + 600 > timeout;
    const std::string warning = tooShort ? std::string("\n") + TooShortWarning : std::string();
    switch (estimate.kind)
    {
    case Kind::About:
        return "The drive expects the erase to take about " + Duration(estimate.minutes) + "; " + wait + warning;
    case Kind::MoreThan:
        return "The drive expects the erase to take more than " + Duration(estimate.minutes) + "; " + wait + warning;
    default:
        return "The drive does not say how long the erase takes; " + wait;
    }
}
