/*
 * Sends temperature thresholds through the command line option, the constructor and the message
 * property, and checks what reaches the simulated drive. Both the option and the property take
 * degrees Celsius, and the NVMe Set Features command (opcode 09h, feature 04h) must carry whole
 * degrees plus 273 in cdw11. Command line cases build a fresh drive for each run through FrontEnd,
 * while the other tests call the class directly on a drive with a parent adapter. A refused value
 * must leave no Set Features in the drive's command log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SetFeatureTestSupport.h"
#include "core/XmlProperty.h"
#include "features/settings/TemperatureThreshold.h"

using namespace SetFeatureTest;
using QuillonTest::SimNvmeReply;

namespace
{

const FeatureRow Row{"TemperatureThreshold", &TemperatureThreshold::GetCLI, &TemperatureThreshold::RunCLI};
// Searched for in the output as it stands, so the wording and the newline must match what the
// setting prints.
const char* const RangeLine = "Invalid value for threshold. Value must be between 0 and 75.\n";

struct RunCase
{
    // Becomes part of the gtest name, so it must be unique and made of letters and digits.
    std::string name;
    std::vector<std::string> arguments;
    Kind kind;
    int status;
    int kelvin;     // cdw11 sent; -1: no Set Features may be sent
    bool rangeLine; // the refusal line is printed
};

class ThresholdRun : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(ThresholdRun, KelvinSentOrRefused)
{
    const RunCase& c = GetParam();
    FrontEnd front({Row}, c.kind);
    // The row name switches the drive selector off. If "NoDriveSelected" were renamed, the drive
    // would be selected and the run would send 338 like the "SixtyFive" row.
    const RunResult run = front.Run(c.arguments, c.name != "NoDriveSelected");
    EXPECT_EQ(run.status, c.status) << run.output;
    // Each protocol has its own opcode for setting a feature, so the ATA row looks for SET
    // FEATURES (EFh) to show that nothing was sent there either.
    const auto sent = WithOpcode(run.commands, c.kind == Kind::Nvme ? 0x09 : 0xEF);
    if (c.kelvin < 0)
    {
        EXPECT_TRUE(sent.empty());
    }
    else
    {
        // Stops the test here on a wrong count, because front() on an empty list is undefined.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().Nvme().cdw10, 0x04u); // the Save bit stays clear
        // The fraction is dropped before the conversion: 65.9 becomes 65, and 65 + 273 = 338.
        EXPECT_EQ(sent.front().Nvme().cdw11, static_cast<uint32_t>(c.kelvin));
        EXPECT_EQ(sent.front().Nvme().cdw12, 0u);
        // The drive is namespace 1, but the threshold is the controller's.
        EXPECT_EQ(sent.front().Nvme().nsid, 0u);
    }
    // Status 73 also ends a run without a selected drive, so this line is what tells a refused
    // value from a missing drive.
    EXPECT_EQ(Contains(run.output, RangeLine), c.rangeLine) << run.output;
    if (c.rangeLine)
    {
        EXPECT_LT(run.output.find(RangeLine), run.output.find("Error: Invalid arguments provided."));
    }
}

// The range applies to the number before its fraction is dropped: 74.99 is sent as 74 + 273 = 347,
// but 75.5 is refused although it would be cut to 75. "Huge" covers the 16-bit limit of the value:
// 65609 + 273 = 65882, whose low 16 bits are 346, which would pass for 73 degrees if the range
// were checked too late. In "TwoPoints" the leading number 6.5 is cut to 6, giving 279.
INSTANTIATE_TEST_SUITE_P(
    Values, ThresholdRun,
    ::testing::Values(RunCase{"Zero", {"-set_temp_threshold", "0"}, Kind::Nvme, 0, 273, false},
                      RunCase{"SixtyFive", {"-set_temp_threshold", "65"}, Kind::Nvme, 0, 338, false},
                      RunCase{"Highest", {"-set_temp_threshold", "75"}, Kind::Nvme, 0, 348, false},
                      RunCase{"FractionTruncates", {"-set_temp_threshold", "65.9"}, Kind::Nvme, 0, 338, false},
                      RunCase{"JustBelowHighest", {"-set_temp_threshold", "74.99"}, Kind::Nvme, 0, 347, false},
                      RunCase{"Half", {"-set_temp_threshold", "0.5"}, Kind::Nvme, 0, 273, false},
                      RunCase{"LeadingZeros", {"-set_temp_threshold", "007"}, Kind::Nvme, 0, 280, false},
                      RunCase{"AboveHalf", {"-set_temp_threshold", "75.5"}, Kind::Nvme, 73, -1, true},
                      RunCase{"Hundred", {"-set_temp_threshold", "100"}, Kind::Nvme, 73, -1, true},
                      RunCase{"Huge", {"-set_temp_threshold", "65609"}, Kind::Nvme, 73, -1, true},
                      // No number: must not become 0 degrees (273 K).
                      RunCase{"Point", {"-set_temp_threshold", "."}, Kind::Nvme, 73, -1, true},
                      RunCase{"PointPoint", {"-set_temp_threshold", ".."}, Kind::Nvme, 73, -1, true},
                      RunCase{"LeadingPoint", {"-set_temp_threshold", ".5"}, Kind::Nvme, 73, -1, true},
                      // The longest leading number counts, as for every numeric option.
                      RunCase{"TwoPoints", {"-set_temp_threshold", "6.5.1"}, Kind::Nvme, 0, 279, false},
                      RunCase{"AtaDrive", {"-set_temp_threshold", "65"}, Kind::Ata, 118, -1, false},
                      RunCase{"NoDriveSelected", {"-set_temp_threshold", "65"}, Kind::Nvme, 73, -1, false}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// The option takes numbers and needs one: without it the command line does not parse, no option
// counts as given (the drive selector neither), and the run ends with 73 and nothing on the wire,
// never a threshold of 0 degrees (273 K).
TEST(ThresholdRunCLI, WithoutValueNothingIsSent)
{
    FrontEnd front({Row});
    const RunResult run = front.Run({"-set_temp_threshold"});
    EXPECT_EQ(run.status, 73) << run.output;
    EXPECT_TRUE(Contains(run.output, "ERROR: Parameter is not a bool type. -set_temp_threshold\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Error: Invalid arguments provided.")) << run.output;
    // This 73 comes from the parser, before a value exists, so the range refusal must not appear.
    EXPECT_FALSE(Contains(run.output, RangeLine)) << run.output;
    EXPECT_TRUE(run.commands.empty());
}

TEST(ThresholdRunCLI, DriveThatRejectsTheCommandEndsWith108)
{
    FrontEnd front({Row});
    // Makes the drive answer the threshold command with status type 0, code 2. Since 70 is in
    // range, the failure can only come from the drive, and it must end as 108 rather than as the
    // 73 of a bad argument.
    front.prepare = [](TestDrive& d) { d.nvme->AddReply({false, 0x09, 0x04}, SimNvmeReply::Status(0, 2)); };
    const RunResult run = front.Run({"-set_temp_threshold", "70"});
    EXPECT_EQ(run.status, 108);
    EXPECT_TRUE(Contains(run.output, "Error: Set Feature command failed.")) << run.output;
}

TEST(ThresholdRunCLI, ControllerThatRefusesANamespaceNsidForTheFeatureTakesIt)
{
    // A standard controller aborts a Set Features of a controller feature under a namespace's
    // NSID with Feature Identifier Not Namespace Specific (type 1, code 0Fh).
    FrontEnd front({Row});
    // The fourth match value limits the abort to NSID 1, the drive's own namespace. A command with
    // NSID 0 does not match and succeeds, so a setting that passed on the drive's namespace would
    // fail here.
    front.prepare = [](TestDrive& d)
    { d.nvme->AddReply({false, 0x09, 0x04, 1}, SimNvmeReply::Status(1, 0x0F)); };
    const RunResult run = front.Run({"-set_temp_threshold", "65"});
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(WithOpcode(run.commands, 0x09).size(), 1u);
    EXPECT_EQ(WithOpcode(run.commands, 0x09).front().Nvme().nsid, 0u);
}

TEST(ThresholdConstructor, KeepsTheLow16BitsOfTheKelvinValue)
{
    ParentedDrive parented;
    // The constructor takes kelvin and does not apply the 0 to 75 degree range: 0x12345 loses its
    // top digit and 0x2345, which is 9029, stays. The range therefore has to be checked before an
    // object is built.
    TemperatureThreshold threshold(&parented.drive, 0x12345);
    EXPECT_EQ(threshold.GetValue(), 0x2345u);
    EXPECT_EQ(threshold.GetFeatureId(), 0x04);
    EXPECT_EQ(threshold.GetValue2(), 0u);
}

// ---- Message interface ----

struct PropertyCase
{
    std::string name;
    std::string propertyName;
    std::string value;
    int status;
    // Kelvin value expected in cdw11.
    int kelvin; // -1: nothing sent
};

class ThresholdProperty : public ::testing::TestWithParam<PropertyCase>
{
};

TEST_P(ThresholdProperty, SetsOnlyAWholeNumberInRange)
{
    const PropertyCase& c = GetParam();
    ParentedDrive parented;
    XmlMessaging::Property property;
    property.SetProperty("name", c.propertyName);
    property.Value = c.value;
    // The status is the return value here, with no program run around it, so the codes are
    // compared directly.
    EXPECT_EQ(TemperatureThreshold::SetCimProperty(&property, &parented.drive), c.status);
    const auto sent = WithOpcode(parented.drive.Commands(), 0x09);
    if (c.kelvin < 0)
    {
        EXPECT_TRUE(sent.empty());
    }
    else
    {
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().Nvme().cdw11, static_cast<uint32_t>(c.kelvin));
    }
}

// "OtherName" carries the valid value 60, which gives 60 + 273 = 333 under the right name, so its
// 73 can only come from the name.
INSTANTIATE_TEST_SUITE_P(Values, ThresholdProperty,
                         ::testing::Values(PropertyCase{"Sixty", "TempThreshold", "60", 0, 333},
                                           PropertyCase{"Highest", "TempThreshold", "75", 0, 348},
                                           PropertyCase{"AboveRange", "TempThreshold", "76", 73, -1},
                                           PropertyCase{"Negative", "TempThreshold", "-5", 73, -1},
                                           PropertyCase{"NoDigit", "TempThreshold", ".", 73, -1},
                                           PropertyCase{"Text", "TempThreshold", "hot", 73, -1},
                                           PropertyCase{"OtherName", "Threshold", "60", 73, -1}),
                         [](const ::testing::TestParamInfo<PropertyCase>& info) { return info.param.name; });

TEST(ThresholdPropertyArguments, MissingPropertyOrDeviceIs73)
{
    ParentedDrive parented;
    XmlMessaging::Property property;
    property.SetProperty("name", "TempThreshold");
    property.Value = "60";
    // Property and drive are both valid on their own, so each 73 is caused by the one null
    // argument. The log is checked after both calls and covers them together.
    EXPECT_EQ(TemperatureThreshold::SetCimProperty(nullptr, &parented.drive), 73);
    EXPECT_EQ(TemperatureThreshold::SetCimProperty(&property, nullptr), 73);
    EXPECT_TRUE(parented.drive.Commands().empty());
}

} // namespace
