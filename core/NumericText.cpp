/*
 * Refuses typed text that the number conversions would quietly read as 0 or cut short, with
 * IsWholeNumber building on ReadsAsNumber.
 */
#include "core/NumericText.h"

#include <cctype>

#include "core/StringConversions.h"

bool ReadsAsNumber(const std::string& text)
{
    size_t position = 0;
    // The cast matters: isspace and isdigit are undefined for negative char values.
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    if (position < text.size() && (text[position] == '-' || text[position] == '+'))
        ++position;
    return position < text.size() && std::isdigit(static_cast<unsigned char>(text[position]));
}

bool IsWholeNumber(const std::string& text)
{
    return IsNumeric(text) && ReadsAsNumber(text) && text.find('.') == std::string::npos;
}

bool IsHexNumber(const std::string& text)
{
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // "0x" alone fails 2 > 2, while "0x1" passes with 3.
    return IsHexString(text) && text.size() > (prefixed ? 2u : 0u);
}
