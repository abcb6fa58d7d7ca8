#pragma once

#include <string>

// Whether a value typed for a drive setting starts with a number the decimal conversion can
// read: optional leading blanks, an optional sign, then a digit. The numeric-text test lets "",
// "." and "-" through and the conversion reads those, and letters, as 0, so a setting that takes
// a number asks this too: a typo must not write 0 to a drive. Readings such as "1.5" as 1 stay.
bool ReadsAsNumber(const std::string& text);
