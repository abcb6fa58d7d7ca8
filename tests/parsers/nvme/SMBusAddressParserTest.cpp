/*
 * Checks the option and the message read for the SMBus address, held in feature C8h. Most tests
 * make a whole program run with RunOn and look at its status, its output and the commands
 * recorded; the message test calls GetCimProperty directly on a drive. Writing and reading are not
 * mirror images: a set sends twice the number given, while a show prints the stored dword
 * unchanged, so an address set as 106 reads back as 212.
 */
#include <functional>
#include <memory>
#include <utility>

#include "core/XmlProperty.h"
#include "parsers/ata/AtaParserTestSupport.h"
#include "parsers/nvme/SMBusAddressParser.h"
#include "products/Products.h"

namespace
{
using namespace AtaParserTest;

const std::vector<FeatureRow> Rows{
    {"SMBusAddressParser", &SMBusAddressParser::GetCLI, &SMBusAddressParser::RunCLI},
};

constexpr uint8_t GetFeatures = 0x0A;
constexpr uint8_t SetFeatures = 0x09;

// Makes one program run with this option on a drive of the given kind and product. The optional
// shape function prepares the drive, for instance by loading the feature value a show should find.
RunResult RunOn(Kind kind, const std::string& product, const std::vector<std::string>& arguments,
                std::function<void(TestDrive&)> shape = nullptr)
{
    return RunSettingOption(Rows, kind, product, arguments, std::move(shape));
}

TEST(SMBusAddress, ShowPrintsDwordZeroAsItComes)
{
    // Values are printed in decimal with at least two digits, so 5 becomes 05 while 212 stays as
    // it is.
    const struct
    {
        uint64_t dword0;
        std::string value;
    } cases[] = {{5, "05"}, {212, "212"}, {255, "255"},
                 // The whole dword, not its low byte: 510 is not 254, 1234h is not 52.
                 {510, "510"}, {0x1234, "4660"}, {0xFFFFFFFF, "4294967295"}};
    for (const auto& c : cases)
    {
        const RunResult run = RunOn(Kind::Nvme, PRODUCTS::Merrowick, {"-smbus_address", "-volatile"},
                                    [&c](TestDrive& d) { d.nvme->SetFeature(0xC8, c.dword0); });
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("| SM Bus Address       | " + c.value), std::string::npos) << run.output;
    }
    EXPECT_EQ(RunOn(Kind::Ata, PRODUCTS::Belvorn, {"-smbus_address"}).status, 118);
}

TEST(SMBusAddress, SetDoublesTheAddress)
{
    // 106 goes out as 212. The fraction is dropped before doubling: 1.5 becomes 1 and is sent as
    // 2, where doubling first would give 3. 255 goes out as 510, which needs more than one byte of
    // cdw11.
    const struct
    {
        std::string value;
        uint32_t cdw11;
    } cases[] = {{"106", 212}, {"255", 510}, {"1", 2}, {"1.5", 2}};
    for (const auto& c : cases)
    {
        const RunResult run = RunOn(Kind::Nvme, PRODUCTS::Merrowick, {"-smbus_address", c.value});
        EXPECT_EQ(run.status, 0) << c.value;
        const auto sets = WithOpcode(run.commands, SetFeatures);
        ASSERT_EQ(sets.size(), 1u) << c.value;
        // The feature identifier is the low byte of cdw10; the mask leaves the other bits, such as
        // the save bit, out of the comparison.
        EXPECT_EQ(sets[0].Nvme().cdw10 & 0xFF, 0xC8u);
        EXPECT_EQ(sets[0].Nvme().cdw11, c.cdw11) << c.value;
    }
    const RunResult sata = RunOn(Kind::Ata, PRODUCTS::Belvorn, {"-smbus_address", "106"});
    EXPECT_EQ(sata.status, 118);
    EXPECT_TRUE(sata.commands.empty());
    EXPECT_EQ(RunOn(Kind::Nvme, "Tuskel", {"-smbus_address", "106"}).status, 118); // outside the NVMe lines
}

TEST(SMBusAddress, ASetAddressReadsBackAsTheDriveHoldsIt)
{
    // A drive that answers Get Features with what Set Features left: 255 goes out as 510 and
    // comes back as 510, shown whole and not halved.
    const RunResult set = RunOn(Kind::Nvme, PRODUCTS::Merrowick, {"-smbus_address", "255"});
    ASSERT_EQ(set.status, 0);
    const auto sets = WithOpcode(set.commands, SetFeatures);
    ASSERT_EQ(sets.size(), 1u);
    // Takes the dword from the first run's command and loads it into the drive of the second, so
    // the show is tested against what was really sent.
    const uint32_t held = sets[0].Nvme().cdw11;
    const RunResult show = RunOn(Kind::Nvme, PRODUCTS::Merrowick, {"-smbus_address"},
                                 [held](TestDrive& d) { d.nvme->SetFeature(0xC8, held); });
    EXPECT_EQ(show.status, 0);
    EXPECT_NE(show.output.find("| SM Bus Address       | 510"), std::string::npos) << show.output;
    // 254 is the low byte of 510 (1FEh), so finding it would mean the value had been cut to one
    // byte.
    EXPECT_EQ(show.output.find("254"), std::string::npos) << show.output;
}

TEST(SMBusAddress, MessageReadGivesValueOrReadinessStatus)
{
    Attribute key(DevAttr::SMBusAddress);
    ParentedDrive ready(Kind::Nvme, PRODUCTS::Merrowick);
    ready.drive.nvme->SetFeature(0xC8, 510);
    std::unique_ptr<XmlMessaging::Property> read(SMBusAddressParser::GetCimProperty(&key, &ready.drive));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Value, "510");
    EXPECT_EQ(read->GetProperty("status"), "0");

    // A drive the reader cannot run on: the property says why, nothing is sent.
    const struct
    {
        const char* name;
        std::function<void(TestDrive&)> prepare;
        const char* status;
    } refusals[] = {
        {"NotTheMakers", [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, "45"},
        {"ErrorState", [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("Disabled")); }, "253"},
    };
    for (const auto& c : refusals)
    {
        ParentedDrive drive(Kind::Nvme, PRODUCTS::Merrowick);
        c.prepare(drive.drive);
        // Empties the record so that the count of zero below speaks for the property read alone.
        drive.drive.nvme->ClearCommands();
        std::unique_ptr<XmlMessaging::Property> property(SMBusAddressParser::GetCimProperty(&key, &drive.drive));
        ASSERT_NE(property, nullptr) << c.name;
        EXPECT_EQ(property->Value, "") << c.name;
        EXPECT_EQ(property->GetProperty("status"), c.status) << c.name;
        EXPECT_EQ(property->GetProperty("name"), DevAttr::SMBusAddress.GetName()) << c.name;
        EXPECT_EQ(drive.drive.nvme->CommandCount(), 0u) << c.name;
    }

    // Without the feature: no property. A failed read: none either.
    ParentedDrive sata(Kind::Ata, PRODUCTS::Belvorn);
    EXPECT_EQ(SMBusAddressParser::GetCimProperty(&key, &sata.drive), nullptr);
    ParentedDrive failing(Kind::Nvme, PRODUCTS::Merrowick);
    // Makes Get Features for C8h fail on a drive that is otherwise ready. That gives a null
    // pointer, unlike the refusals above, which give a property with a status.
    failing.drive.nvme->AddReply({false, GetFeatures, 0xC8}, QuillonTest::SimNvmeReply::Status(0, 0x02));
    EXPECT_EQ(SMBusAddressParser::GetCimProperty(&key, &failing.drive), nullptr);
    // No device: the bare property.
    std::unique_ptr<XmlMessaging::Property> bare(SMBusAddressParser::GetCimProperty(&key, nullptr));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetProperty("status"), "");
}

// Accepted addresses run from 1 to 255, so 0 and 256 are the nearest values outside. Hexadecimal,
// text, an empty argument, a lone point and a second value are refused with the same status, 311,
// before any command goes out.
TEST(SMBusAddress, ArgumentsRefusedBeforeAnythingIsSent)
{
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"0"}, {"256"}, {"0x6A"}, {"abc"}, {""}, {"."}, {"1", "2"}})
    {
        std::vector<std::string> all{"-smbus_address"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const RunResult run = RunOn(Kind::Nvme, PRODUCTS::Merrowick, all);
        EXPECT_EQ(run.status, 311) << arguments[0];
        EXPECT_TRUE(run.commands.empty()) << arguments[0];
    }
}

} // namespace
