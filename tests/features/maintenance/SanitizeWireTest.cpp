#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "WireEvents.h"
#include "cli/FeatureCallbacks.h"
#include "devicemanagement/commands/ProtocolFlags.h"

using namespace MaintenanceTest;
using DeviceManagement::AtaTaskfile;
using DeviceManagement::ProtocolFlags;

namespace
{

constexpr uint8_t SanitizeDevice = 0xB4;
const std::string StatusPoll = "B4:0000";
const std::string Wait = "wait 1";

uint64_t Lba48(const SimCommand& command)
{
    const AtaTaskfile low = command.Current();
    const AtaTaskfile high = command.Previous();
    return uint64_t{low.LbaLow} | uint64_t{low.LbaMid} << 8 | uint64_t{low.LbaHigh} << 16 |
           uint64_t{high.LbaLow} << 24 | uint64_t{high.LbaMid} << 32 | uint64_t{high.LbaHigh} << 40;
}

// The sanitize commands of a run, by name, in order.
std::vector<std::string> SanitizeCommands(const std::vector<SimCommand>& commands)
{
    std::vector<std::string> names;
    for (const SimCommand& command : commands)
    {
        if (command.Opcode() == SanitizeDevice || command.Opcode() == 0xE0)
            names.push_back(WireEvents::Name(command));
    }
    return names;
}

// The erase command as the drive reads it: SANITIZE DEVICE with the sub-command in Features 15:0,
// its signature in LBA 47:0 and Count 0 (FAILURE MODE clear); every SANITIZE STATUS EXT before and
// after it with Features and Count 0 (no CLEAR SANITIZE OPERATION FAILED).
TEST(SanitizeWire, EraseAndStatusRegisters)
{
    NoSleep quiet;
    struct Case
    {
        std::string type;
        uint16_t subcommand;
        uint64_t signature;
    };
    const Case cases[] = {
        {"block", 0x0012, 0x0000426B4572},  // BLOCK ERASE EXT, "BkEr"
        {"crypto", 0x0011, 0x000043727970}, // CRYPTO SCRAMBLE EXT, "Cryp"
    };
    for (const Case& c : cases)
    {
        Kernel kernel;
        FrontEnd front;
        const RunResult run = front.Run({"-sanitize", c.type, "-force"});
        EXPECT_EQ(run.status, 0) << c.type << "\n" << run.output;
        const auto sent = WithOpcode(run.commands, SanitizeDevice);
        ASSERT_EQ(sent.size(), 3u) << c.type; // the status of the checks, the erase, one poll
        const SimCommand& erase = sent[1];
        EXPECT_EQ(erase.Current().Features | erase.Previous().Features << 8, c.subcommand) << c.type;
        EXPECT_EQ(Lba48(erase), c.signature) << c.type;
        EXPECT_EQ(erase.Current().Count, 0) << c.type;
        EXPECT_EQ(erase.Previous().Count, 0) << c.type;
        EXPECT_NE(erase.protocolFlags & ProtocolFlags::Lba48, 0) << c.type;
        for (const SimCommand* status : {&sent[0], &sent[2]})
        {
            EXPECT_EQ(status->Current().Features, 0) << c.type;
            EXPECT_EQ(status->Previous().Features, 0) << c.type;
            EXPECT_EQ(status->Current().Count, 0) << c.type;
            EXPECT_EQ(status->Previous().Count, 0) << c.type;
            EXPECT_NE(status->protocolFlags & ProtocolFlags::Lba48, 0) << c.type;
        }
    }
}

// After the erase: a status poll, the cancel query, one second's wait; the run ends at the first
// poll that no longer shows the sanitize in progress, or after the 300th that does.
TEST(SanitizeWire, OneSecondBetweenPollsAndThePollLimit)
{
    struct Case
    {
        std::string name;
        int runningPolls; // polls that report the sanitize in progress before it is done
        bool finishes;    // otherwise it stays in progress
        int cancelAt;     // the poll whose cancel query answers yes (0: none)
        int polls;
        bool waitAfterLast;
        int status;
        int progress;
    };
    const Case cases[] = {
        {"done at the first poll", 0, true, 0, 1, true, 0, 100},
        {"three polls in progress", 3, true, 0, 4, true, 0, 100},
        {"done at the 300th poll", 299, true, 0, 300, true, 0, 100},
        {"in progress at the 300th poll", 0, false, 0, 300, true, 298, 80},
        {"canceled while in progress", 0, false, 2, 2, false, 298, 2},
        {"canceled when done", 0, true, 1, 1, false, 2, 100},
    };
    for (const Case& c : cases)
    {
        Kernel kernel;
        TestDrive drive(Kind::Ata);
        CancelAt cancel{c.cancelAt};
        FeatureCallbacks callbacks = cancel.Callbacks();
        Sanitize sanitize(&drive, true, false, &callbacks);
        ASSERT_EQ(sanitize.GetStatus(), 1) << c.name;
        drive.ata->AddReply({SanitizeDevice, 0x00},
                            c.finishes ? SanitizeStatus(0x80, 0xFFFF) : SanitizeStatus(0x40, 0x0100));
        for (int i = 0; i < c.runningPolls; ++i)
            drive.ata->AddReply({SanitizeDevice, 0x00}, SanitizeStatus(0x40, 0x1000), true);
        WireEvents wire;
        wire.Watch(*drive.ata);

        EXPECT_EQ(sanitize.Execute(), c.status == 0) << c.name;
        EXPECT_EQ(sanitize.GetStatus(), c.status) << c.name;
        EXPECT_EQ(sanitize.GetProgress(), c.progress) << c.name;
        std::vector<std::string> expected{"B4:0012"};
        for (int poll = 1; poll <= c.polls; ++poll)
        {
            expected.push_back(StatusPoll);
            if (poll < c.polls || c.waitAfterLast)
                expected.push_back(Wait);
        }
        EXPECT_EQ(WireEvents::events, expected) << c.name;
    }
}

// A frozen drive gets STANDBY IMMEDIATE right after the status that showed it frozen, and no
// erase; a failing standby is reported (86) before the run settles on 295.
TEST(SanitizeWire, FrozenDriveGetsStandbyImmediateAndNoErase)
{
    struct Case
    {
        std::string name;
        uint8_t countHigh;
        bool standbyFails;
        std::vector<std::string> commands;
        std::vector<int> statuses;
    };
    const Case cases[] = {
        {"not frozen", 0x00, false, {StatusPoll}, {1}},
        {"frozen", 0x20, false, {StatusPoll, "E0"}, {295}},
        {"frozen, standby fails", 0x20, true, {StatusPoll, "E0"}, {86, 295}},
    };
    for (const Case& c : cases)
    {
        Kernel kernel;
        TestDrive drive(Kind::Ata);
        drive.ata->AddReply({SanitizeDevice, 0x00}, SanitizeStatus(c.countHigh, 0xFFFF));
        if (c.standbyFails)
            drive.ata->AddReply({0xE0}, SimAtaReply::Abort());
        std::vector<int> statuses;
        FeatureCallbacks callbacks;
        callbacks.context = &statuses;
        callbacks.onStatus = [](void* context, int32_t status)
        { static_cast<std::vector<int>*>(context)->push_back(status); };
        Sanitize sanitize(&drive, false, false, &callbacks);
        EXPECT_EQ(sanitize.GetStatus(), c.statuses.back()) << c.name;
        EXPECT_EQ(statuses, c.statuses) << c.name;
        EXPECT_EQ(SanitizeCommands(drive.ata->Commands()), c.commands) << c.name;
    }

    Kernel kernel;
    FrontEnd front;
    front.prepare = [](TestDrive& d) { d.ata->AddReply({SanitizeDevice, 0x00}, SanitizeStatus(0x20, 0xFFFF)); };
    const RunResult run = front.Run({"-sanitize", "crypto", "-force"});
    EXPECT_EQ(run.status, 295) << run.output;
    EXPECT_TRUE(Contains(run.output, "Unable to issue sanitize on the selected drive.")) << run.output;
    EXPECT_EQ(SanitizeCommands(run.commands), (std::vector<std::string>{StatusPoll, "E0"}));
}

// Sanitize has no NVMe or SCSI form: such a drive is refused (3) and receives nothing.
TEST(SanitizeWire, NoNvmeOrScsiForm)
{
    for (Kind kind : {Kind::Nvme, Kind::Scsi})
    {
        for (bool crypto : {false, true})
        {
            Kernel kernel;
            TestDrive drive(kind);
            Sanitize sanitize(&drive, true, crypto, nullptr);
            EXPECT_EQ(sanitize.GetStatus(), 3) << int(kind) << crypto;
            EXPECT_TRUE(drive.Sim()->Commands().empty()) << int(kind) << crypto;
        }
    }
}

} // namespace
