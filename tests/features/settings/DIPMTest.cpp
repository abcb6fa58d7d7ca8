/*
 * Runs the DIPM switches through a simulated front end and checks the exit status, the ATA
 * commands that reached the drive and the printed result line. A RunCase row gives the arguments,
 * a function that shapes the drive beforehand and the expected outcome; DipmRun feeds it to
 * FrontEnd and inspects the RunResult. Success depends on what identification reports after the
 * change, so the shaping function decides whether a command the drive accepted still ends as a
 * failure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SetFeatureTestSupport.h"
#include "features/settings/DIPM.h"

using namespace SetFeatureTest;
using QuillonTest::SimAtaReply;

namespace
{

const FeatureRow Row{"DIPM", &DIPM::GetCLI, &DIPM::RunCLI};

struct RunCase
{
    std::string name;
    std::vector<std::string> arguments;
    Kind kind;
    std::function<void(TestDrive&)> prepare;
    int status;
    int featuresSent;
    int subcommand;
    bool identifiedAgain;
    std::string line; // "" when no result line may be printed
};

class DipmRun : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(DipmRun, StatusCommandAndResultLine)
{
    const RunCase& c = GetParam();
    FrontEnd front({Row}, c.kind);
    front.prepare = c.prepare;
    // The row's name selects the second argument: it is false just for NoDriveSelected, so
    // renaming that row would change what it runs.
    const RunResult run = front.Run(c.arguments, c.name != "NoDriveSelected");
    EXPECT_EQ(run.status, c.status) << run.output;
    const auto sent = WithOpcode(run.commands, 0xEF);
    ASSERT_EQ(static_cast<int>(sent.size()), c.featuresSent);
    if (!sent.empty())
    {
        // SET FEATURES enable/disable SATA feature 03h, LBA 0.
        EXPECT_EQ(sent.front().Current().Features, c.subcommand);
        EXPECT_EQ(sent.front().Current().Count, 0x03);
        EXPECT_EQ(sent.front().Current().LbaLow, 0);
        EXPECT_EQ(sent.front().Current().LbaMid, 0);
        EXPECT_EQ(sent.front().Current().LbaHigh, 0);
    }
    EXPECT_EQ(!WithOpcode(run.commands, 0xEC).empty(), c.identifiedAgain);
    if (c.line.empty())
    {
        // The blanks on both sides let one search rule out every expected line, "Enable DIPM
        // succeeded." as well as "Disable DIPM failed!".
        EXPECT_FALSE(Contains(run.output, " DIPM ")) << run.output;
    }
    else
    {
        EXPECT_TRUE(Contains(run.output, c.line + "\n")) << run.output;
    }
}

// Makes later identify data report DIPM as on. That confirms an enable (status 0) and contradicts
// a disable (108 in DisableStillOn).
void OnAfter(TestDrive& d)
{
    d.ata->SetIdentify(AtaIdentify(false, true));
}
void OffAfter(TestDrive& d)
{
    d.ata->SetIdentify(AtaIdentify(false, false));
}
// Both steps are needed: the abort keeps identification from writing the flag again, and the
// removal takes away the value set earlier.
void IdentifyFailsAndFlagGone(TestDrive& d)
{
    d.ata->AddReply({0xEC}, SimAtaReply::Abort());
    d.Remove(DevAttr::DIPMEnabled);
}

// With both switches given, enable wins and one command with 10h goes out. A support flag that is
// false and one that is missing both end in 124 before anything is sent.
INSTANTIATE_TEST_SUITE_P(
    Runs, DipmRun,
    ::testing::Values(
        RunCase{"Enable", {"-enable_dipm"}, Kind::Ata, OnAfter, 0, 1, 0x10, true, "Enable DIPM succeeded."},
        RunCase{"Disable", {"-disable_dipm"}, Kind::Ata, OffAfter, 0, 1, 0x90, true, "Disable DIPM succeeded."},
        RunCase{"BothEnable", {"-enable_dipm", "-disable_dipm"}, Kind::Ata, OnAfter, 0, 1, 0x10, true,
                "Enable DIPM succeeded."},
        RunCase{"EnableStillOff", {"-enable_dipm"}, Kind::Ata, OffAfter, 108, 1, 0x10, true, "Enable DIPM failed!"},
        RunCase{"DisableStillOn", {"-disable_dipm"}, Kind::Ata, OnAfter, 108, 1, 0x90, true, "Disable DIPM failed!"},
        // Identification always writes the flag: without it nothing confirms the change.
        RunCase{"EnableFlagMissing", {"-enable_dipm"}, Kind::Ata, IdentifyFailsAndFlagGone, 108, 1, 0x10, true,
                "Enable DIPM failed!"},
        RunCase{"DisableFlagMissing", {"-disable_dipm"}, Kind::Ata, IdentifyFailsAndFlagGone, 108, 1, 0x90, true,
                "Disable DIPM failed!"},
        RunCase{"DriveAborts", {"-disable_dipm"}, Kind::Ata,
                [](TestDrive& d)
                {
                    // DIPM reads as off here, which would confirm the disable, so the 108 can come
                    // from the aborted EFh alone.
                    OffAfter(d);
                    d.ata->AddReply({0xEF}, SimAtaReply::Abort());
                },
                108, 1, 0x90, false, "Disable DIPM failed!"},
        RunCase{"NoSupport", {"-enable_dipm"}, Kind::Ata, [](TestDrive& d) { d.Set(DevAttr::DIPMSupported, false); },
                124, 0, 0, false, ""},
        RunCase{"SupportMissing", {"-enable_dipm"}, Kind::Ata, [](TestDrive& d) { d.Remove(DevAttr::DIPMSupported); },
                124, 0, 0, false, ""},
        RunCase{"NvmeDrive", {"-enable_dipm"}, Kind::Nvme, [](TestDrive&) {}, 118, 0, 0, false, ""},
        RunCase{"RaidVolume", {"-enable_dipm"}, Kind::Ata, [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, 97, 0, 0,
                false, ""},
        RunCase{"NoDriveSelected", {"-enable_dipm"}, Kind::Ata, OnAfter, 73, 0, 0, false, ""}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

} // namespace
