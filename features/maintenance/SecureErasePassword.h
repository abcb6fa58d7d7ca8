#pragma once

#include <string>

// The user password a secure erase sets for the length of one run. It comes from the build
// setting QUILLON_SECURE_ERASE_PASSWORD (1 to 32 bytes), is never logged, shown or recorded, and
// tests may put another one in place for the life of an Override.
class SecureErasePassword
{
public:
    static constexpr size_t MaximumBytes = 32;

    static std::string Get();

    class Override
    {
    public:
        explicit Override(const std::string& password);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        bool hadPrevious_;
        std::string previous_;
    };
};
