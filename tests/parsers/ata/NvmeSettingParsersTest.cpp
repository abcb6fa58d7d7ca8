/*
 * Tests the power governor mode and SMBus address parsers on simulated ATA and NVMe drives,
 * through the command line and, for the address, through its property getter. RunOn prepares a
 * drive of the given kind, runs the front end and returns the status, the output and the recorded
 * commands. On ATA the mode travels in SCT sectors, which SctSectors unpacks; on NVMe both
 * settings travel in Get Features and Set Features, which WithOpcode picks out. The SMBus address
 * has no ATA path and ends with 118 there.
 */
#include <functional>
#include <memory>

#include "AtaParserTestSupport.h"
#include "core/XmlProperty.h"
#include "parsers/ata/PowerGovernorModeParser.h"
#include "parsers/ata/SMBusAddressParser.h"
#include "products/Products.h"

namespace
{
using namespace AtaParserTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimCommand;

const std::vector<FeatureRow> Rows{
    {"PowerGovernorModeParser", &PowerGovernorModeParser::GetCLI, &PowerGovernorModeParser::RunCLI},
    {"SMBusAddressParser", &SMBusAddressParser::GetCLI, &SMBusAddressParser::RunCLI},
};

// NVMe admin opcodes. The feature identifier sits in the low byte of cdw10: C6h for the power mode
// and C8h for the SMBus address.
constexpr uint8_t GetFeatures = 0x0A;
constexpr uint8_t SetFeatures = 0x09;

// Every SMART WRITE LOG of a run, whatever its log: looser than the shared SCT reader.
std::vector<std::vector<uint16_t>> SctSectors(const std::vector<SimCommand>& commands)
{
    std::vector<std::vector<uint16_t>> sectors;
    for (const SimCommand& command : commands)
    {
        if (command.Opcode() != 0xB0 || command.Current().Features != 0xD6)
            continue;
        std::vector<uint16_t> words;
        // The words are little-endian, low byte first: bytes 01 D0 give D001h. The payload must
        // hold at least 10 bytes for the five words.
        for (size_t w = 0; w < 5; ++w)
            words.push_back(static_cast<uint16_t>(command.dataOut[2 * w] | (command.dataOut[2 * w + 1] << 8)));
        sectors.push_back(words);
    }
    return sectors;
}

// Counts reads of the SCT status sector, the trace of a saves check.
size_t SavesReads(const std::vector<SimCommand>& commands)
{
    size_t reads = 0;
    for (const SimCommand& command : commands)
        if (command.Opcode() == 0xB0 && command.Current().Features == 0xD5 && command.Current().LbaLow == 0xE0)
            ++reads;
    return reads;
}

RunResult RunOn(Kind kind, const std::string& product, const std::vector<std::string>& arguments,
                std::function<void(TestDrive&)> shape = nullptr)
{
    FrontEnd front(Rows, kind, product);
    front.prepare = [shape](TestDrive& d) {
        // The ata pointer is tested because RunOn also builds NVMe drives, which have no SCT saves
        // to count. The count is set before shape runs, so a case can replace it with an aborted
        // status read.
        if (d.ata != nullptr)
        {
            SavesLeft(d, 1000);
        }
        if (shape)
            shape(d);
    };
    std::vector<std::string> all{"-drive_serial", "TESTSN01"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return front.Run(all);
}

TEST(PowerGovernorMode, AtaShowSendsTheOneQueryTwiceAndNamesTheMode)
{
    // The value cell is 20 characters wide. The text for mode 0 is longer, so it breaks at spaces
    // into three table rows, with the first column blank in the later two. Mode 3 has no name of
    // its own and still prints, as Unknown.
    const struct
    {
        uint16_t mode;
        std::string row;
    } cases[] = {{0,
                  "| Power Governor Mode  | 0 (Unconstrained.    |\n|                      | Limited by maximum   |\n"
                  "|                      | budget)              |\n"},
                 {1, "| Power Governor Mode  | 1 (Typical)          |"},
                 {2, "| Power Governor Mode  | 2 (Low)              |"},
                 {3, "| Power Governor Mode  | 3 (Unknown)          |"}};
    for (const auto& c : cases)
    {
        const RunResult run = RunOn(Kind::Ata, PRODUCTS::Belvorn, {"-pg_mode"}, [&c](TestDrive& d) {
            // This reply is not used up by the first query, so both get the same mode.
            d.ata->AddReply({0xB0, 0xD6, 0xE0}, Returns(c.mode));
        });
        EXPECT_EQ(run.status, 0) << c.mode;
        // Both sectors are the state query, function 2; neither asks for the option flags with
        // function 3.
        EXPECT_EQ(SctSectors(run.commands),
                  (std::vector<std::vector<uint16_t>>{{4, 2, 0xD001, 0, 0}, {4, 2, 0xD001, 0, 0}}));
        EXPECT_NE(run.output.find(c.row), std::string::npos) << run.output;
    }
}

TEST(PowerGovernorMode, NvmeShowUsesTheGetFeaturesReading)
{
    // The text depends on the product as well as on the mode: 2 is 10W on one and 25W for 8 Lane
    // Slot power on the other. The label takes two rows itself, so a short value leaves its second
    // row blank.
    const struct
    {
        std::string product;
        uint64_t mode;
        std::string value;
    } cases[] = {{PRODUCTS::Merrowick, 2, "2 (10W)              |\n| Setting              |                      |"},
                 {PRODUCTS::Merrowick_X8, 2, "2 (25W for 8 Lane    |\n| Setting              | Slot power)          |"},
                 {PRODUCTS::Merrowick, 7, "7 (Unknown)          |\n| Setting              |                      |"}};
    for (const auto& c : cases)
    {
        const RunResult run =
            RunOn(Kind::Nvme, c.product, {"-pg_mode"}, [&c](TestDrive& d) { d.nvme->SetFeature(0xC6, c.mode); });
        EXPECT_EQ(run.status, 0) << c.value;
        EXPECT_NE(run.output.find("| Power Governor       | " + c.value), std::string::npos) << run.output;
        // Must stop the test on failure, since the next line indexes the first command.
        ASSERT_EQ(WithOpcode(run.commands, GetFeatures).size(), 1u);
        EXPECT_EQ(WithOpcode(run.commands, GetFeatures)[0].Nvme().cdw10 & 0xFF, 0xC6u);
    }
    const RunResult other =
        RunOn(Kind::Nvme, PRODUCTS::Merrowick, {"-pg_mode"}, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); });
    EXPECT_EQ(other.status, 45);
}

TEST(PowerGovernorMode, ChangesByPath)
{
    // The sector is a set, function 1, of mode 2, with word 4 at 0 because of -volatile.
    const RunResult ata = RunOn(Kind::Ata, PRODUCTS::Belvorn, {"-pg_mode", "2", "-volatile"});
    EXPECT_EQ(ata.status, 0);
    EXPECT_EQ(SctSectors(ata.commands), (std::vector<std::vector<uint16_t>>{{4, 1, 0xD001, 2, 0}}));
    EXPECT_EQ(SavesReads(ata.commands), 1u);
    EXPECT_EQ(ata.output.find("Note:"), std::string::npos);

    // A failed status read leaves the saves unknown, so the change is cancelled with 81 and no
    // sector goes out.
    const RunResult cancelled = RunOn(Kind::Ata, PRODUCTS::Belvorn, {"-pg_mode", "1"}, [](TestDrive& d) {
        d.ata->AddReply({0xB0, 0xD5, 0xE0}, SimAtaReply::Abort());
    });
    EXPECT_EQ(cancelled.status, 81);
    EXPECT_TRUE(SctSectors(cancelled.commands).empty());

    for (const std::string& product : {PRODUCTS::Merrowick, PRODUCTS::Merrowick_X8})
    {
        const RunResult nvme = RunOn(Kind::Nvme, product, {"-pg_mode", "1"});
        EXPECT_EQ(nvme.status, 0) << product;
        // A missing note makes find return npos, the largest size_t, and the comparison is then
        // false. A note that is present must stand before the completion text, so the order is
        // tested too.
        const bool note = nvme.output.find("Note: be sure to set the same power mode on both volumes.\n") <
                          nvme.output.find("Completed successfully.");
        EXPECT_EQ(note, product == PRODUCTS::Merrowick_X8) << nvme.output;
    }
    // Uses the product that prints the note on success, so its absence here shows that the note
    // depends on the drive accepting the command.
    const RunResult refused = RunOn(Kind::Nvme, PRODUCTS::Merrowick_X8, {"-pg_mode", "1"}, [](TestDrive& d) {
        d.nvme->AddReply({false, SetFeatures, 0xC6}, QuillonTest::SimNvmeReply::Status(0, 2));
    });
    EXPECT_EQ(refused.status, 108);
    EXPECT_EQ(refused.output.find("Note:"), std::string::npos);
}

TEST(PowerGovernorMode, ArgumentsRefusedBeforeAnythingIsSent)
{
    // Mode 3 can be shown, as Unknown, but not set, and hexadecimal is not read. Bad values and an
    // extra argument share one status, 159.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{{"-pg_mode", "3"},
                                                                                           {"-pg_mode", "abc"},
                                                                                           {"-pg_mode", ""},
                                                                                           {"-pg_mode", "."},
                                                                                           {"-pg_mode", "0x1"},
                                                                                           {"-pg_mode", "1", "2"}})
    {
        // Both kinds must refuse alike, before the paths part into SCT and Set Features.
        for (Kind kind : {Kind::Ata, Kind::Nvme})
        {
            const RunResult run = RunOn(kind, kind == Kind::Ata ? PRODUCTS::Belvorn : PRODUCTS::Merrowick, arguments);
            EXPECT_EQ(run.status, 159) << arguments[1];
            EXPECT_TRUE(run.commands.empty()) << arguments[1];
        }
    }
}

TEST(SMBusAddress, ShowPrintsDwordZeroAsItComes)
{
    // One digit is padded to two, so 5 prints as 05. Larger values print in full: 1234h is 18
    // times 256 plus 52, which is 4660.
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
    // The address goes out shifted one bit to the left: 106 becomes 212. 255 becomes 510, which
    // needs nine bits, so cdw11 must not be cut to a byte. 1.5 is read as 1 and sends 2.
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
    // The show below runs on a drive of its own, so the value is carried over by hand from the
    // set.
    const uint32_t held = sets[0].Nvme().cdw11;
    const RunResult show = RunOn(Kind::Nvme, PRODUCTS::Merrowick, {"-smbus_address"},
                                 [held](TestDrive& d) { d.nvme->SetFeature(0xC8, held); });
    EXPECT_EQ(show.status, 0);
    EXPECT_NE(show.output.find("| SM Bus Address       | 510"), std::string::npos) << show.output;
    // 254 is the low byte of 510, the reading a cut to one byte would give.
    EXPECT_EQ(show.output.find("254"), std::string::npos) << show.output;
}

TEST(SMBusAddress, MessageReadGivesValueOrReadinessStatus)
{
    Attribute key(DevAttr::SMBusAddress);
    ParentedDrive ready(Kind::Nvme, PRODUCTS::Merrowick);
    ready.drive.nvme->SetFeature(0xC8, 510);
    // The caller must delete the property it gets, hence the unique_ptr.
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
        // Clears what preparing the drive may have sent, so a count of 0 speaks for the getter
        // alone.
        drive.drive.nvme->ClearCommands();
        std::unique_ptr<XmlMessaging::Property> property(SMBusAddressParser::GetCimProperty(&key, &drive.drive));
        // A drive that is not ready gives a property with a status. That differs from the null
        // further down, which stands for a missing feature or a failed read.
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
    failing.drive.nvme->AddReply({false, GetFeatures, 0xC8}, QuillonTest::SimNvmeReply::Status(0, 0x02));
    EXPECT_EQ(SMBusAddressParser::GetCimProperty(&key, &failing.drive), nullptr);
    // No device: the bare property.
    std::unique_ptr<XmlMessaging::Property> bare(SMBusAddressParser::GetCimProperty(&key, nullptr));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetProperty("status"), "");
}

TEST(SMBusAddress, ArgumentsRefusedBeforeAnythingIsSent)
{
    // 0 and 256 sit just outside the accepted 1 to 255. 0x6A is 106 in hexadecimal and is refused,
    // though 106 itself is accepted. An extra argument shares the status of a bad value, 311.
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
