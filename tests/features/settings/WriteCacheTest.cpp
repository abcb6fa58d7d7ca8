/*
 * Switches the write cache of a simulated drive and checks the ATA SET FEATURES command (EFh), the
 * identify read-back that must confirm it, and the reported result. Front-end runs cover which
 * drives are refused, the exit status and the printed line; direct calls to Execute cover the
 * object's status and state and the order of commands. The identify page that the read-back will
 * find is installed before the command is sent, so a case can make the drive confirm the change or
 * contradict it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SetFeatureTestSupport.h"
#include "features/settings/WriteCache.h"
#include "support/CapturedLog.h"

using namespace SetFeatureTest;
using QuillonTest::SimAtaReply;

namespace
{

const FeatureRow Row{"WriteCache", &WriteCache::GetCLI, &WriteCache::RunCLI};

struct RunCase
{
    // Serves as the gtest name too, and "NoDriveSelected" makes the test leave out the drive
    // selector.
    std::string name;
    std::vector<std::string> arguments;
    Kind kind;
    std::function<void(TestDrive&)> prepare;
    int status;
    int featuresSent;     // SET FEATURES commands; -1: the expected subcommand is not checked
    int subcommand;       // Features of the SET FEATURES sent
    std::string line;     // the result line, "" when none may be printed
};

class WriteCacheRun : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(WriteCacheRun, StatusCommandAndResultLine)
{
    const RunCase& c = GetParam();
    FrontEnd front({Row}, c.kind);
    front.prepare = c.prepare;
    const RunResult run = front.Run(c.arguments, c.name != "NoDriveSelected");
    EXPECT_EQ(run.status, c.status) << run.output;
    const auto sent = WithOpcode(run.commands, 0xEF);
    // A count of 0 means the run was refused before the drive was touched. The check is fatal, so
    // the register checks below work on the expected number of commands.
    ASSERT_EQ(static_cast<int>(sent.size()), c.featuresSent);
    if (!sent.empty())
    {
        // 02h enables the write cache and 82h disables it.
        EXPECT_EQ(sent.front().Current().Features, c.subcommand);
        EXPECT_EQ(sent.front().Current().Count, 0);
        EXPECT_EQ(sent.front().Current().LbaLow, 0);
    }
    // A refusal before the command prints neither result line; the "failed!" line is kept for a
    // command or a read-back that went wrong.
    if (c.line.empty())
    {
        EXPECT_FALSE(Contains(run.output, "Write Cache succeeded.")) << run.output;
        EXPECT_FALSE(Contains(run.output, "Write Cache failed!")) << run.output;
    }
    else
    {
        EXPECT_TRUE(Contains(run.output, c.line + "\n")) << run.output;
    }
}

void CacheOnAfter(TestDrive& d)
{
    // Sets bit 5 of identify word 85, which confirms an enable and contradicts a disable.
    d.ata->SetIdentify(AtaIdentify(true, false));
}
void CacheOffAfter(TestDrive& d)
{
    d.ata->SetIdentify(AtaIdentify(false, false));
}
// The NVMe row is refused with 118 before a command is sent, so there is no read-back to prepare
// for.
void Nvme(TestDrive&) {}

// The rows also fix which rule wins. With both options given, enable is carried out even though
// disable stands first. An NVMe drive with the LSI flag and another OEM ends with 148, not 118, so
// the OEM rule comes before the protocol check.
INSTANTIATE_TEST_SUITE_P(
    Runs, WriteCacheRun,
    ::testing::Values(
        RunCase{"Enable", {"-enable_wc"}, Kind::Ata, CacheOnAfter, 0, 1, 0x02, "Enable Write Cache succeeded."},
        RunCase{"Disable", {"-disable_wc"}, Kind::Ata, CacheOffAfter, 0, 1, 0x82, "Disable Write Cache succeeded."},
        RunCase{"BothEnable", {"-disable_wc", "-enable_wc"}, Kind::Ata, CacheOnAfter, 0, 1, 0x02,
                "Enable Write Cache succeeded."},
        RunCase{"EnableNotShownAfterwards", {"-enable_wc"}, Kind::Ata, CacheOffAfter, 108, 1, 0x02,
                "Enable Write Cache failed!"},
        RunCase{"DisableNotShownAfterwards", {"-disable_wc"}, Kind::Ata, CacheOnAfter, 108, 1, 0x82,
                "Disable Write Cache failed!"},
        RunCase{"DriveAborts", {"-enable_wc"}, Kind::Ata,
                [](TestDrive& d)
                {
                    // The page shows the cache on, so a read-back would confirm the change; the
                    // failure must come from the aborted command alone.
                    CacheOnAfter(d);
                    d.ata->AddReply({0xEF}, SimAtaReply::Abort());
                },
                108, 1, 0x02, "Enable Write Cache failed!"},
        RunCase{"NoSupport", {"-enable_wc"}, Kind::Ata,
                [](TestDrive& d) { d.Set(DevAttr::WriteCacheSupported, false); }, 125, 0, 0, ""},
        RunCase{"SupportMissing", {"-disable_wc"}, Kind::Ata,
                [](TestDrive& d) { d.Remove(DevAttr::WriteCacheSupported); }, 125, 0, 0, ""},
        RunCase{"LsiOtherOem", {"-enable_wc"}, Kind::Ata,
                [](TestDrive& d)
                {
                    // Write cache support stays reported, so the 148 comes from the LSI flag
                    // together with the OEM name.
                    d.Set(DevAttr::LSI, true);
                    d.Set(DevAttr::OEM, std::string("Brenta"));
                },
                148, 0, 0, ""},
        RunCase{"LsiMavikWithoutSupport", {"-enable_wc"}, Kind::Ata,
                [](TestDrive& d)
                {
                    d.Set(DevAttr::LSI, true);
                    d.Set(DevAttr::OEM, std::string("Mavik"));
                    // Mavik passes the OEM rule, and the missing support must still stop the run,
                    // with 125.
                    d.Set(DevAttr::WriteCacheSupported, false);
                },
                125, 0, 0, ""},
        RunCase{"LsiMavik", {"-enable_wc"}, Kind::Ata,
                [](TestDrive& d)
                {
                    CacheOnAfter(d);
                    d.Set(DevAttr::LSI, true);
                    d.Set(DevAttr::OEM, std::string("Mavik"));
                },
                0, 1, 0x02, "Enable Write Cache succeeded."},
        RunCase{"NvmeDrive", {"-enable_wc"}, Kind::Nvme, Nvme, 118, 0, 0, ""},
        RunCase{"NvmeBehindLsiOtherOem", {"-enable_wc"}, Kind::Nvme,
                [](TestDrive& d)
                {
                    d.Set(DevAttr::LSI, true);
                    d.Set(DevAttr::OEM, std::string("Brenta"));
                },
                148, 0, 0, ""},
        RunCase{"NotTheMakers", {"-enable_wc"}, Kind::Ata, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45, 0,
                0, ""},
        RunCase{"NoDriveSelected", {"-enable_wc"}, Kind::Ata, CacheOnAfter, 73, 0, 0, ""}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

TEST(WriteCacheRunCLI, StatusTextFollowsTheResultLine)
{
    FrontEnd front({Row}, Kind::Ata);
    front.prepare = CacheOnAfter;
    const RunResult run = front.Run({"-enable_wc"});
    const size_t line = run.output.find("Enable Write Cache succeeded.");
    const size_t status = run.output.find("Completed successfully.");
    // Both texts must be found before their positions are compared: npos is the largest size_t, so
    // a missing status text would otherwise count as coming later.
    ASSERT_NE(line, std::string::npos);
    ASSERT_NE(status, std::string::npos);
    EXPECT_LT(line, status);
}

// The read-back after the command: identification always writes the flag, so a flag that is
// missing means the re-identify failed and nothing confirms the change, for disable as for enable.
struct ReadBackCase
{
    std::string name;
    bool enable;
    std::function<void(TestDrive&)> after; // the drive as the re-identify leaves it
    bool passed;
};

class WriteCacheReadBack : public ::testing::TestWithParam<ReadBackCase>
{
};

TEST_P(WriteCacheReadBack, ConfirmsOnlyTheRequestedState)
{
    const ReadBackCase& c = GetParam();
    ParentedDrive parented(Kind::Ata);
    c.after(parented.drive);
    WriteCache cache(&parented.drive, c.enable);
    // Status 1 is the ready state after construction. Without it Execute would be tested on an
    // object that was already refused.
    ASSERT_EQ(cache.GetStatus(), 1);
    EXPECT_EQ(cache.Execute(), c.passed);
    // A read-back that does not confirm ends with the same 108 as a rejected command.
    EXPECT_EQ(cache.GetStatus(), c.passed ? 0 : 108);
    EXPECT_EQ(cache.GetState(), c.passed ? 0 : 1);
    // SET FEATURES first, then IDENTIFY DEVICE.
    const auto& commands = parented.drive.ata->Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands.front().Opcode(), 0xEF);
    // Exactly one IDENTIFY DEVICE is expected, also in the cases where it is aborted, so a failed
    // read-back is not repeated.
    EXPECT_EQ(WithOpcode(commands, 0xEC).size(), 1u);
}

void IdentifyFailsAndFlagGone(TestDrive& d)
{
    d.ata->AddReply({0xEC}, SimAtaReply::Abort());
    // With the identify aborted, nothing writes the flag again. Code that took a missing flag for
    // false would then report a disable as confirmed, which the "DisableFlagMissing" row rules
    // out.
    d.Remove(DevAttr::WriteCacheEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    States, WriteCacheReadBack,
    ::testing::Values(ReadBackCase{"EnableShown", true, CacheOnAfter, true},
                      ReadBackCase{"EnableNotShown", true, CacheOffAfter, false},
                      ReadBackCase{"EnableFlagMissing", true, IdentifyFailsAndFlagGone, false},
                      ReadBackCase{"DisableShown", false, CacheOffAfter, true},
                      ReadBackCase{"DisableNotShown", false, CacheOnAfter, false},
                      ReadBackCase{"DisableFlagMissing", false, IdentifyFailsAndFlagGone, false}),
    [](const ::testing::TestParamInfo<ReadBackCase>& info) { return info.param.name; });

TEST(WriteCacheReadBack, FailedCommandIsNotFollowedByAnIdentify)
{
    ParentedDrive parented(Kind::Ata);
    parented.drive.ata->AddReply({0xEF}, SimAtaReply::Abort());
    WriteCache cache(&parented.drive, true);
    EXPECT_FALSE(cache.Execute());
    EXPECT_EQ(cache.GetStatus(), 108);
    // Status 108 would look the same after a failed read-back, so only the absence of an IDENTIFY
    // shows that Execute stopped at the aborted command.
    EXPECT_TRUE(WithOpcode(parented.drive.ata->Commands(), 0xEC).empty());
}

TEST(WriteCacheInitialize, LogsOnlyWhenTheBaseLeftItReady)
{
    ParentedDrive parented(Kind::Ata);
    parented.drive.Set(DevAttr::Vexel, false);
    // Must exist before the WriteCache object, because the records of interest are written during
    // its construction.
    QuillonTest::CapturedLog log;
    WriteCache cache(&parented.drive, true);
    EXPECT_EQ(cache.GetStatus(), 45);
    int fromWriteCache = 0;
    // Counts only records under the name "WriteCache"; other code may log the refusal with 45
    // without failing the test.
    for (const LogRecord& record : log.records)
        fromWriteCache += record.fileName == "WriteCache" ? 1 : 0;
    EXPECT_EQ(fromWriteCache, 0);
}

} // namespace
