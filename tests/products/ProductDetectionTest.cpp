/*
 * Runs product detection on made-up devices and compares the complete set of attributes with the
 * expected one. The expected values trace a fixed path: a matching table row comes first and is
 * adjusted by family, serial length and TCG state, the family code in an 18-character serial is
 * tried when no row matched, and the maker's name in the model is the last resort. A RAID volume
 * ends up without product and family. Apart from the built-in and message tests, the table is
 * parsed from test rows, so changes to the shipped rows don't disturb them.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlSubject.h"
#include "devicemanagement/DevAttr.h"
#include "products/ProductDetection.h"
#include "products/ProductRuleTable.h"
#include "products/Products.h"
#include "tests/products/ProductTestHelpers.h"

using namespace ProductTestHelpers;
namespace DevAttr = DeviceManagement::DevAttr;

namespace
{

// The sample rows plus rows for the families that detection treats specially.
ProductRuleTable DetectionRules()
{
    // Eight fields separated by tabs: condition, serial pattern, product identifier, marketing
    // text, OEM, configuration ID, LSI and protocol. Empty fields keep their tabs, so the QNOMKT
    // row has five tabs between Hoskar and ATA for the four empty fields there.
    const std::string extra =
        "M=VEXEL QVOLT1\t\tVoltrane\tVexel SSD Fir Series\tSarn\t\t\tATA\n"
        "M=VEXEL QZREF1\t\tZandrelRefresh\tVexel SSD Gum Series\tMavik\t\t\tATA\n"
        "M=VEXEL QORP1\t\tOrrisk_Plus\tVexel SSD Oak Series\tGeneric\t\t\tSCSI\n"
        "M=VEXEL QNOMKT\t\tHoskar\t\t\t\t\tATA\n";
    std::vector<std::string> errors;
    ProductRuleTable table = ProductRuleTable::Parse(SampleRules() + extra, &errors);
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns the table. A faulty row is left out of the table, so a typing error in
    // the text above shows up here.
    EXPECT_TRUE(errors.empty());
    // Five sample rows and the four above; adding a row to either text changes this count.
    EXPECT_EQ(table.GetRules().size(), 9u);
    return table;
}

// One device and everything detection must report for it. The whole snapshot is compared, so an
// unexpected attribute fails the case just like a wrong value, and an empty expected means that
// nothing may be reported.
struct DetectionCase
{
    const char* what;
    std::string model;
    std::string serial;
    bool tcg;
    bool raid;
    Snapshot expected;
};

// Fits the serial pattern of the sample row for VEXEL QPK0800H2: counted from 0, Q is at 2, B at 3
// and D at 14. It must stay above the tables that copy it, since these objects are initialised in
// the order they stand in the file.
const std::string kZandrelSerial = "12QB0123456789D0";

// An Orrisk serial must have 8 characters: 7Q123456 keeps the product, while 7Q1234567 leaves just
// the protocol of the matched row. The older family code is two upper-case letters at index 2 of a
// serial of exactly 18 characters. For QJ the character at index 15 decides: K or A gives Olvast
// SLC, B or a lower-case k gives Olvast. VEXEL QNOMKT with a ZQ serial stays Hoskar without LSI,
// because a matching row keeps the older rule from running.
const std::vector<DetectionCase> kDetectionCases = {
    // Opal suffix and capability flags.
    {"Zandrel with TCG", "VEXEL QPK0800H2", kZandrelSerial, true, false,
     {{"Vexel", "true"}, {"Product", "Zandrel"},
      {"ProductFamily", "Vexel SSD Birch Series Opal Ready"}, {"OEM", "Qimra"},
      {"ProductProtocol", "ATA"}, {"DigitalFenceSupported", "true"},
      {"RemoteSecureEraseSupported", "true"}}},
    {"Zandrel without TCG", "VEXEL QPK0800H2", kZandrelSerial, false, false,
     {{"Vexel", "true"}, {"Product", "Zandrel"},
      {"ProductFamily", "Vexel SSD Birch Series No Opal"}, {"OEM", "Qimra"},
      {"ProductProtocol", "ATA"}, {"DigitalFenceSupported", "true"},
      {"RemoteSecureEraseSupported", "true"}}},
    {"Voltrane: no remote secure erase", "VEXEL QVOLT1", "S", true, false,
     {{"Vexel", "true"}, {"Product", "Voltrane"},
      {"ProductFamily", "Vexel SSD Fir Series Opal Ready"}, {"OEM", "Sarn"},
      {"ProductProtocol", "ATA"}, {"DigitalFenceSupported", "true"}}},
    {"ZandrelRefresh", "vexel qzref1", "S", false, false,
     {{"Vexel", "true"}, {"Product", "ZandrelRefresh"},
      {"ProductFamily", "Vexel SSD Gum Series No Opal"}, {"OEM", "Mavik"},
      {"ProductProtocol", "ATA"}, {"DigitalFenceSupported", "true"},
      {"RemoteSecureEraseSupported", "true"}}},
    {"other families get no suffix", "VEXEL QDA0240A1", "S", true, false,
     {{"Vexel", "true"}, {"Product", "Hoskar"}, {"ProductFamily", "Vexel SSD Alder Series"},
      {"OEM", "Generic"}, {"ConfigID", "QA1B_480"}, {"LSI", "true"},
      {"ProductProtocol", "ATA"}}},
    {"row without marketing text", "VEXEL QNOMKT", "S", false, false,
     {{"Vexel", "true"}, {"Product", "Hoskar"}, {"ProductFamily", "Vexel SSD"},
      {"ProductProtocol", "ATA"}}},

    // Serial-number length of the Orrisk families.
    {"Orrisk, 8-character serial", "ACME DISK", "7Q123456", false, false,
     {{"Vexel", "true"}, {"Product", "Orrisk"}, {"ProductFamily", "Vexel SSD"},
      {"ProductProtocol", "SCSI"}}},
    {"Orrisk, 9-character serial", "ACME DISK", "7Q1234567", false, false,
     {{"ProductProtocol", "SCSI"}}},
    {"Orrisk, short serial, maker's model", "VEXEL ORR", "7R1", false, false,
     {{"Vexel", "true"}, {"ProductFamily", "Vexel SSD"}, {"ProductProtocol", "SCSI"}}},
    {"Orrisk Plus, 8-character serial", "VEXEL QORP1", "ABCDEFGH", false, false,
     {{"Vexel", "true"}, {"Product", "Orrisk Plus"}, {"ProductFamily", "Vexel SSD Oak Series"},
      {"OEM", "Generic"}, {"ProductProtocol", "SCSI"}}},
    {"Orrisk Plus, other length", "VEXEL QORP1", "ABCDEFG", false, false,
     {{"Vexel", "true"}, {"ProductFamily", "Vexel SSD"}, {"OEM", "Generic"},
      {"ProductProtocol", "SCSI"}}},

    // The family code of older drives' serial numbers.
    {"QJ, variant K", "ACME", "00QJ00000000000K00", false, false,
     {{"Vexel", "true"}, {"Product", "Olvast SLC"}, {"ProductFamily", "Vexel SSD Q0"}}},
    {"QJ, variant A", "ACME", "00QJ00000000000A00", false, false,
     {{"Vexel", "true"}, {"Product", "Olvast SLC"}, {"ProductFamily", "Vexel SSD Q0"}}},
    {"QJ, variant B", "ACME", "00QJ00000000000B00", false, false,
     {{"Vexel", "true"}, {"Product", "Olvast"}, {"ProductFamily", "Vexel SSD"}}},
    {"QJ, lower-case variant", "ACME", "00QJ00000000000k00", false, false,
     {{"Vexel", "true"}, {"Product", "Olvast"}, {"ProductFamily", "Vexel SSD"}}},
    {"QZ", "ACME", "ABQZCDEFGHIJKLMNOP", false, false,
     {{"Vexel", "true"}, {"Product", "Galdrin"}, {"ProductFamily", "Vexel SSD"}}},
    {"QW", "ACME", "00QW00000000000000", false, false,
     {{"Vexel", "true"}, {"Product", "Galdrin Refresh"},
      {"ProductFamily", "Vexel SSD Q1 Series"}}},
    {"JK", "ACME", "00JK00000000000000", false, false,
     {{"Vexel", "true"}, {"Product", "Quistral"}, {"ProductFamily", "Vexel SSD Q4 Series"}}},
    {"ZQ sets LSI", "ACME", "00ZQ00000000000000", false, false,
     {{"Vexel", "true"}, {"LSI", "true"}, {"Product", "Sondrin"},
      {"ProductFamily", "Vexel SSD Q6 Series"}}},
    {"WQ", "ACME", "00WQ00000000000000", false, false,
     {{"Vexel", "true"}, {"LSI", "true"}, {"Product", "Azdrel"},
      {"ProductFamily", "Vexel SSD Q10 Series"}}},
    {"WZ: no product", "ACME", "00WZ00000000000000", false, false,
     {{"Vexel", "true"}, {"LSI", "true"}, {"ProductFamily", "Vexel SSD"}}},
    {"KQ", "ACME", "00KQ00000000000000", false, false,
     {{"Vexel", "true"}, {"Product", "Kastrin"}, {"ProductFamily", "Vexel SSD R2 Series"}}},
    {"17 characters", "ACME", "00QJ00000000000K0", false, false, {}},
    {"19 characters", "ACME", "00QJ00000000000K000", false, false, {}},
    {"lower-case code", "ACME", "00qj00000000000K00", false, false, {}},
    {"code elsewhere", "ACME", "QJ0000000000000K00", false, false, {}},
    {"unknown code", "ACME", "00QQ00000000000K00", false, false, {}},
    {"table first: legacy rule not run", "VEXEL QNOMKT", "00ZQ00000000000000", false, false,
     {{"Vexel", "true"}, {"Product", "Hoskar"}, {"ProductFamily", "Vexel SSD"},
      {"ProductProtocol", "ATA"}}},
    {"legacy family on a RAID volume", "ACME", "00ZQ00000000000000", false, true,
     {{"Vexel", "true"}, {"LSI", "true"}}},

    // The maker's name in the model number.
    {"maker's name, no rule", "vexel ssdx", "S", false, false,
     {{"Vexel", "true"}, {"ProductFamily", "Vexel SSD"}}},
    {"maker's name after a customer prefix", "HPE MB480 VEXEL", "", false, false,
     {{"Vexel", "true"}, {"ProductFamily", "Vexel SSD"}}},
    {"maker's name on a RAID volume", "VEXEL SSDX", "S", false, true, {}},
    {"maker's name broken up", "VEXE L SSD", "S", false, false, {}},
    {"nothing at all", "", "", false, false, {}},

    // RAID volumes keep the rule's other attributes.
    {"RAID volume matched by the table", "VEXEL QDA0240A1", "S", false, true,
     {{"Vexel", "true"}, {"OEM", "Generic"}, {"ConfigID", "QA1B_480"}, {"LSI", "true"},
      {"ProductProtocol", "ATA"}}},
    {"RAID Zandrel keeps its flags", "VEXEL QPK0800H2", kZandrelSerial, true, true,
     {{"Vexel", "true"}, {"OEM", "Qimra"}, {"ProductProtocol", "ATA"},
      {"DigitalFenceSupported", "true"}, {"RemoteSecureEraseSupported", "true"}}},

    // Drive texts are data, never patterns.
    {"serial with pattern characters", "VEXEL QPK0800H2", "((((((((((((((((", false, false,
     {{"Vexel", "true"}, {"ProductFamily", "Vexel SSD"}}},
    {"model with pattern characters", "(.*)|VEXEL QDA0240A1", "[", false, false,
     {{"Vexel", "true"}, {"ProductFamily", "Vexel SSD"}}},
};

TEST(ProductDetection, RulesFixUpsAndFallback)
{
    const ProductRuleTable table = DetectionRules();
    for (const DetectionCase& c : kDetectionCases)
    {
        SCOPED_TRACE(c.what);
        // The firmware stays empty, so the sample row with a firmware prefix can't match and model
        // and serial alone select the row.
        auto device = MakeDevice(c.model, c.serial, "", c.tcg, c.raid);
        AttributeCollection result;
        DetectProductAttributes(result, *device, table);
        EXPECT_EQ(Take(result), c.expected);
    }
}

// A RAID volume must also shed product data that is already on the device, not just in the new
// result. Detection therefore changes the device passed to it, and callers can't treat that
// argument as read-only.
TEST(ProductDetection, RaidVolumeLosesProductOnTheDeviceToo)
{
    const ProductRuleTable table = DetectionRules();
    auto device = MakeDevice("VEXEL QDA0240A1", "S", "", false, true);
    device->Add(new Attribute(DevAttr::Product, PRODUCTS::Hoskar));
    device->Add(new Attribute(DevAttr::MarketingString, "Old Series"));
    AttributeCollection result;
    DetectProductAttributes(result, *device, table);
    EXPECT_FALSE(device->Contains(DevAttr::Product));
    EXPECT_FALSE(device->Contains(DevAttr::MarketingString));
    EXPECT_EQ(device->GetString(DevAttr::ModelNumber), "VEXEL QDA0240A1");
}

TEST(ProductDetection, DetectProductFillsANewCollection)
{
    const ProductRuleTable table = DetectionRules();
    auto device = MakeDevice("VEXEL QDA0240A1", "S", "");
    const Snapshot before = Take(*device);

    // Has to be null or point to a collection made with new, because the call deletes what the
    // slot holds. The caller owns the new collection and deletes it when done.
    AttributeCollection* result = nullptr;
    DetectProduct(result, *device, table);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetString(DevAttr::Product), PRODUCTS::Hoskar);
    EXPECT_EQ(Take(*device), before);

    // A collection already in the slot is deleted (the leak checker of the sanitizer build
    // catches it otherwise).
    DetectProduct(result, *device, table);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetString(DevAttr::Product), PRODUCTS::Hoskar);
    delete result;
}

// Identification's two runs: each result is merged into the device with AddCopies.
struct TwoRunCase
{
    const char* what;
    std::string firstModel;
    std::string secondModel;
    Snapshot expected;
};

// What the first run found and the second did not must be gone afterwards. VEXEL QDA0240A1 first
// gives Hoskar with OEM, ConfigID, LSI and protocol. VEXEL QDA0240A1 NEW no longer equals that
// literal, so the second run finds just the maker's name; its result has nothing to overwrite
// those five attributes with, and still they must vanish. From VEXEL QZREF1 to ACME 1 even the
// Vexel mark goes.
const std::vector<TwoRunCase> kTwoRunCases = {
    {"another rule on the second run", "VEXEL QDA0240A1", "QKN0120H5 SED",
     {{"Vexel", "true"}, {"Product", "Kastrin"}, {"ProductFamily", "Vexel SSD Cedar Series"},
      {"OEM", "Dorv"}, {"ProductProtocol", "ATA"}}},
    {"only the maker's name on the second run", "VEXEL QDA0240A1", "VEXEL QDA0240A1 NEW",
     {{"Vexel", "true"}, {"ProductFamily", "Vexel SSD"}}},
    {"not recognised on the second run", "VEXEL QZREF1", "ACME 1", {}},
    {"recognised on the second run only", "ACME 1", "VEXEL QZREF1",
     {{"Vexel", "true"}, {"Product", "ZandrelRefresh"},
      {"ProductFamily", "Vexel SSD Gum Series No Opal"}, {"OEM", "Mavik"},
      {"ProductProtocol", "ATA"}, {"DigitalFenceSupported", "true"},
      {"RemoteSecureEraseSupported", "true"}}},
    {"flags of the earlier family are taken back", "VEXEL QZREF1", "VEXEL QDA0240A1",
     {{"Vexel", "true"}, {"Product", "Hoskar"}, {"ProductFamily", "Vexel SSD Alder Series"},
      {"OEM", "Generic"}, {"ConfigID", "QA1B_480"}, {"LSI", "true"},
      {"ProductProtocol", "ATA"}}},
    {"same rule twice", "VEXEL QDA0240A1", "VEXEL QDA0240A1",
     {{"Vexel", "true"}, {"Product", "Hoskar"}, {"ProductFamily", "Vexel SSD Alder Series"},
      {"OEM", "Generic"}, {"ConfigID", "QA1B_480"}, {"LSI", "true"},
      {"ProductProtocol", "ATA"}}},
};

// One full run: detect, then merge into the same device. The device is both input and target, so a
// second call sees the product attributes that the first one left there.
void RunAndMerge(AttributeCollection& device, const ProductRuleTable& table)
{
    AttributeCollection* result = nullptr;
    DetectProduct(result, device, table);
    device.AddCopies(result);
    delete result;
}

TEST(ProductDetection, SecondRunReplacesWhatTheFirstFound)
{
    const ProductRuleTable table = DetectionRules();
    for (const TwoRunCase& c : kTwoRunCases)
    {
        SCOPED_TRACE(c.what);
        auto device = MakeDevice(c.firstModel, "S", "");
        RunAndMerge(*device, table);
        // Adding ModelNumber again has to replace the old value; if the first model stayed in
        // effect, the second run would match the first row again.
        device->Add(new Attribute(DevAttr::ModelNumber, c.secondModel));
        RunAndMerge(*device, table);
        EXPECT_EQ(TakeProductAttributes(*device), c.expected);
        EXPECT_EQ(device->GetString(DevAttr::SerialNumber), "S");
    }
}

// Flags that were on the device before any detection are kept, although Hoskar sets neither. In
// the two-run case from VEXEL QZREF1 to VEXEL QDA0240A1 the same flags came from a detection
// result and are taken back. Code that clears old findings must tell these two origins apart.
TEST(ProductDetection, CapabilityFlagsFromIdentifyDataStay)
{
    // ATA identification writes these from the drive's own identify data before detecting.
    const ProductRuleTable table = DetectionRules();
    auto device = MakeDevice("VEXEL QDA0240A1", "S", "");
    device->Add(new Attribute(DevAttr::DigitalFenceSupported, true));
    device->Add(new Attribute(DevAttr::RemoteSecureEraseSupported, false));
    RunAndMerge(*device, table);
    EXPECT_TRUE(device->GetBool(DevAttr::DigitalFenceSupported));
    // Presence is checked first, so that the false read next is the stored value and not the
    // outcome of a missing attribute.
    ASSERT_TRUE(device->Contains(DevAttr::RemoteSecureEraseSupported));
    EXPECT_FALSE(device->GetBool(DevAttr::RemoteSecureEraseSupported));
}

// What emulated drives of a test rig get from the rules built into the program.
struct BuiltInCase
{
    const char* what;
    std::string model;
    std::string serial;
    std::string firmware;
    Snapshot expected;
};

// EMKQ followed by 14 zeros has 18 characters with KQ at index 2, which gives Kastrin. The last
// three cases use texts that match rows of the sample table and must get no product here: VEXEL
// QPK0800H2 is left with the result for the maker's name, while QX01 and 7Q000001 give nothing.
const std::vector<BuiltInCase> kBuiltInCases = {
    {"maker's model name", "VEXEL SSD EMULATED", "EMU0001", "1.0",
     {{"Vexel", "true"}, {"ProductFamily", "Vexel SSD"}}},
    {"maker's name in lower case", "vexel nvme emu", "EMU0002", "1.0",
     {{"Vexel", "true"}, {"ProductFamily", "Vexel SSD"}}},
    {"older drive's serial, Kastrin", "ACME EMULATED", "EMKQ00000000000000", "1.0",
     {{"Vexel", "true"}, {"Product", "Kastrin"}, {"ProductFamily", "Vexel SSD R2 Series"}}},
    {"older drive's serial, Belvorn", "ACME EMULATED", "EMKJ00000000000000", "1.0",
     {{"Vexel", "true"}, {"Product", "Belvorn"}, {"ProductFamily", "Vexel SSD R1 Series"}}},
    {"older drive's serial, Olvast SLC", "ACME EMULATED", "EMQJ00000000000A00", "1.0",
     {{"Vexel", "true"}, {"Product", "Olvast SLC"}, {"ProductFamily", "Vexel SSD Q0"}}},
    {"older drive's serial, Sondrin", "ACME EMULATED", "EMZQ00000000000000", "1.0",
     {{"Vexel", "true"}, {"LSI", "true"}, {"Product", "Sondrin"},
      {"ProductFamily", "Vexel SSD Q6 Series"}}},
    {"another maker's drive", "ACME EMULATED", "EMU0003", "1.0", {}},
    {"sample literal is not shipped", "VEXEL QPK0800H2", kZandrelSerial, "1.0",
     {{"Vexel", "true"}, {"ProductFamily", "Vexel SSD"}}},
    {"sample firmware prefix is not shipped", "ACME EMULATED", "EMU0004", "QX01", {}},
    {"sample serial prefix is not shipped", "ACME EMULATED", "7Q000001", "1.0", {}},
};

TEST(ProductDetection, BuiltInRules)
{
    for (const BuiltInCase& c : kBuiltInCases)
    {
        SCOPED_TRACE(c.what);
        auto device = MakeDevice(c.model, c.serial, c.firmware);
        AttributeCollection* result = nullptr;
        DetectProduct(result, *device);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(Take(*result), c.expected);
        delete result;

        // None of them is taken by a row of the table itself.
        AttributeCollection fromTable;
        // Device first and result second, the reverse of DetectProduct. An empty result shows that
        // the values above came from the serial code or the maker's name, so a new built-in row
        // that catches one of these emulated drives fails here.
        ProductTable(*device, fromTable);
        EXPECT_TRUE(fromTable.IsEmpty());
    }
}

TEST(ProductDetection, MessageDescription)
{
    XmlMessaging::Message message;
    std::vector<std::string> methods = {"Other"};
    DescribeProductDetection(message, methods);
    EXPECT_EQ(methods, (std::vector<std::string>{"Other", "Product Detection"}));

    ASSERT_EQ(message.Subjects.size(), 1u);
    const XmlMessaging::Subject* subject = message.Subjects[0];
    EXPECT_EQ(subject->GetProperty("name"), "Product Detection");
    EXPECT_EQ(subject->GetProperty("description"),
              "Determines the product and supported features for a given drive");
    EXPECT_EQ(subject->GetProperty("subject"), "Product Detection");
    // The output object comes first and the input object second. Both are called VexelSSD, so the
    // order matters to the indexed checks below.
    ASSERT_EQ(subject->Objects.size(), 2u);
    EXPECT_EQ(subject->Objects[0]->GetProperty("name"), "VexelSSD");
    EXPECT_EQ(subject->Objects[0]->GetProperty("direction"), "o");
    // Keeps further properties off the output object; required is looked up on the input object
    // alone.
    EXPECT_EQ(subject->Objects[0]->Properties.size(), 1u);
    EXPECT_EQ(subject->Objects[1]->GetProperty("name"), "VexelSSD");
    EXPECT_EQ(subject->Objects[1]->GetProperty("required"), "False");
    EXPECT_EQ(subject->Objects[1]->GetProperty("direction"), "i");
}

} // namespace
