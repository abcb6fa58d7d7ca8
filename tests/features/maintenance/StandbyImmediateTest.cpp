/*
 * Runs the standby feature against a simulated drive in two ways. The table-driven test goes
 * through the command line: a row may alter the drive, and the run's exit status, its count of E0h
 * commands and its printed message are compared with the row. The other test builds the feature
 * object directly and looks at the timeouts around Execute.
 */
#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"

using namespace MaintenanceTest;

namespace
{

constexpr uint8_t Standby = 0xE0;
constexpr uint8_t CheckPowerMode = 0xE5;

struct StandbyCase
{
    std::string name;
    Kind kind;
    std::function<void(TestDrive&)> change;
    int status;
    // Zero also means that the "Sending" message must be absent.
    size_t standbys;
    // Stays last with a default so that rows can omit it; only "no drive selected" passes false.
    bool select = true;
};

class StandbyCommandLine : public ::testing::TestWithParam<StandbyCase>
{
};

TEST_P(StandbyCommandLine, StatusAndCommands)
{
    const StandbyCase& c = GetParam();
    Kernel kernel;
    FrontEnd front(c.kind);
    front.prepare = [&c](TestDrive& drive)
    {
        // Set before the row's change so that a row can override it: "idle" ends at 80h and
        // expects 86. The pointer test lets the NVMe row share this lambda.
        if (drive.ata != nullptr)
            drive.ata->SetPowerMode(0x00);
        // A nullptr row holds an empty std::function, and calling that would throw.
        if (c.change)
            c.change(drive);
    };
    const RunResult run = front.Run({"-standby_immediate"}, "", c.select);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(WithOpcode(run.commands, Standby).size(), c.standbys);
    EXPECT_EQ(Contains(run.output, "Sending Standby Immediate..."), c.standbys > 0) << run.output;
    // Checks nothing when no standby was sent; the count above covers that case.
    for (const SimCommand& command : WithOpcode(run.commands, Standby))
        EXPECT_EQ(command.timeoutSeconds, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StandbyCommandLine,
    ::testing::Values(
        StandbyCase{"in standby", Kind::Ata, nullptr, 0, 1},
        StandbyCase{"still active", Kind::Ata, [](TestDrive& d) { d.ata->SetPowerMode(0xFF); }, 86, 1},
        StandbyCase{"idle", Kind::Ata, [](TestDrive& d) { d.ata->SetPowerMode(0x80); }, 86, 1},
        StandbyCase{"standby refused", Kind::Ata, [](TestDrive& d) { d.ata->AddReply({Standby}, SimAtaReply::Abort()); },
                    86, 1},
        StandbyCase{"check power mode fails", Kind::Ata,
                    [](TestDrive& d) { d.ata->AddReply({CheckPowerMode}, SimAtaReply::Abort()); }, 127, 1},
        StandbyCase{"raid volume", Kind::Ata, [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, 97, 0},
        StandbyCase{"not the maker's", Kind::Ata, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45, 0},
        StandbyCase{"raid member", Kind::Ata, [](TestDrive& d) { d.Set(DevAttr::RAIDMember, true); }, 256, 0},
        StandbyCase{"device fault", Kind::Ata, [](TestDrive& d) { d.GetCommandPath()->SetDeviceFault(true); }, 189,
                    0},
        StandbyCase{"error string", Kind::Ata, [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("x")); },
                    253, 0},
        StandbyCase{"nvme drive", Kind::Nvme, nullptr, 118, 0},
        StandbyCase{"no drive selected", Kind::Ata, nullptr, 73, 0, false}),
    CaseName<StandbyCase>);

TEST(StandbyImmediate, TimeoutRestoredAndFourKSectorScratch)
{
    Kernel kernel;
    TestDrive drive(Kind::Ata);
    drive.Set(DevAttr::SectorSize, uint32_t{4096});
    drive.SetTimeout(7);
    drive.ata->SetPowerMode(0x00);
    StandbyImmediate feature(&drive, nullptr);
    ASSERT_EQ(feature.GetStatus(), 1);
    EXPECT_TRUE(feature.Execute());
    EXPECT_EQ(drive.GetTimeout(), 7);
    const auto check = WithOpcode(drive.ata->Commands(), CheckPowerMode);
    ASSERT_EQ(check.size(), 1u);
    // The standby's own 20 seconds must be gone before this command is sent.
    EXPECT_EQ(check[0].timeoutSeconds, 7);
}

} // namespace
