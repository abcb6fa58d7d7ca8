/*
 * Checks the LED activity settings of an NVMe drive, which share feature C9h and are told apart by
 * the top byte of cdw11, with the value in the low bits. LedRun passes command-line arguments
 * through a simulated front end and compares the Get and Set Features commands and the printed
 * labels. LedProperty calls SetCimProperty directly on a drive and expects the same encoding from
 * property names. Both expect that a rejected name or value sends no Set Features command.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SetFeatureTestSupport.h"
#include "core/XmlProperty.h"
#include "features/settings/NVMe_LedActivity.h"

using namespace SetFeatureTest;
using QuillonTest::SimNvmeReply;

namespace
{

const FeatureRow Row{"NVMe_LedActivity", &NVMe_LedActivity::GetCLI, &NVMe_LedActivity::RunCLI};

struct RunCase
{
    std::string name;
    std::vector<std::string> arguments;
    Kind kind;
    int status;
    std::vector<uint32_t> reads;  // cdw11 of every Get Features C9h, in order
    // An empty optional means that no Set Features may be sent. It has to differ from 0, which is
    // a real command value: IdleOff writes 0x00000000.
    std::optional<uint32_t> set;  // cdw11 of the one Set Features C9h
    std::vector<std::string> rows; // labels shown, in order
};

class LedRun : public ::testing::TestWithParam<RunCase>
{
};

// Listed in the order of the full report. The test relies on this order, and the cdw11 reads of
// the AllSix row follow it too.
const char* const Labels[] = {"Default LED State",
                              "LED Duration Base Size",
                              "Off Duration Multiplier - Format Activity",
                              "On Duration Multiplier - Format Activity",
                              "Off Duration Multiplier - IO Activity",
                              "On Duration Multiplier - IO Activity"};

TEST_P(LedRun, ReadsOrWritesTheSettings)
{
    const RunCase& c = GetParam();
    FrontEnd front({Row}, c.kind);
    front.prepare = [](TestDrive& d)
    {
        // An ATA drive has no NVMe simulator, so this guard is needed for the SataDrive rows.
        if (d.nvme != nullptr)
            d.nvme->SetFeature(0xC9, 1);
    };
    const RunResult run = front.Run(c.arguments, c.name != "NoDriveSelected");
    EXPECT_EQ(run.status, c.status) << run.output;

    std::vector<uint32_t> reads;
    for (const auto& command : WithOpcode(run.commands, 0x0A))
    {
        // The mask keeps the feature identifier, the low byte of cdw10, and leaves the select bits
        // above it unchecked.
        EXPECT_EQ(command.Nvme().cdw10 & 0xFF, 0xC9u);
        reads.push_back(command.Nvme().cdw11);
    }
    // Compares content and order at once, so an extra, missing or swapped read fails here. Rows
    // that set a value expect an empty list: nothing is read back.
    EXPECT_EQ(reads, c.reads);

    const auto sets = WithOpcode(run.commands, 0x09);
    if (c.set)
    {
        ASSERT_EQ(sets.size(), 1u);
        // The whole of cdw10 is compared, so the save bit, bit 31, must be clear as well.
        EXPECT_EQ(sets.front().Nvme().cdw10, 0xC9u);
        EXPECT_EQ(sets.front().Nvme().cdw11, *c.set);
        EXPECT_EQ(sets.front().Nvme().cdw12, 0u);
        EXPECT_EQ(sets.front().Nvme().nsid, 1u);
    }
    else
    {
        EXPECT_TRUE(sets.empty());
    }

    size_t at = 0;
    for (const char* label : Labels)
    {
        // Looks up each known label, so one that is printed without being asked for fails as
        // surely as one that is missing.
        const bool expected = std::find(c.rows.begin(), c.rows.end(), label) != c.rows.end();
        EXPECT_EQ(Contains(run.output, label), expected) << label << "\n" << run.output;
    }
    for (const std::string& label : c.rows)
    {
        // The search starts at the previous hit, so a label that appears just before that point is
        // not found and the order is proved.
        const size_t found = run.output.find(label, at);
        ASSERT_NE(found, std::string::npos) << label;
        at = found;
    }
}

const std::vector<std::string> AllRows(std::begin(Labels), std::end(Labels));

// The top byte picks the setting: 0 idle state, 1 duration base, 2 and 3 IO off and on, 4 and 5
// format off and on. So format_on_multiplier 4 becomes 0x05000004. Duration base is stored as a
// code: 25 becomes 1 and 50 becomes 0. Multipliers of 0 and 15 are accepted, 16 is not. 4294967300
// is 2^32 + 4, which would pass as 4 if it wrapped in 32 bits. For a SATA drive 118 comes before
// the value check, even with a duration of 40.
INSTANTIATE_TEST_SUITE_P(
    Values, LedRun,
    ::testing::Values(
        RunCase{"AllSix", {"-led_activity"}, Kind::Nvme, 0,
                {0x00000000, 0x01000000, 0x04000000, 0x05000000, 0x02000000, 0x03000000}, std::nullopt, AllRows},
        RunCase{"OneSetting", {"-led_activity", "idle_state"}, Kind::Nvme, 0, {0}, std::nullopt,
                {"Default LED State"}},
        RunCase{"IoOnSetting", {"-led_activity", "io_on_multiplier"}, Kind::Nvme, 0, {0x03000000}, std::nullopt,
                {"On Duration Multiplier - IO Activity"}},
        RunCase{"IdleOn", {"-led_activity", "idle_state", "on"}, Kind::Nvme, 0, {}, 0x00000001, {}},
        RunCase{"IdleOff", {"-led_activity", "idle_state", "off"}, Kind::Nvme, 0, {}, 0x00000000, {}},
        RunCase{"Duration25", {"-led_activity", "duration_base", "25"}, Kind::Nvme, 0, {}, 0x01000001, {}},
        RunCase{"Duration50", {"-led_activity", "duration_base", "50"}, Kind::Nvme, 0, {}, 0x01000000, {}},
        RunCase{"FormatOn4", {"-led_activity", "format_on_multiplier", "4"}, Kind::Nvme, 0, {}, 0x05000004, {}},
        RunCase{"FormatOff0", {"-led_activity", "format_off_multiplier", "0"}, Kind::Nvme, 0, {}, 0x04000000, {}},
        RunCase{"IoOff15", {"-led_activity", "io_off_multiplier", "15"}, Kind::Nvme, 0, {}, 0x0200000F, {}},
        RunCase{"IoOnLeadingZero", {"-led_activity", "io_on_multiplier", "07"}, Kind::Nvme, 0, {}, 0x03000007, {}},
        RunCase{"IoOff16", {"-led_activity", "io_off_multiplier", "16"}, Kind::Nvme, 313, {}, std::nullopt, {}},
        RunCase{"Duration40", {"-led_activity", "duration_base", "40"}, Kind::Nvme, 313, {}, std::nullopt, {}},
        RunCase{"IdleCapitals", {"-led_activity", "idle_state", "ON"}, Kind::Nvme, 313, {}, std::nullopt, {}},
        RunCase{"NameCapitals", {"-led_activity", "Idle_State", "on"}, Kind::Nvme, 313, {}, std::nullopt, {}},
        RunCase{"UnknownName", {"-led_activity", "blink"}, Kind::Nvme, 313, {}, std::nullopt, {}},
        RunCase{"ThreeValues", {"-led_activity", "idle_state", "on", "off"}, Kind::Nvme, 313, {}, std::nullopt, {}},
        // A multiplier without a digit must not be read as 0.
        RunCase{"MultiplierPoint", {"-led_activity", "io_on_multiplier", "."}, Kind::Nvme, 313, {}, std::nullopt, {}},
        RunCase{"MultiplierPoints", {"-led_activity", "io_on_multiplier", ".."}, Kind::Nvme, 313, {}, std::nullopt,
                {}},
        RunCase{"MultiplierEmpty", {"-led_activity", "io_on_multiplier", ""}, Kind::Nvme, 313, {}, std::nullopt, {}},
        RunCase{"MultiplierLetters", {"-led_activity", "format_on_multiplier", "four"}, Kind::Nvme, 313, {},
                std::nullopt, {}},
        RunCase{"MultiplierHuge", {"-led_activity", "format_on_multiplier", "4294967300"}, Kind::Nvme, 313, {},
                std::nullopt, {}},
        RunCase{"SataDriveSet", {"-led_activity", "idle_state", "on"}, Kind::Ata, 118, {}, std::nullopt, {}},
        RunCase{"SataDriveBadValue", {"-led_activity", "duration_base", "40"}, Kind::Ata, 118, {}, std::nullopt, {}},
        RunCase{"SataDriveRead", {"-led_activity"}, Kind::Ata, 118, {}, std::nullopt, {}},
        RunCase{"NoDriveSelected", {"-led_activity"}, Kind::Nvme, 4, {}, std::nullopt, {}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// The arguments are valid and the drive is NVMe, so the 118 comes from the product alone.
TEST(LedRunCLI, OtherProductLineIsRefusedBeforeTheCommand)
{
    FrontEnd front({Row});
    front.prepare = [](TestDrive& d) { d.Set(DevAttr::Product, std::string("Polvary")); };
    const RunResult run = front.Run({"-led_activity", "idle_state", "on"});
    EXPECT_EQ(run.status, 118);
    EXPECT_TRUE(WithOpcode(run.commands, 0x09).empty());
}

TEST(LedRunCLI, RejectedSetIs108)
{
    FrontEnd front({Row});
    // The drive itself answers the Set Features command with an error. 108 therefore marks a
    // refused command, in contrast to 313 for arguments that are turned down before sending.
    front.prepare = [](TestDrive& d) { d.nvme->AddReply({false, 0x09, 0xC9}, SimNvmeReply::Status(0, 2)); };
    const RunResult run = front.Run({"-led_activity", "idle_state", "on"});
    EXPECT_EQ(run.status, 108);
}

// ---- Message interface ----

struct PropertyCase
{
    std::string name;
    std::string key;
    std::string value;
    int status;
    std::optional<uint32_t> set;
};

class LedProperty : public ::testing::TestWithParam<PropertyCase>
{
};

// Calls the setter without the front end, so the returned status is the setter's own. cdw11 has to
// match what the corresponding command-line name produces.
TEST_P(LedProperty, WritesTheNamedSetting)
{
    const PropertyCase& c = GetParam();
    ParentedDrive parented;
    XmlMessaging::Property property;
    property.SetProperty("name", c.key);
    property.Value = c.value;
    EXPECT_EQ(NVMe_LedActivity::SetCimProperty(&property, &parented.drive), c.status);
    const auto sets = WithOpcode(parented.drive.Commands(), 0x09);
    if (c.set)
    {
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets.front().Nvme().cdw11, *c.set);
    }
    else
    {
        EXPECT_TRUE(sets.empty());
    }
}

// LedOnDurationFormatMultiplier with "3" gives 0x05000003, the same top byte as
// format_on_multiplier. "-" has no digit and "-1" is below the range; both must end in 313 and not
// be read as 0 or as a large unsigned number.
INSTANTIATE_TEST_SUITE_P(
    Keys, LedProperty,
    ::testing::Values(PropertyCase{"Idle", "LedIdleState", "on", 0, 0x00000001},
                      PropertyCase{"Duration", "LedDurationBase", "50", 0, 0x01000000},
                      PropertyCase{"FormatOn", "LedOnDurationFormatMultiplier", "3", 0, 0x05000003},
                      PropertyCase{"FormatOff", "LedOffDurationFormatMultiplier", "2", 0, 0x04000002},
                      PropertyCase{"IoOn", "LedOnDurationIoMultiplier", "9", 0, 0x03000009},
                      PropertyCase{"IoOff", "LedOffDurationIoMultiplier", "15", 0, 0x0200000F},
                      PropertyCase{"BadValue", "LedOffDurationIoMultiplier", "16", 313, std::nullopt},
                      PropertyCase{"NoDigit", "LedOnDurationIoMultiplier", "-", 313, std::nullopt},
                      PropertyCase{"Negative", "LedOnDurationFormatMultiplier", "-1", 313, std::nullopt},
                      PropertyCase{"UnknownKey", "LedBlink", "1", 313, std::nullopt}),
    [](const ::testing::TestParamInfo<PropertyCase>& info) { return info.param.name; });

TEST(LedPropertyArguments, MissingPropertyOrDeviceIs1)
{
    ParentedDrive parented;
    XmlMessaging::Property property;
    EXPECT_EQ(NVMe_LedActivity::SetCimProperty(nullptr, &parented.drive), 1);
    // The property has no name yet, but the result is 1 and not the 313 of an unknown key: the
    // missing device is noticed before the name is judged.
    EXPECT_EQ(NVMe_LedActivity::SetCimProperty(&property, nullptr), 1);
    EXPECT_TRUE(parented.drive.Commands().empty());
}

} // namespace
