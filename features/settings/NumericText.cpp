/*
 * Tests whether text starts like a decimal number.
 */
#include "features/settings/NumericText.h"

#include <cctype>

// " -7" passes, while "-" fails because no digit follows the sign.
bool ReadsAsNumber(const std::string& text)
{
    size_t position = 0;
    // The cast matters: isspace is undefined for negative char values.
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    if (position < text.size() && (text[position] == '-' || text[position] == '+'))
        ++position;
    return position < text.size() && std::isdigit(static_cast<unsigned char>(text[position]));
}
