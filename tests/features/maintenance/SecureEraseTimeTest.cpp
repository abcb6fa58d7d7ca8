#include <gtest/gtest.h>

#include <vector>

#include "features/maintenance/SecureEraseTime.h"

namespace
{

using Kind = SecureEraseTime::Kind;

// IDENTIFY DEVICE word 89/90: two-minute units in bits 7:0, or bits 14:0 with bit 15 set; 0 says
// nothing, the top value of each form says "more than". The time-out adds a quarter and ten
// minutes, never goes below two hours, gives 48 hours to a drive without a time or with a
// "more than" below that, and stops where the kernel's 32-bit milliseconds stop.
TEST(SecureEraseTime, WordsAndTimeouts)
{
    struct Case
    {
        const char* name;
        uint16_t word;
        Kind kind;
        uint32_t minutes;
        int32_t timeout;
    };
    const Case cases[] = {
        {"no time", 0x0000, Kind::Unknown, 0, 48 * 3600},
        {"two minutes", 0x0001, Kind::About, 2, 7200},
        {"two hours", 0x003C, Kind::About, 120, 7200 + 1800 + 600},
        {"short form ignores bits 14:8", 0x7F01, Kind::About, 2, 7200},
        {"short form 254", 0x00FE, Kind::About, 508, 508 * 75 + 600},
        {"more than 508 minutes", 0x00FF, Kind::MoreThan, 508, 48 * 3600},
        {"extended, no time", 0x8000, Kind::Unknown, 0, 48 * 3600},
        {"extended, ten hours", 0x812C, Kind::About, 600, 36000 + 9000 + 600},
        {"extended 255 is a time", 0x80FF, Kind::About, 510, 510 * 75 + 600},
        {"extended, forty hours", 0x84B0, Kind::About, 2400, 144000 + 36000 + 600},
        {"extended, more than 65532 minutes", 0xFFFF, Kind::MoreThan, 65532, 4294967},
    };
    for (const Case& c : cases)
    {
        const SecureEraseTime::Estimate estimate = SecureEraseTime::Decode(c.word);
        EXPECT_EQ(estimate.kind, c.kind) << c.name;
        EXPECT_EQ(estimate.minutes, c.minutes) << c.name;
        EXPECT_EQ(SecureEraseTime::TimeoutSeconds(estimate), c.timeout) << c.name;
    }
}

// The normal erase reads word 89, the enhanced one word 90 (little-endian); a page too short to
// hold the word gives no time.
TEST(SecureEraseTime, WordOfTheModeFromTheIdentifyPage)
{
    std::vector<uint8_t> page(512, 0);
    page[89 * 2] = 0x2C;
    page[89 * 2 + 1] = 0x81;
    page[90 * 2] = 0x3C;
    const SecureEraseTime::Estimate normal = SecureEraseTime::FromIdentify(page.data(), 512, false);
    EXPECT_EQ(normal.kind, Kind::About);
    EXPECT_EQ(normal.minutes, 600u);
    const SecureEraseTime::Estimate enhanced = SecureEraseTime::FromIdentify(page.data(), 512, true);
    EXPECT_EQ(enhanced.kind, Kind::About);
    EXPECT_EQ(enhanced.minutes, 120u);
    EXPECT_EQ(SecureEraseTime::FromIdentify(page.data(), 181, true).kind, Kind::Unknown);
    EXPECT_EQ(SecureEraseTime::FromIdentify(page.data(), 180, false).kind, Kind::About);
    EXPECT_EQ(SecureEraseTime::FromIdentify(page.data(), 179, false).kind, Kind::Unknown);
    EXPECT_EQ(SecureEraseTime::FromIdentify(nullptr, 512, false).kind, Kind::Unknown);
}

// What the prompt says for each kind of answer.
TEST(SecureEraseTime, PromptLine)
{
    struct Case
    {
        uint16_t word;
        const char* line;
    };
    const Case cases[] = {
        {0x0000, "The drive does not say how long the erase takes; the tool waits up to 48 hours for it to finish."},
        {0x000F, "The drive expects the erase to take about 30 minutes; the tool waits up to 2 hours for it to "
                 "finish."},
        {0x812C, "The drive expects the erase to take about 10 hours; the tool waits up to 12 hours 40 minutes for "
                 "it to finish."},
        {0x00FF, "The drive expects the erase to take more than 8 hours 28 minutes; the tool waits up to 48 hours "
                 "for it to finish."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecureEraseTime::Describe(SecureEraseTime::Decode(c.word)), c.line) << c.word;
}

// A path that carries less than the kernel (the LSI frame's 16-bit seconds) cuts the time-out to
// what it carries; the prompt then tells that wait in whole minutes, says why, and warns when the
// drive expects to need it all or more.
TEST(SecureEraseTime, APathThatCarriesLessCutsTheWaitAndSaysSo)
{
    const std::string cut = "the tool waits up to 18 hours 12 minutes for it to finish, the longest its connection to "
                            "the drive can carry.";
    struct Case
    {
        uint16_t word;
        int32_t timeout;
        std::string line;
    };
    const Case cases[] = {
        {0x0000, 65535, "The drive does not say how long the erase takes; " + cut},
        {0x00FF, 65535, "The drive expects the erase to take more than 8 hours 28 minutes; " + cut},
        {0x8258, 65535,
         "The drive expects the erase to take about 20 hours; " + cut + "\n" + SecureEraseTime::TooShortWarning},
        {0x8222, 65535,
         "The drive expects the erase to take about 18 hours 12 minutes; " + cut + "\n" +
             SecureEraseTime::TooShortWarning},
        {0x812C, 45600,
         "The drive expects the erase to take about 10 hours; the tool waits up to 12 hours 40 minutes for it to "
         "finish."},
    };
    for (const Case& c : cases)
    {
        SecureEraseTime::Estimate estimate = SecureEraseTime::Decode(c.word);
        estimate.longestSeconds = 65535;
        EXPECT_EQ(SecureEraseTime::TimeoutSeconds(estimate), c.timeout) << c.word;
        EXPECT_EQ(SecureEraseTime::Describe(estimate), c.line) << c.word;
    }
}

} // namespace
