#include "features/settings/NumericText.h"

#include <algorithm>
#include <cctype>

bool HasDigit(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}
