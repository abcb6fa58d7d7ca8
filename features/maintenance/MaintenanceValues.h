#pragma once

#include <cstdint>
#include <string>

// Values typed for the erasing features, read whole before anything narrows them: a number that
// only fits its field after its high bits are dropped would erase something other than typed.
class MaintenanceValues
{
public:
    // True when the text is one or more decimal digits whose value is at most `maximum`; the
    // value is stored then. Signs, blanks, "." and hexadecimal are refused, as is any overflow.
    static bool ParseDecimal(const std::string& text, uint64_t maximum, uint64_t& value);
};
