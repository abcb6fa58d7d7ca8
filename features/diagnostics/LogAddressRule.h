#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace DeviceManagement
{
class Device;
}

namespace ReadLog
{

// One row of the table that picks an ATA vendor log's address by product and firmware revision:
// the product test, the revision test, the address. The first row that fits wins.
struct LogAddressRule
{
    enum class Product : uint8_t
    {
        Equals,         // the Product text equals one of the names (case-sensitive)
        ContainsNoCase, // the Product text holds the first name, letter case ignored
    };
    enum class Revision : uint8_t
    {
        Any,
        Below,   // revision < text
        AtMost,  // revision <= text
        AtLeast, // revision >= text
    };

    Product productTest;
    std::span<const std::string* const> products;
    Revision revisionTest;
    const char* revision;
    uint8_t address;

    // The address of the first fitting rule, or `fallback`. Without a device, or with a firmware
    // text of four characters or fewer, no rule applies.
    static uint8_t Choose(const DeviceManagement::Device* device, std::span<const LogAddressRule> rules,
                          uint8_t fallback);
};

} // namespace ReadLog
