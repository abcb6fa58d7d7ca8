/*
 * Parses digit by digit and writes the caller's value only at the end.
 */
#include "features/maintenance/MaintenanceValues.h"

bool MaintenanceValues::ParseDecimal(const std::string& text, uint64_t maximum, uint64_t& value)
{
    if (text.empty())
        return false;
    uint64_t result = 0;
    for (char ch : text)
    {
        if (ch < '0' || ch > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(ch - '0');
        // With maximum 255 and result 25, digit 6 gives 24, so 256 is refused.
        if (result > (maximum - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}
