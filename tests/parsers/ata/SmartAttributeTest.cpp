/*
 * Checks how a SMART attribute is presented: as raw text, as a breakdown of packed fields, as
 * table rows, as a message object and by name. The result depends on the attribute id and on the
 * product and OEM of the drive, so the tests build a small attribute collection with the Drive
 * helper and pass its address to the code under test. The parameterized cases cover the decoding
 * of raw values, the next tests show how those pieces are laid out in rows and objects, and the
 * last ones cover the name lookup.
 */
#include <memory>

#include "AtaParserTestSupport.h"
#include "core/AttributeCollection.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "parsers/ata/SmartAttribute.h"
#include "parsers/ata/SmartAttribute_ATA.h"
#include "products/Products.h"

namespace
{
using namespace AtaParserTest;

// Builds the drive description that the rules look at. An empty argument leaves the attribute out
// of the collection instead of storing an empty value, so "" in a test row stands for a drive that
// does not report it.
AttributeCollection Drive(const std::string& product, const std::string& oem)
{
    AttributeCollection attributes;
    if (!product.empty())
        attributes.Add(new Attribute(DevAttr::Product, product));
    if (!oem.empty())
        attributes.Add(new Attribute(DevAttr::OEM, oem));
    return attributes;
}

// One raw value with the drive it is read from and the text and breakdown expected for it.
struct RawCase
{
    // Becomes part of the test name, so it must be unique and made of letters and digits only, as
    // GoogleTest requires.
    const char* name;
    std::string product;
    std::string oem;
    std::string id;
    std::string description;
    uint64_t raw;
    // Hexadecimal where the value is shown as packed fields in most cases, decimal otherwise; the
    // erase cycles are packed and still decimal.
    std::string rawText;
    // Label and value pairs in display order; empty when no rule applies to the id, the
    // description and the drive.
    SmartAttribute::Breakdown breakdown;
};

class RawTextAndBreakdown : public ::testing::TestWithParam<RawCase>
{
};

// The normalized value 77 is the same for every case and is not checked here.
TEST_P(RawTextAndBreakdown, FollowsTheIdAndTheDrive)
{
    const RawCase& c = GetParam();
    AttributeCollection attributes = Drive(c.product, c.oem);
    // Receives a pointer to the collection, which is declared first and so outlives the attribute.
    SmartAttribute attribute(&attributes, c.id, c.description, c.raw, 77);
    EXPECT_EQ(attribute.GetRawText(), c.rawText);
    EXPECT_EQ(attribute.GetBreakdown(), c.breakdown);
    EXPECT_EQ(attribute.GetRawValue(), c.raw);
}

const std::string Sata = PRODUCTS::Belvorn;
const std::string Temperature = "Temperature";

// The packed values read from the low end. 0x1E00370023 has 16-bit fields: 0x23 is 35, 0x37 is 55
// and 0x1E is 30. 0x2371E0023 has the current value in the low 16 bits, then one byte each for the
// lowest (0x1E, 30) and highest (0x37, 55), then the counter 2. 0x364 splits into 0x64, 100
// percent, and 3 events. 0xC005A05DC gives 0x5DC, 1500, then 0x5A, 90, then 12. 0x500002710 has no
// rule for its id and prints whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawTextAndBreakdown,
    ::testing::Values(
        RawCase{"VendorSpecificZero", "", "", "BC", "Vendor Specific", 0, "0x0", {}},
        RawCase{"DecimalByDefault", "", "", "09", "Power-On Hours Count", 0x500002710, "21474846480", {}},
        RawCase{"PcbTemperature",
                "",
                "",
                "C2",
                "Temperature - Device Internal",
                35,
                "35 degree C (direct from PCB without offset)",
                {}},
        RawCase{"WideTemperatureFields",
                PRODUCTS::Zandrel,
                "",
                "BE",
                Temperature,
                0x1E00370023,
                "0x1E00370023",
                {{"Current degree C", "35"}, {"Highest degree C", "55"}, {"Lowest degree C", "30"}}},
        RawCase{"DorvSwapsHighestAndLowest",
                Sata,
                OEMS::Dorv,
                "BE",
                Temperature,
                0x1E00370023,
                "0x1E00370023",
                {{"Current degree C", "35"}, {"Highest degree C", "30"}, {"Lowest degree C", "55"}}},
        RawCase{"SataBytesAndOverTemperature",
                Sata,
                "Generic",
                "BE",
                Temperature,
                0x2371E0023,
                "0x2371E0023",
                {{"Current degree C", "35"},
                 {"Highest degree C", "55"},
                 {"Lowest degree C", "30"},
                 {"Over Temperature Counter", "2"}}},
        RawCase{"TemperatureOfAnotherDrive", "Quenmark", "", "BE", Temperature, 0x1E00370023, "0x1E00370023", {}},
        RawCase{"ThrottleStatus",
                "",
                "",
                "EA",
                "Thermal Throttle Status",
                0x364,
                "0x364",
                {{"Throttle status (%)", "100"}, {"Throttling event count", "3"}, {"Reserved", "0"}}},
        RawCase{"PowerLossTest",
                "",
                "",
                "AF",
                "Power Loss Protection Failure",
                0xC005A05DC,
                "0xC005A05DC",
                {{"Last test result (microseconds)", "1500"},
                 {"Minutes since last test", "90"},
                 {"Total number of tests", "12"}}},
        RawCase{"EraseCyclesStayDecimal",
                "",
                "",
                "AD",
                "Wear Leveling Count",
                0x000300200010,
                "12886999056",
                {{"Minimum erase cycles", "16"}, {"Maximum erase cycles", "32"}, {"Average erase cycles", "3"}}},
        RawCase{"LowerCaseIdMatchesNoRule", Sata, "", "be", Temperature, 0x23, "35", {}},
        RawCase{"OneDigitIdMatchesNoRule", "", "", "5", "Unknown", 0x10, "16", {}}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

// The breakdown rows leave the id and the normalized column empty and put label and value under
// the description and the raw text.
TEST(SmartAttributeRows, DataRowThenOneRowPerBreakdownPair)
{
    AttributeCollection attributes = Drive(PRODUCTS::Zandrel, "");
    SmartAttribute attribute(&attributes, "BE", Temperature, 0x1E00370023, 100);
    std::unique_ptr<TextTable> rows(attribute.ToTable());
    EXPECT_EQ(Rows(*rows), (std::vector<RowView>{
                               D({"BE", "Temperature", "0x1E00370023", "100"}), D({"", "Current degree C", "35", ""}),
                               D({"", "Highest degree C", "55", ""}), D({"", "Lowest degree C", "30", ""})}));
}

// The ATA form adds four cells to the data row only; the breakdown rows keep their four. The flags
// 0x0032 are printed in decimal, as 50.
TEST(SmartAttributeRows, AtaRowCarriesThresholdWorstFlagsAndColouredResult)
{
    AttributeCollection attributes = Drive(PRODUCTS::Zandrel, "");
    // The result is compared with case: "pass" is not "Pass", so it is shown as a red Fail.
    const struct
    {
        std::string result;
        std::string cell;
    } cases[] = {
        {"Pass", "<c:LIGHTGREEN>Pass</c>"}, {"Fail", "<c:LIGHTRED>Fail</c>"}, {"pass", "<c:LIGHTRED>Fail</c>"}};
    for (const auto& c : cases)
    {
        SmartAttribute_ATA attribute(&attributes, "BE", Temperature, 0x1E00370023, 100, 10, 90, 0x0032, c.result);
        std::unique_ptr<TextTable> rows(attribute.ToTable());
        EXPECT_EQ(Rows(*rows),
                  (std::vector<RowView>{D({"BE", "Temperature", "0x1E00370023", "100", "10", "90", "50", c.cell}),
                                        D({"", "Current degree C", "35", ""}), D({"", "Highest degree C", "55", ""}),
                                        D({"", "Lowest degree C", "30", ""})}))
            << c.result;
    }
}

// The message carries the raw value in decimal, 868 for 0x364, where the table shows hexadecimal,
// and the flags 0x33 become 51.
TEST(SmartAttributeMessage, ObjectHoldsValuesAndBreakdown)
{
    AttributeCollection attributes = Drive("", "");
    // The serial number is the first half of the object's Name, joined to the id with a dot.
    attributes.Add(new Attribute(DevAttr::SerialNumber, std::string("SN9")));
    SmartAttribute_ATA attribute(&attributes, "EA", "Thermal Throttle Status", 0x364, 99, 5, 98, 0x33, "Pass");
    std::unique_ptr<XmlMessaging::Object> object(attribute.ToObject());
    EXPECT_EQ(object->GetProperty("name"), "SMART Attribute");
    EXPECT_EQ(object->GetProperty("cimClass"), "SMARTAttribute");
    std::vector<std::pair<std::string, std::string>> values;
    // Collects the properties in their stored order, so the comparison below also fixes that
    // order.
    for (const XmlMessaging::Property* property : object->Properties)
        values.emplace_back(property->GetProperty("name"), property->Value);
    EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{{"Name", "SN9.EA"},
                                                                        {"ID", "EA"},
                                                                        {"Description", "Thermal Throttle Status"},
                                                                        {"Raw", "868"},
                                                                        {"Normalized", "99"},
                                                                        {"Threshold", "5"},
                                                                        {"Worst", "98"},
                                                                        {"Status", "51"},
                                                                        {"Action", "Pass"}}));
    // Fatal on purpose: the lines after it index into the list and must not run if the breakdown
    // is missing. The same holds for the count of three below.
    ASSERT_EQ(object->Objects.size(), 1u);
    EXPECT_EQ(object->Objects[0]->GetProperty("name"), "breakdown");
    ASSERT_EQ(object->Objects[0]->Objects.size(), 3u);
    // Only the first of the three pairs is looked at, with its label in the second property and
    // its value in the third.
    EXPECT_EQ(object->Objects[0]->Objects[0]->Properties[1]->Value, "Throttle status (%)");
    EXPECT_EQ(object->Objects[0]->Objects[0]->Properties[2]->Value, "100");

    // The plain attribute on an empty collection covers both absences at once: no breakdown adds
    // no child object, and no serial number leaves nothing before the dot.
    AttributeCollection none;
    SmartAttribute plain(&none, "05", "Re-allocated Sector Count", 1, 100);
    std::unique_ptr<XmlMessaging::Object> noBreakdown(plain.ToObject());
    EXPECT_TRUE(noBreakdown->Objects.empty());
    EXPECT_EQ(noBreakdown->Properties[0]->Value, ".05"); // a drive without a serial number
}

// A drive and an id with the name expected for them; an empty product or OEM is left out of the
// collection.
struct NameCase
{
    std::string product;
    std::string oem;
    std::string id;
    std::string name;
};

// Several ids appear more than once with a different drive, since the contrast is what shows the
// rule. Id AD, for instance, has three names: one for the NVMe product and two for the SATA
// product, depending on the OEM.
TEST(SmartAttributeNames, VariantsFollowProductLineAndOem)
{
    const std::string nvme = PRODUCTS::Merrowick;
    const NameCase cases[] = {
        {Sata, OEMS::Vylo, "05", "Reallocated Flash Block Count"},
        {Sata, OEMS::Sarn, "05", "Re-allocated Sector Count"},
        {"Quenmark", OEMS::Vylo, "05", "Re-allocated Sector Count"}, // an NVMe line is not S
        {"", OEMS::Vylo, "05", "Re-allocated Sector Count"},
        {Sata, OEMS::Vylo, "0E", "Device Capacity"},
        {Sata, OEMS::Sarn, "0E", "Unknown"},
        {Sata, "", "0F", "Unknown"},
        {nvme, "", "10", "Unknown"},
        {Sata, OEMS::Dorv, "11", "Unknown"},
        {Sata, "", "B0", "Unknown"},
        {nvme, "", "AD", "Wear Leveling Count"},
        {Sata, OEMS::Vylo, "AD", "Per Block Max Erase Count"},
        {Sata, OEMS::Sarn, "AD", "Vendor Specific"},
        {Sata, OEMS::Sarn, "F5", "Percent Drive Life Remaining"},
        {nvme, "", "F5", "Host Bytes Written"},
        {Sata, OEMS::Vylo, "F5", "Vendor Specific"},
        {Sata, OEMS::Sarn, "01", "Raw Read Error Rate"},
        {Sata, OEMS::Vylo, "01", "Raw Read Error Count"},
        {Sata, "", "01", "Vendor Specific"},
        {Sata, OEMS::Sarn, "C3", "Uncorrectable Error Count"},
        {Sata, OEMS::Sarn, "C6", "Offline Scan Uncorrectable LBA Count"},
        {Sata, OEMS::Vylo, "C6", "Offline Uncorrectable Error Count"},
        {Sata, OEMS::Sarn, "CA", "Exception Mode Status (Read-only mode)"},
        {Sata, OEMS::Vylo, "CA", "Percentage of Drive Life Used"},
        {"", "", "CA", "Data Address Mark Errors"},
        {nvme, "", "F0", "Retry Buffer Overflow Count"},
        {nvme, OEMS::Sarn, "F3", "PLI Lock Loss Count"},
        {Sata, OEMS::Sarn, "E9", "Number of write count"},
        {"", "", "E9", "Media Wearout Indicator"},
        {"", "", "AA", "Available Reserved Space"},
        {"", "", "E8", "Available Reserved Space"},
        {"", "", "FA", "Read Error Retry Rate"},
        {"", "", "E2", "Timed Workload - Media Wear"},
        // Kastrin-family names are matched by containment, Polvary exactly.
        {"Kastrin Pelunai", OEMS::Vylo, "05", "Reallocated Flash Block Count"},
        {"Polvary", OEMS::Sarn, "0D", "ECC Rate"},
        {"Polvary 2", OEMS::Sarn, "0D", "Vendor Specific"},
    };
    // The lookup is static and needs only the collection and the id, so no attribute object is
    // built.
    for (const NameCase& c : cases)
    {
        AttributeCollection attributes = Drive(c.product, c.oem);
        EXPECT_EQ(SmartAttribute::GetDescription(&attributes, c.id), c.name)
            << c.product << " / " << c.oem << " / " << c.id;
    }
}

// Ids are matched as exact text, not as numbers: "05" and "E2" have names in the test above, while
// "5", "005", "0x05" and "e2" do not.
TEST(SmartAttributeNames, IdsOutsideTheTableAreUnknown)
{
    AttributeCollection attributes = Drive(Sata, OEMS::Sarn);
    for (const char* id : {"12", "B2", "D5", "EC", "F6", "00", "FF", "e2", "5", "", "005", "0x05"})
        EXPECT_EQ(SmartAttribute::GetDescription(&attributes, id), "Unknown") << id;
    // A known id still gets a name when the drive reports nothing, so "Unknown" in the loop above
    // comes from the id and not from a missing product.
    AttributeCollection empty;
    EXPECT_EQ(SmartAttribute::GetDescription(&empty, "B3"), "Vendor Specific");
}

} // namespace
