#pragma once

#include <string>

namespace ProductText
{

// A copy with every character upper-cased by the standard toupper, the form in which the rules
// compare model numbers, serial numbers and firmware revisions.
std::string UpperCase(const std::string& text);

} // namespace ProductText
