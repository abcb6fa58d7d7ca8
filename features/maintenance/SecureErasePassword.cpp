/*
 * Supplies the password from one of two sources: a process-wide override while one is set,
 * otherwise the build's text, decoded on the first call that needs it and then kept. Override
 * objects save the value they replace, so nested ones must end in reverse order of creation.
 */
#include "features/maintenance/SecureErasePassword.h"

#include <optional>

#ifndef QUILLON_SECURE_ERASE_PASSWORD_HEX
#error "the build sets QUILLON_SECURE_ERASE_PASSWORD_HEX from the QUILLON_SECURE_ERASE_PASSWORD setting"
#endif

namespace
{
std::optional<std::string> overridden;

// The setting travels as hexadecimal digits so that no character of it can change the compiler's
// command line.
std::string FromHex(const char* digits)
{
    auto nibble = [](char ch) -> int
    {
        if (ch >= '0' && ch <= '9')
            return ch - '0';
        if (ch >= 'a' && ch <= 'f')
            return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F')
            return ch - 'A' + 10;
        return -1;
    };
    std::string text;
    // Two digits make one byte: "4a" gives 4 * 16 + 10 = 74. An odd last digit is dropped.
    for (size_t i = 0; digits[i] != '\0' && digits[i + 1] != '\0'; i += 2)
    {
        const int high = nibble(digits[i]);
        const int low = nibble(digits[i + 1]);
        if (high < 0 || low < 0)
            break;
        text.push_back(static_cast<char>((high << 4) | low));
    }
    return text;
}
} // namespace

std::string SecureErasePassword::Get()
{
    if (overridden)
        return *overridden;
    static const std::string configured = FromHex(QUILLON_SECURE_ERASE_PASSWORD_HEX);
    return configured;
}

SecureErasePassword::Override::Override(const std::string& password)
    : hadPrevious_(overridden.has_value()), previous_(overridden.value_or(""))
{
    overridden = password;
}

SecureErasePassword::Override::~Override()
{
    // An inner override hands back to the outer one; the outermost returns Get() to the build's
    // setting.
    if (hadPrevious_)
        overridden = previous_;
    else
        overridden.reset();
}
