#pragma once

#include <string>

// Whether a value typed for a drive setting holds at least one decimal digit. The numeric-text
// test lets "", "." and "-" through and the conversion reads them as 0, so a setting that takes
// a number asks this too: a typo must not write 0 to a drive.
bool HasDigit(const std::string& text);
