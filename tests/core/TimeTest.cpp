/*
 * Checks the text forms of a local time and the arithmetic of Stopwatch. Formatting is tried first
 * on a fixed LocalDateTime, where the exact text can be compared, and then on the real clock,
 * where just length, separators and ranges can be. Stopwatch takes its clock as a function, so a
 * hand-moved clock gives exact elapsed values; the last test uses its default clock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Stopwatch.h"
#include "core/TimeUtils.h"

namespace
{

TEST(TimeFormat, DisplayAndFileNameForms)
{
    // Single-digit fields bring out the zero padding, and day 5 with month 3 shows that the month
    // is written first.
    LocalDateTime when;
    when.day = 5;
    when.month = 3;
    when.year = 2026;
    when.hour = 7;
    when.minute = 4;
    when.second = 9;
    struct Case
    {
        bool fileName;
        bool withDate;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {false, true, "03/05/2026 07:04:09:00"},
        {false, false, "07:04:09:00"},
        {true, true, "03-05-2026_07-04-09-00"},
        {true, false, "07-04-09-00"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FormatDateTime(when, c.fileName, c.withDate), c.expected);
    }
    EXPECT_EQ(FormatDisplayDateTime(when), "03/05/2026 07:04:09:00");
    // A default value has all fields zero and is printed as it stands, without a range check on
    // month or day.
    EXPECT_EQ(FormatDisplayDateTime(LocalDateTime{}), "00/00/0000 00:00:00:00");
}

TEST(TimeFormat, CurrentTimeHasTheFixedShape)
{
    LocalDateTime now;
    GetLocalDateTime(now);
    EXPECT_GE(now.year, 2000);
    EXPECT_EQ(now.subSecond, 0);
    EXPECT_EQ(GetCurrentSubSecond(), 0);
    // 60 is allowed because a leap second can be reported that way.
    int second = GetCurrentSecond();
    EXPECT_TRUE(second >= 0 && second <= 60);

    std::string fileName = GetDateTimeText(true);
    ASSERT_EQ(fileName.size(), std::string("MM-DD-YYYY_HH-MM-SS-00").size());
    EXPECT_EQ(fileName.substr(fileName.size() - 3), "-00");
    EXPECT_EQ(fileName.find_first_not_of("0123456789-_"), std::string::npos);

    std::string display = GetDisplayDateTimeText();
    EXPECT_EQ(display.size(), std::string("MM/DD/YYYY HH:MM:SS:00").size());
    EXPECT_EQ(display[2], '/');
    EXPECT_EQ(display[10], ' ');
    EXPECT_EQ(GetCurrentDateTimeText(false, false).size(), std::string("HH:MM:SS:00").size());
}

// A clock the test moves by hand.
double fakeNow = 0.0;
double FakeClock()
{
    return fakeNow;
}

TEST(StopwatchTest, OffsetCancelsAndClockGoingBackGivesZero)
{
    fakeNow = 1000.0;
    // The offset shifts the start and every later reading alike, so it cancels out: 1001.5 against
    // 1000 gives 1.5 s, not 11.5.
    Stopwatch watch(10.0, &FakeClock);
    EXPECT_DOUBLE_EQ(watch.GetOffset(), 10.0);
    EXPECT_EQ(watch.ElapsedMicroseconds(), 0u);
    EXPECT_DOUBLE_EQ(watch.ElapsedSeconds(), 0.0);

    fakeNow = 1001.5;
    EXPECT_EQ(watch.ElapsedMicroseconds(), 1500000u);
    EXPECT_DOUBLE_EQ(watch.ElapsedSeconds(), 1.5);

    fakeNow = 999.0;  // the system clock was set back
    // One second before the start is negative in seconds, but the microsecond count is unsigned
    // and stops at 0 instead of wrapping round.
    EXPECT_LT(watch.ElapsedSeconds(), 0.0);
    EXPECT_EQ(watch.ElapsedMicroseconds(), 0u);
}

TEST(StopwatchTest, RealClockRunsForward)
{
    Stopwatch watch(-5.0);
    EXPECT_GE(watch.ElapsedSeconds(), 0.0);
    EXPECT_GT(Stopwatch::RealTimeNow(), 1.0e9);
}

}  // namespace
