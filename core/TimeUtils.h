#pragma once

#include <cstdint>
#include <string>

// The local date and time as seven fields. The sub-second field is always 0.
struct LocalDateTime
{
    int32_t day = 0;        // 1-31
    int32_t month = 0;      // 1-12
    int32_t year = 0;       // four digits
    int32_t subSecond = 0;  // always 0
    int32_t second = 0;     // 0-60
    int32_t minute = 0;     // 0-59
    int32_t hour = 0;       // 0-23
};

// Fills the record from the current local time; every field 0 when the conversion fails.
void GetLocalDateTime(LocalDateTime& record);
// Display form MM/DD/YYYY HH:MM:SS:00 (without date HH:MM:SS:00); file-name form
// MM-DD-YYYY_HH-MM-SS-00 (without date HH-MM-SS-00).
std::string FormatDateTime(const LocalDateTime& record, bool fileNameForm, bool withDate);
std::string GetCurrentDateTimeText(bool fileNameForm, bool withDate);
std::string GetDateTimeText(bool fileNameForm);  // with the date
std::string GetDisplayDateTimeText();            // display form with the date
std::string FormatDisplayDateTime(const LocalDateTime& record);
int32_t GetCurrentSecond();
int32_t GetCurrentSubSecond();  // always 0
