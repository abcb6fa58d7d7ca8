/*
 * Checks how the -pg_mode option shows and changes the power mode on simulated ATA and NVMe
 * drives. Every test goes through RunOn, which runs the option once and returns the status, the
 * printed output and the commands the drive received. On ATA the mode travels in SCT commands
 * written through SMART WRITE LOG, and on NVMe in Get Features and Set Features with feature C6h.
 * The helpers pick those commands out of the recorded list, so the tests can tell what was sent as
 * well as what was printed.
 */
#include <functional>
#include <memory>
#include <utility>

#include "AtaParserTestSupport.h"
#include "core/XmlProperty.h"
#include "parsers/ata/PowerGovernorModeParser.h"
#include "products/Products.h"

namespace
{
using namespace AtaParserTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimCommand;

const std::vector<FeatureRow> Rows{
    {"PowerGovernorModeParser", &PowerGovernorModeParser::GetCLI, &PowerGovernorModeParser::RunCLI},
};

// NVMe admin opcodes; the ATA runs are recognised by the SMART opcode B0h instead.
constexpr uint8_t GetFeatures = 0x0A;
constexpr uint8_t SetFeatures = 0x09;

// Every SMART WRITE LOG of a run, whatever its log: looser than the shared SCT reader.
std::vector<std::vector<uint16_t>> SctSectors(const std::vector<SimCommand>& commands)
{
    std::vector<std::vector<uint16_t>> sectors;
    for (const SimCommand& command : commands)
    {
        // B0h is the SMART opcode and D6h its WRITE LOG subcommand.
        if (command.Opcode() != 0xB0 || command.Current().Features != 0xD6)
            continue;
        // The first five words, low byte first, are the action, function, feature code, state and
        // option flags of an SCT feature control command. Bytes 01 D0 read as D001h.
        std::vector<uint16_t> words;
        for (size_t w = 0; w < 5; ++w)
            words.push_back(static_cast<uint16_t>(command.dataOut[2 * w] | (command.dataOut[2 * w + 1] << 8)));
        sectors.push_back(words);
    }
    return sectors;
}

// Counts the SMART READ LOG commands (D5h) for log E0h, the page that carries the SCT status.
size_t SavesReads(const std::vector<SimCommand>& commands)
{
    size_t reads = 0;
    for (const SimCommand& command : commands)
        if (command.Opcode() == 0xB0 && command.Current().Features == 0xD5 && command.Current().LbaLow == 0xE0)
            ++reads;
    return reads;
}

// A null shape runs the option on an unchanged drive.
RunResult RunOn(Kind kind, const std::string& product, const std::vector<std::string>& arguments,
                std::function<void(TestDrive&)> shape = nullptr)
{
    return RunSettingOption(Rows, kind, product, arguments, std::move(shape));
}

TEST(PowerGovernorMode, AtaShowSendsTheOneQueryTwiceAndNamesTheMode)
{
    // Mode 0 has a text too long for its column, so it wraps over three lines, and the expected
    // string has to hold the padding of each. Mode 3 has no name and still prints its number.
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
            d.ata->AddReply({0xB0, 0xD6, 0xE0}, Returns(c.mode));
        });
        EXPECT_EQ(run.status, 0) << c.mode;
        // Action 4 with function 2 asks for the state of feature D001h. One show sends this
        // identical query twice, and neither carries a new state.
        EXPECT_EQ(SctSectors(run.commands),
                  (std::vector<std::vector<uint16_t>>{{4, 2, 0xD001, 0, 0}, {4, 2, 0xD001, 0, 0}}));
        EXPECT_NE(run.output.find(c.row), std::string::npos) << run.output;
    }
}

TEST(PowerGovernorMode, NvmeShowUsesTheGetFeaturesReading)
{
    // The wording depends on the product as well as the mode: 2 means 10W on one drive and 25W on
    // the eight-lane one. The following table line is part of the expected text because the longer
    // wording wraps into it.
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
        // A single Get Features is enough here, unlike the two queries on ATA. The low byte of
        // cdw10 is the feature identifier.
        ASSERT_EQ(WithOpcode(run.commands, GetFeatures).size(), 1u);
        EXPECT_EQ(WithOpcode(run.commands, GetFeatures)[0].Nvme().cdw10 & 0xFF, 0xC6u);
    }
    const RunResult other =
        RunOn(Kind::Nvme, PRODUCTS::Merrowick, {"-pg_mode"}, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); });
    EXPECT_EQ(other.status, 45);
}

TEST(PowerGovernorMode, ChangesByPath)
{
    const RunResult ata = RunOn(Kind::Ata, PRODUCTS::Belvorn, {"-pg_mode", "2", "-volatile"});
    EXPECT_EQ(ata.status, 0);
    // Function 1 sets the state, here 2, and with -volatile the option flags word is 0.
    EXPECT_EQ(SctSectors(ata.commands), (std::vector<std::vector<uint16_t>>{{4, 1, 0xD001, 2, 0}}));
    EXPECT_EQ(SavesReads(ata.commands), 1u);
    EXPECT_EQ(ata.output.find("Note:"), std::string::npos);

    // The read of log E0h comes before the change, so when it is aborted the run ends with 81 and
    // no SCT command is sent.
    const RunResult cancelled = RunOn(Kind::Ata, PRODUCTS::Belvorn, {"-pg_mode", "1"}, [](TestDrive& d) {
        d.ata->AddReply({0xB0, 0xD5, 0xE0}, SimAtaReply::Abort());
    });
    EXPECT_EQ(cancelled.status, 81);
    EXPECT_TRUE(SctSectors(cancelled.commands).empty());

    for (const std::string& product : {PRODUCTS::Merrowick, PRODUCTS::Merrowick_X8})
    {
        const RunResult nvme = RunOn(Kind::Nvme, product, {"-pg_mode", "1"});
        EXPECT_EQ(nvme.status, 0) << product;
        // A missing text gives npos, the largest value, so the comparison is false without the
        // note. When the note is there, it also has to come before the success line.
        const bool note = nvme.output.find("Note: be sure to set the same power mode on both volumes.\n") <
                          nvme.output.find("Completed successfully.");
        EXPECT_EQ(note, product == PRODUCTS::Merrowick_X8) << nvme.output;
    }
    // The drive rejects the Set Features, so the advice about both volumes must not appear, even
    // on the product that normally prints it.
    const RunResult refused = RunOn(Kind::Nvme, PRODUCTS::Merrowick_X8, {"-pg_mode", "1"}, [](TestDrive& d) {
        d.nvme->AddReply({false, SetFeatures, 0xC6}, QuillonTest::SimNvmeReply::Status(0, 2));
    });
    EXPECT_EQ(refused.status, 108);
    EXPECT_EQ(refused.output.find("Note:"), std::string::npos);
}

TEST(PowerGovernorMode, ArgumentsRefusedBeforeAnythingIsSent)
{
    // Mode 3 can be shown but not set, and hexadecimal, empty, non-numeric and surplus values are
    // refused as well. Both kinds of drive give 159 with an empty command list, so the arguments
    // are checked before the drive is touched.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{{"-pg_mode", "3"},
                                                                                           {"-pg_mode", "abc"},
                                                                                           {"-pg_mode", ""},
                                                                                           {"-pg_mode", "."},
                                                                                           {"-pg_mode", "0x1"},
                                                                                           {"-pg_mode", "1", "2"}})
    {
        for (Kind kind : {Kind::Ata, Kind::Nvme})
        {
            const RunResult run = RunOn(kind, kind == Kind::Ata ? PRODUCTS::Belvorn : PRODUCTS::Merrowick, arguments);
            EXPECT_EQ(run.status, 159) << arguments[1];
            EXPECT_TRUE(run.commands.empty()) << arguments[1];
        }
    }
}

} // namespace
