#pragma once

#include <string>

// Whether a value typed for a drive setting starts with a number the decimal conversion can
// read: optional leading blanks, an optional sign, then a digit. The numeric-text test lets "",
// "." and "-" through and the conversion reads those, and letters, as 0, so a setting that takes
// a number asks this too: a typo must not write 0 to a drive. Readings such as "1.5" as 1 stay.
bool ReadsAsNumber(const std::string& text);

// A whole decimal number: numeric, starts with a number, and holds no decimal point. Where a
// value counts sectors, "0.5" read as 0 would mean "to the end of the drive" and "0.9" as LBA 0
// would start somewhere else than asked, so a value with a fraction is refused, not cut.
bool IsWholeNumber(const std::string& text);

// Hexadecimal text that holds a number: hexadecimal digits, an optional "0x" or "0X" prefix, and
// at least one digit after it. The hexadecimal test lets "" and the prefix alone through, and
// the conversion reads them as 0.
bool IsHexNumber(const std::string& text);
