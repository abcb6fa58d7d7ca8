#include "products/ProductText.h"

#include <cctype>

namespace ProductText
{

std::string UpperCase(const std::string& text)
{
    std::string upper(text);
    for (char& c : upper)
    {
        // toupper takes an unsigned char value; a plain char above 0x7F would be negative.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

} // namespace ProductText
