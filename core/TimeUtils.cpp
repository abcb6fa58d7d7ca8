/*
 * Reads the local clock into a record of fields and formats such a record for display or for a
 * file name. The text functions without a record argument go through GetCurrentDateTimeText, which
 * takes one reading and hands it to FormatDateTime. Each such call reads the clock anew, so values
 * that must belong to one moment have to come from a single LocalDateTime.
 */
#include "core/TimeUtils.h"

#include <ctime>

#include "core/StringConversions.h"

namespace
{
std::string Field(int32_t value, int width)
{
    // A negative value cast to uint64_t would turn into a twenty-digit number, -1 into
    // 18446744073709551615.
    if (value < 0)
    {
        return ToSignedDecimalString(value, width);
    }
    return ToDecimalString(static_cast<uint64_t>(value), width);
}
}  // namespace

void GetLocalDateTime(LocalDateTime& record)
{
    // Cleared before the clock is read, so a failed conversion leaves zeros instead of the
    // caller's old values.
    record = LocalDateTime{};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
    {
        return;
    }
    record.day = local.tm_mday;
    // tm_mon counts from 0 and tm_year from 1900, so 11 and 124 become month 12 and year 2024.
    record.month = local.tm_mon + 1;
    record.year = local.tm_year + 1900;
    record.subSecond = 0;
    record.second = local.tm_sec;
    record.minute = local.tm_min;
    record.hour = local.tm_hour;
}

std::string FormatDateTime(const LocalDateTime& record, bool fileNameForm, bool withDate)
{
    std::string text;
    if (withDate)
    {
        const char* separator = fileNameForm ? "-" : "/";
        text += Field(record.month, 2) + separator + Field(record.day, 2) + separator +
                Field(record.year, 4) + (fileNameForm ? "_" : " ");
    }
    const char* timeSeparator = fileNameForm ? "-" : ":";
    text += Field(record.hour, 2) + timeSeparator + Field(record.minute, 2) + timeSeparator +
            Field(record.second, 2) + timeSeparator + Field(record.subSecond, 2);
    return text;
}

std::string GetCurrentDateTimeText(bool fileNameForm, bool withDate)
{
    LocalDateTime now;
    GetLocalDateTime(now);
    return FormatDateTime(now, fileNameForm, withDate);
}

std::string GetDateTimeText(bool fileNameForm)
{
    return GetCurrentDateTimeText(fileNameForm, true);
}

std::string GetDisplayDateTimeText()
{
    return GetCurrentDateTimeText(false, true);
}

std::string FormatDisplayDateTime(const LocalDateTime& record)
{
    return FormatDateTime(record, false, true);
}

int32_t GetCurrentSecond()
{
    LocalDateTime now;
    GetLocalDateTime(now);
    return now.second;
}

int32_t GetCurrentSubSecond()
{
    LocalDateTime now;
    GetLocalDateTime(now);
    return now.subSecond;
}
