/*
 * Checks the name constants for products, OEMs and protocols, and the two tests that sort a
 * product text into the NVMe or SATA line. Tables drive most of it: one pairs constants with
 * identifier and text and is run against the lookup by identifier, the two others pair a product
 * text with its expected line and go through one shared helper. The tests only read these tables
 * and keep no other state, so they can run in any order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "products/Products.h"

namespace
{

// Texts whose spelling differs from their identifier, or keeps an underscore the others lose.
struct ConstantText
{
    // Holds the address, so building the table never reads the string, and the lookup's result can
    // be compared with the constant itself.
    const std::string* constant;
    const char* identifier;
    const char* text;
};

// No single rule leads from identifier to text: Drisdel_10 turns its underscore into a blank,
// while Kelmira_DC keeps it. That is why both spellings are written out in each row.
const std::vector<ConstantText> kSpelledTexts = {
    {&PRODUCTS::Olvast_2, "Olvast_2", "Olvast 2"},
    {&PRODUCTS::Olvast_SLC, "Olvast_SLC", "Olvast SLC"},
    {&PRODUCTS::Merrowick_X8, "Merrowick_X8", "Merrowick X8"},
    {&PRODUCTS::Drisdel_10, "Drisdel_10", "Drisdel 10"},
    {&PRODUCTS::DrisdelSE_L95, "DrisdelSE_L95", "DrisdelSE L95"},
    {&PRODUCTS::DrisdelSE_L95_E, "DrisdelSE_L95_E", "DrisdelSE_L95_E"},
    {&PRODUCTS::Kelmira_DC, "Kelmira_DC", "Kelmira_DC"},
    {&PRODUCTS::Kelmira_E, "Kelmira_E", "Kelmira_E"},
    {&PRODUCTS::Kastrin_Pelunai, "Kastrin_Pelunai", "Kastrin Pelunai"},
    {&PRODUCTS::Iskarn_SLC_Refresh, "Iskarn_SLC_Refresh", "Iskarn SLC Refresh"},
    {&PRODUCTS::DunvarraRefresh, "DunvarraRefresh", "DunvarraRefresh"},
    {&PRODUCTS::ZandrelRefresh2535, "ZandrelRefresh2535", "ZandrelRefresh2535"},
};

TEST(ProductConstants, TextsAreTheStoredSpellings)
{
    for (const ConstantText& c : kSpelledTexts)
    {
        // Names the row in a failure message, as the checks below are the same lines for each row.
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(*c.constant, c.text);
        const std::string* found = FindProductConstant(c.identifier);
        // A missing constant ends the whole test here, so the rows after it are not checked.
        ASSERT_NE(found, nullptr);
        // Compares addresses, not texts: a lookup that returned a copy with the same spelling
        // would fail.
        EXPECT_EQ(found, c.constant);
    }
}

TEST(ProductConstants, LookupByIdentifier)
{
    // Rule tables name constants by identifier; the text is not an identifier.
    EXPECT_EQ(FindProductConstant("Olvast 2"), nullptr);
    // Differs from the product name only in its first letter's case, so the lookup has to be
    // case-sensitive.
    EXPECT_EQ(FindProductConstant("olvast"), nullptr);
    EXPECT_EQ(FindProductConstant(""), nullptr);
    // Must be an ASSERT, because the next line dereferences the same result.
    ASSERT_NE(FindProductConstant("Velmoor"), nullptr);
    EXPECT_EQ(*FindProductConstant("Velmoor"), "Velmoor");

    EXPECT_EQ(FindOemConstant("Generic"), &OEMS::Generic);
    EXPECT_EQ(FindOemConstant("Vylo"), &OEMS::Vylo);
    EXPECT_EQ(FindOemConstant("generic"), nullptr);
    EXPECT_EQ(FindProtocolConstant("NVME"), &PROTOCOLS::NVME);
    // The identifier is all capitals, so this mixed-case form finds nothing.
    EXPECT_EQ(FindProtocolConstant("NVMe"), nullptr);
    EXPECT_EQ(PROTOCOLS::ATA, "ATA");
    EXPECT_EQ(PROTOCOLS::SCSI, "SCSI");
}

// The one line a text is expected to belong to. None means that both line tests must answer false.
enum class Line
{
    None,
    NVMe,
    SATA
};

struct LineCase
{
    std::string product;
    Line line;
};

// Every family by its text, with the product line it belongs to.
const std::vector<LineCase> kEveryFamily = {
    {"Corvane", Line::None},          {"Tuskel", Line::None},
    {"Pelgrade", Line::None},         {"Quenmark", Line::NVMe},
    {"Lirabel", Line::None},          {"Sondrin", Line::None},
    {"Hoskar", Line::None},           {"Brannock", Line::None},
    {"Felvane", Line::SATA},          {"Garrow", Line::NVMe},
    {"Tindrel", Line::None},          {"Olvast", Line::None},
    {"Olvast 2", Line::None},         {"Olvast SLC", Line::None},
    {"Merrowick", Line::NVMe},        {"Merrowick X8", Line::NVMe},
    {"Drisdel 10", Line::SATA},       {"Drisdel 3", Line::SATA},
    {"DrisdelSE HD", Line::SATA},     {"DrisdelSE L95", Line::SATA},
    {"DrisdelSE_L95_E", Line::SATA},  {"Quistral", Line::None},
    {"Nerevan", Line::None},          {"Polvary", Line::SATA},
    {"Strenn", Line::None},           {"Wendmore", Line::None},
    {"Velmoor", Line::None},          {"Azdrel", Line::None},
    {"Kelmira", Line::None},          {"Kelmira540", Line::None},
    {"Kelmira_DC", Line::None},       {"Kelmira_E", Line::None},
    {"Tessarine", Line::None},        {"Ubrel", Line::None},
    {"Fannock", Line::NVMe},          {"Rhosmere", Line::None},
    {"Dunvarra", Line::NVMe},         {"DunvarraRefresh", Line::NVMe},
    {"Galdrin", Line::None},          {"Galdrin Refresh", Line::None},
    {"Iskarn MLC", Line::None},       {"Iskarn SLC Refresh", Line::None},
    {"Voltrane", Line::None},         {"Mirsk", Line::None},
    {"MirskPro", Line::None},         {"Plavind", Line::None},
    {"Orrisk", Line::None},           {"Orrisk Plus", Line::None},
    {"Belvorn", Line::SATA},          {"Belvorn3", Line::SATA},
    {"Zandrel", Line::None},          {"ZandrelRefresh", Line::None},
    {"ZandrelRefresh2", Line::None},  {"ZandrelRefresh2535", Line::None},
    {"ZandrelRefresh535", Line::None}, {"ZandrelRefreshBinary", Line::None},
    {"ZandrelRefreshBinary535", Line::None},
    {"Kastrin", Line::SATA},          {"Kastrin HD", Line::SATA},
    {"Kastrin Pelunai", Line::SATA},  {"Kastrin M2", Line::SATA},
};

// Texts that are not families: how the two tests treat case, blanks and containment.
const std::vector<LineCase> kOtherTexts = {
    {"", Line::None},
    {"merrowick x8", Line::None},      // equality keeps the case
    {"Merrowick ", Line::None},        // and the length
    {"Merrowick_X8", Line::None},      // the text has a blank there
    {"Garrow2", Line::None},
    {"KASTRIN M2", Line::SATA},        // containment ignores case
    {"belvorn3", Line::SATA},
    {"Vexel Belvorn Refresh", Line::SATA},
    {"xKaStRiNx", Line::SATA},
    {"drisdel 10", Line::None},        // equality keeps the case
    {"DrisdelSE_L95", Line::None},     // the text has a blank there
    {"Polvary ", Line::None},
    {"Felvane2", Line::None},
};

// Asks both line tests about each text, so a wrong extra match fails too: "Merrowick X8" must be
// true for NVMe and also false for SATA.
void ExpectLine(const LineCase& c)
{
    // The quotes make a trailing blank, as in "Merrowick ", visible in the failure message.
    SCOPED_TRACE("product \"" + c.product + "\"");
    EXPECT_EQ(IsNVMeProductLine(c.product), c.line == Line::NVMe);
    EXPECT_EQ(IsSATAProductLine(c.product), c.line == Line::SATA);
}

TEST(ProductLines, EveryFamilyBelongsToItsLine)
{
    for (const LineCase& c : kEveryFamily)
    {
        ExpectLine(c);
    }
}

TEST(ProductLines, CaseBlanksAndContainment)
{
    // SATA matching has to mix two rules: "belvorn3" is accepted in lower case, while "drisdel 10"
    // is refused.
    for (const LineCase& c : kOtherTexts)
    {
        ExpectLine(c);
    }
}

} // namespace
