/*
 * Checks two NVMe options, the CRC error reset and the thermal throttle switch, through one
 * simulated front end that knows both. A RunCase row shapes the drive, and VendorOptionRun
 * compares the exit status, the number of Get Features commands, the single Set Features command
 * if one is due, and a piece of the output. The rows also settle which refusal wins when the
 * arguments, the product line or the OEM do not fit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SetFeatureTestSupport.h"
#include "features/settings/NVMe_ResetCRCError.h"
#include "features/settings/NVMe_SetThermalThrottle.h"

using namespace SetFeatureTest;

namespace
{

const FeatureRow CrcRow{"NVMe_ResetCRCError", &NVMe_ResetCRCError::GetCLI, &NVMe_ResetCRCError::RunCLI};
// Both rows are registered in every run, so a switch must reach its own feature and leave the
// other one idle.
const FeatureRow ThrottleRow{"NVMe_SetThermalThrottle", &NVMe_SetThermalThrottle::GetCLI,
                             &NVMe_SetThermalThrottle::RunCLI};

struct RunCase
{
    std::string name;
    std::vector<std::string> arguments;
    Kind kind;
    std::function<void(TestDrive&)> prepare;
    int status;
    int getFeatures;  // Get Features D9h sent
    // -1 can stand for no command because a feature identifier is never negative; the test looks
    // at the sign before it converts the number to unsigned.
    int setFid;       // fid of the one Set Features sent, -1: none
    uint32_t cdw11;
    std::string shown; // a piece of the output, "" for none
};

class VendorOptionRun : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(VendorOptionRun, StatusAndCommands)
{
    const RunCase& c = GetParam();
    FrontEnd front({CrcRow, ThrottleRow}, c.kind);
    front.prepare = c.prepare;
    const RunResult run = front.Run(c.arguments, c.name != "NoDriveSelected");
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(static_cast<int>(WithOpcode(run.commands, 0x0A).size()), c.getFeatures);
    const auto sets = WithOpcode(run.commands, 0x09);
    if (c.setFid < 0)
    {
        EXPECT_TRUE(sets.empty());
    }
    else
    {
        ASSERT_EQ(sets.size(), 1u);
        // Comparing all of cdw10 also requires the bits above the identifier, including the save
        // bit, to be 0.
        EXPECT_EQ(sets.front().Nvme().cdw10, static_cast<uint32_t>(c.setFid));
        EXPECT_EQ(sets.front().Nvme().cdw11, c.cdw11);
    }
    EXPECT_TRUE(WithOpcode(run.commands, 0xEF).empty()); // never an ATA command
    if (!c.shown.empty())
    {
        EXPECT_TRUE(Contains(run.output, c.shown)) << run.output;
    }
}

void Nothing(TestDrive&) {}
// Gives feature D9h the value 1, which ThrottleShow must print as "enable" after one Get Features.
void ThrottleOn(TestDrive& d)
{
    d.nvme->SetFeature(0xD9, 1);
}
void OtherOem(TestDrive& d)
{
    d.Set(DevAttr::OEM, std::string("Brenta"));
}

// Another OEM gives 118 when the throttle state is shown but 314 when it is changed. The values
// are case-sensitive: "Enable" is refused with 73.
INSTANTIATE_TEST_SUITE_P(
    Options, VendorOptionRun,
    ::testing::Values(
        RunCase{"ResetCrc", {"-reset_crc"}, Kind::Nvme, Nothing, 0, 0, 0xD5, 2, "Completed successfully."},
        RunCase{"ResetCrcWithValue", {"-reset_crc", "now"}, Kind::Nvme, Nothing, 73, 0, -1, 0,
                "Error: Invalid arguments provided."},
        RunCase{"ResetCrcOnAtaDrive", {"-reset_crc"}, Kind::Ata, Nothing, 118, 0, -1, 0, ""},
        RunCase{"ResetCrcOtherLine", {"-reset_crc"}, Kind::Nvme,
                [](TestDrive& d) { d.Set(DevAttr::Product, std::string("Polvary")); }, 118, 0, -1, 0, ""},
        RunCase{"ThrottleShow", {"-thermal_throttle"}, Kind::Nvme, ThrottleOn, 0, 1, -1, 0, "enable"},
        RunCase{"ThrottleShowOtherOem", {"-thermal_throttle"}, Kind::Nvme, OtherOem, 118, 0, -1, 0, ""},
        RunCase{"ThrottleEnable", {"-thermal_throttle", "enable"}, Kind::Nvme, Nothing, 0, 0, 0xD9, 1, ""},
        RunCase{"ThrottleDisable", {"-thermal_throttle", "disable"}, Kind::Nvme, Nothing, 0, 0, 0xD9, 0, ""},
        RunCase{"ThrottleCapital", {"-thermal_throttle", "Enable"}, Kind::Nvme, Nothing, 73, 0, -1, 0, ""},
        RunCase{"ThrottleTwoValues", {"-thermal_throttle", "enable", "disable"}, Kind::Nvme, Nothing, 73, 0, -1, 0,
                ""},
        RunCase{"ThrottleOtherOem", {"-thermal_throttle", "enable"}, Kind::Nvme, OtherOem, 314, 0, -1, 0,
                "Error: This feature is not supported for the given OEM."},
        RunCase{"ThrottleNeitherLineNorOem", {"-thermal_throttle", "enable"}, Kind::Nvme,
                [](TestDrive& d)
                {
                    // Both conditions fail at once. The expected 314 shows that the OEM is judged
                    // before the product line, which would give 118.
                    OtherOem(d);
                    d.Set(DevAttr::Product, std::string("Polvary"));
                },
                314, 0, -1, 0, ""},
        RunCase{"NoDriveSelected", {"-reset_crc"}, Kind::Nvme, Nothing, 73, 0, -1, 0, ""}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

} // namespace
