#pragma once

#include <array>
#include <cstddef>

// The SMART attribute name table: one row per attribute ID, a default name and up to two
// variants, each tied to a product line and OEM customer. SmartAttribute::GetDescription walks
// it; the rows read like the list they were taken from.
namespace SmartAttributeNames
{

// Who a variant is for.
enum class Variant
{
    None,
    SataSarn, // the maker's SATA line, OEM customer Sarn
    SataVylo, // the maker's SATA line, OEM customer Vylo
    Nvme,     // the maker's NVMe line
};

struct Alternative
{
    Variant when = Variant::None;
    const char* text = nullptr;
};

struct Row
{
    const char* id;
    const char* defaultText;
    std::array<Alternative, 2> variants;
};

extern const std::array<Row, 79> Table;

} // namespace SmartAttributeNames
