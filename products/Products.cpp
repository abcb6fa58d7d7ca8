/*
 * Turns constant identifiers into the product, OEM and protocol texts, and tells whether a product
 * text belongs to the NVMe or the SATA families. Two kinds of string meet here: the lookups take
 * an identifier such as "Drisdel_10", the two predicates take the stored text, "Drisdel 10". The
 * tables hold pointers to the constants, so a lookup hands back the constant itself. Lookups and
 * predicates alike scan constant tables from the first row, so they share no changing state and
 * need no order of calls.
 */
#include "products/Products.h"

#include <array>
#include <utility>

#include "core/StringConversions.h"

namespace PRODUCTS
{
// A family the product module knows by name but no rule assigns; not part of the shared header.
const std::string Velmoor = "Velmoor";
} // namespace PRODUCTS

namespace
{

using NamedText = std::pair<const char*, const std::string*>;

// Identifier to constant, in the order of the constants.
const std::array<NamedText, 61> kProducts = {{
    {"Corvane", &PRODUCTS::Corvane},
    {"Tuskel", &PRODUCTS::Tuskel},
    {"Pelgrade", &PRODUCTS::Pelgrade},
    {"Quenmark", &PRODUCTS::Quenmark},
    {"Lirabel", &PRODUCTS::Lirabel},
    {"Sondrin", &PRODUCTS::Sondrin},
    {"Hoskar", &PRODUCTS::Hoskar},
    {"Brannock", &PRODUCTS::Brannock},
    {"Felvane", &PRODUCTS::Felvane},
    {"Garrow", &PRODUCTS::Garrow},
    {"Tindrel", &PRODUCTS::Tindrel},
    {"Olvast", &PRODUCTS::Olvast},
    {"Olvast_2", &PRODUCTS::Olvast_2},
    {"Olvast_SLC", &PRODUCTS::Olvast_SLC},
    {"Merrowick", &PRODUCTS::Merrowick},
    {"Merrowick_X8", &PRODUCTS::Merrowick_X8},
    {"Drisdel_10", &PRODUCTS::Drisdel_10},
    {"Drisdel_3", &PRODUCTS::Drisdel_3},
    {"DrisdelSE_HD", &PRODUCTS::DrisdelSE_HD},
    {"DrisdelSE_L95", &PRODUCTS::DrisdelSE_L95},
    {"DrisdelSE_L95_E", &PRODUCTS::DrisdelSE_L95_E},
    {"Quistral", &PRODUCTS::Quistral},
    {"Nerevan", &PRODUCTS::Nerevan},
    {"Polvary", &PRODUCTS::Polvary},
    {"Strenn", &PRODUCTS::Strenn},
    {"Wendmore", &PRODUCTS::Wendmore},
    {"Velmoor", &PRODUCTS::Velmoor},
    {"Azdrel", &PRODUCTS::Azdrel},
    {"Kelmira", &PRODUCTS::Kelmira},
    {"Kelmira540", &PRODUCTS::Kelmira540},
    {"Kelmira_DC", &PRODUCTS::Kelmira_DC},
    {"Kelmira_E", &PRODUCTS::Kelmira_E},
    {"Tessarine", &PRODUCTS::Tessarine},
    {"Ubrel", &PRODUCTS::Ubrel},
    {"Fannock", &PRODUCTS::Fannock},
    {"Rhosmere", &PRODUCTS::Rhosmere},
    {"Dunvarra", &PRODUCTS::Dunvarra},
    {"DunvarraRefresh", &PRODUCTS::DunvarraRefresh},
    {"Galdrin", &PRODUCTS::Galdrin},
    {"Galdrin_Refresh", &PRODUCTS::Galdrin_Refresh},
    {"Iskarn_MLC", &PRODUCTS::Iskarn_MLC},
    {"Iskarn_SLC_Refresh", &PRODUCTS::Iskarn_SLC_Refresh},
    {"Voltrane", &PRODUCTS::Voltrane},
    {"Mirsk", &PRODUCTS::Mirsk},
    {"MirskPro", &PRODUCTS::MirskPro},
    {"Plavind", &PRODUCTS::Plavind},
    {"Orrisk", &PRODUCTS::Orrisk},
    {"Orrisk_Plus", &PRODUCTS::Orrisk_Plus},
    {"Belvorn", &PRODUCTS::Belvorn},
    {"Belvorn3", &PRODUCTS::Belvorn3},
    {"Zandrel", &PRODUCTS::Zandrel},
    {"ZandrelRefresh", &PRODUCTS::ZandrelRefresh},
    {"ZandrelRefresh2", &PRODUCTS::ZandrelRefresh2},
    {"ZandrelRefresh2535", &PRODUCTS::ZandrelRefresh2535},
    {"ZandrelRefresh535", &PRODUCTS::ZandrelRefresh535},
    {"ZandrelRefreshBinary", &PRODUCTS::ZandrelRefreshBinary},
    {"ZandrelRefreshBinary535", &PRODUCTS::ZandrelRefreshBinary535},
    {"Kastrin", &PRODUCTS::Kastrin},
    {"Kastrin_HD", &PRODUCTS::Kastrin_HD},
    {"Kastrin_Pelunai", &PRODUCTS::Kastrin_Pelunai},
    {"Kastrin_M2", &PRODUCTS::Kastrin_M2},
}};

// The array length has to equal the number of rows. A row too many does not compile, but a length
// left too high does, and fills the end with null names that FindNamed would then compare with a
// string.
const std::array<NamedText, 14> kOems = {{
    {"Oemra", &OEMS::Oemra},
    {"Brenta", &OEMS::Brenta},
    {"Kolva", &OEMS::Kolva},
    {"Sarn", &OEMS::Sarn},
    {"Vylo", &OEMS::Vylo},
    {"Nask", &OEMS::Nask},
    {"Tirra", &OEMS::Tirra},
    {"Hembo", &OEMS::Hembo},
    {"Generic", &OEMS::Generic},
    {"Qimra", &OEMS::Qimra},
    {"Dorv", &OEMS::Dorv},
    {"Mavik", &OEMS::Mavik},
    {"Pruna", &OEMS::Pruna},
    {"Yelso", &OEMS::Yelso},
}};

const std::array<NamedText, 3> kProtocols = {{
    {"ATA", &PROTOCOLS::ATA},
    {"NVME", &PROTOCOLS::NVME},
    {"SCSI", &PROTOCOLS::SCSI},
}};

// The NVMe families, in the order they are tested.
const std::array<const std::string*, 7> kNVMeLine = {{
    &PRODUCTS::Merrowick,
    &PRODUCTS::Merrowick_X8,
    &PRODUCTS::Fannock,
    &PRODUCTS::Dunvarra,
    &PRODUCTS::DunvarraRefresh,
    &PRODUCTS::Quenmark,
    &PRODUCTS::Garrow,
}};

// SATA families recognised by any text that holds their name, letter case ignored.
const std::array<const std::string*, 2> kSATALineContained = {{
    &PRODUCTS::Belvorn,
    &PRODUCTS::Kastrin,
}};

// SATA families recognised by an exact text only.
const std::array<const std::string*, 7> kSATALineExact = {{
    &PRODUCTS::Polvary,
    &PRODUCTS::Drisdel_10,
    &PRODUCTS::Drisdel_3,
    &PRODUCTS::DrisdelSE_L95,
    &PRODUCTS::DrisdelSE_L95_E,
    &PRODUCTS::DrisdelSE_HD,
    &PRODUCTS::Felvane,
}};

// Returns the pointer stored in the first matching row, so the caller does not own the result. If
// a name were entered twice, the later row would never be reached.
template <size_t N>
const std::string* FindNamed(const std::array<NamedText, N>& table, const std::string& identifier)
{
    for (const NamedText& entry : table)
    {
        // Compares content, case included: "Olvast_2" matches, while "olvast_2" and the stored
        // text "Olvast 2" do not.
        if (identifier == entry.first)
        {
            return entry.second;
        }
    }
    return nullptr;
}

} // namespace

// "Merrowick X8" needs its own row because equality with "Merrowick" does not cover it; a new
// variant of a listed family stays outside until it gets one too.
bool IsNVMeProductLine(const std::string& product)
{
    for (const std::string* family : kNVMeLine)
    {
        if (product == *family)
        {
            return true;
        }
    }
    return false;
}

// The first loop lets in variants that have no row: "Belvorn3" and "Kastrin HD" pass there. This
// is not the opposite of IsNVMeProductLine, since "Corvane" is false in both.
bool IsSATAProductLine(const std::string& product)
{
    for (const std::string* family : kSATALineContained)
    {
        // The product is the text searched and the family the part sought; swapped, "Kastrin HD"
        // would no longer pass through "Kastrin".
        if (ContainsNoCase(product, *family))
        {
            return true;
        }
    }
    for (const std::string* family : kSATALineExact)
    {
        if (product == *family)
        {
            return true;
        }
    }
    return false;
}

// Also answers for "Velmoor", which the header does not declare, so other files can reach that
// text by its identifier.
const std::string* FindProductConstant(const std::string& identifier)
{
    return FindNamed(kProducts, identifier);
}

const std::string* FindOemConstant(const std::string& identifier)
{
    return FindNamed(kOems, identifier);
}

const std::string* FindProtocolConstant(const std::string& identifier)
{
    return FindNamed(kProtocols, identifier);
}
