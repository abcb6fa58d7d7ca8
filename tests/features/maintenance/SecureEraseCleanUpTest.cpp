// The clean-up of a secure erase and the time-out of its ERASE UNIT, through the real
// ATA-over-SCSI path on the fake kernel, against a drive that keeps its security state: SET
// PASSWORD sets the password, a reset (the unit attention 29h/00h) locks a drive that has one,
// UNLOCK unlocks it, DISABLE PASSWORD is refused while it is locked and removes the password
// otherwise, and a finished ERASE UNIT removes it too.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "MaintenanceTestSupport.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
#include "features/maintenance/SecureEraseCleanUp.h"
#include "support/CapturedLog.h"
#include "support/FakeSatDevice.h"

using namespace MaintenanceTest;
using QuillonTest::FakeSatDevice;
using QuillonTest::ScsiReply;
using QuillonTest::ScsiRequest;

namespace
{

constexpr uint8_t SetPassword = 0xF1;
constexpr uint8_t Unlock = 0xF2;
constexpr uint8_t Prepare = 0xF3;
constexpr uint8_t EraseUnit = 0xF4;
constexpr uint8_t DisablePassword = 0xF6;
constexpr uint8_t Identify = 0xEC;
constexpr uint8_t Standby = 0xE0;

uint8_t AtaCommandOf(const std::vector<uint8_t>& cdb)
{
    if (cdb.size() == 16 && cdb[0] == 0x85)
        return cdb[14];
    if (cdb.size() == 12 && cdb[0] == 0xA1)
        return cdb[9];
    return 0;
}

// What the transport answers instead of the drive. Both a reset and the reset the kernel sends
// after a time-out lock a drive that has a password.
const ScsiReply Reset = ScsiReply::Fixed(0x06, 0x29, 0x00);
const ScsiReply TimedOut = ScsiReply::HostStatus(QuillonTest::FakeKernel::DidTimeOut);

constexpr uint64_t NativeMax = 0x1FFFFFFF;

// The drive behind the node, and what reached the node, command by command.
struct SecurityDrive
{
    bool password = false;
    bool locked = false;
    bool eraseFails = false;
    uint16_t eraseWord = 0; // IDENTIFY word 89
    // The transport's answer instead of the drive's, by command and arrival (1 = first).
    std::map<std::pair<uint8_t, int>, ScsiReply> instead;
    // The drive's refusals (ABORTED, no reset), by command and arrival.
    std::set<std::pair<uint8_t, int>> aborts;
    std::map<uint8_t, int> arrivals;
    std::vector<uint8_t> received;   // every ATA command that reached the node
    std::vector<uint32_t> timeouts;  // the time-out each was sent with, in seconds

    FakeSatDevice::AtaResult Run(const FakeSatDevice::AtaCommand& command)
    {
        const uint8_t code = command.current.Command;
        if (aborts.count({code, arrivals[code]}) != 0)
            return FakeSatDevice::Aborted();
        switch (code)
        {
        case Identify:
        {
            std::vector<uint8_t> page(512, 0);
            page[89 * 2] = static_cast<uint8_t>(eraseWord);
            page[89 * 2 + 1] = static_cast<uint8_t>(eraseWord >> 8);
            return FakeSatDevice::Completed(page);
        }
        case SetPassword:
            password = true;
            return FakeSatDevice::Completed();
        case Unlock:
            locked = false;
            return FakeSatDevice::Completed();
        case DisablePassword:
            if (locked || !password)
                return FakeSatDevice::Aborted();
            password = false;
            return FakeSatDevice::Completed();
        case EraseUnit:
            if (eraseFails)
                return FakeSatDevice::Aborted();
            password = false;
            return FakeSatDevice::Completed();
        case 0x00: // NOP, the path's device test: drives abort it
            return FakeSatDevice::Aborted();
        case 0x27: // READ NATIVE MAX ADDRESS EXT
        case 0x78: // GET NATIVE MAX ADDRESS EXT
        {
            FakeSatDevice::AtaResult result = FakeSatDevice::Completed();
            result.current.LbaLow = static_cast<uint8_t>(NativeMax);
            result.current.LbaMid = static_cast<uint8_t>(NativeMax >> 8);
            result.current.LbaHigh = static_cast<uint8_t>(NativeMax >> 16);
            result.previous.LbaLow = static_cast<uint8_t>(NativeMax >> 24);
            return result;
        }
        default:
            return FakeSatDevice::Completed();
        }
    }

    ScsiReply Answer(const ScsiRequest& request, const FakeSatDevice& sat)
    {
        const uint8_t command = AtaCommandOf(request.cdb);
        received.push_back(command);
        timeouts.push_back(request.timeoutMs / 1000);
        const auto found = instead.find({command, ++arrivals[command]});
        if (found != instead.end())
        {
            locked = password;
            return found->second;
        }
        return sat(request);
    }

    // The security commands and ERASE PREPARE in the order they reached the node.
    std::vector<uint8_t> Security() const
    {
        std::vector<uint8_t> security;
        for (uint8_t command : received)
            if (command >= SetPassword && command <= DisablePassword)
                security.push_back(command);
        return security;
    }
};

struct EraseRun
{
    RunResult result;
    std::vector<LogRecord> warnings;
    // The output with each run of white space made one space: the status text comes wrapped.
    std::string flat;
};

// One "-secure_erase -force" (or other arguments) on `drive` behind the real ATA-over-SCSI path.
EraseRun RunOn(SecurityDrive& drive, const std::vector<std::string>& arguments,
               Partitions shown = Partitions::None)
{
    Kernel kernel(shown);
    QuillonTest::SimAtaDrive unused("/dev/sg1");
    FakeSatDevice sat(FakeSatDevice::Kernel::Sat,
                      [&drive](const FakeSatDevice::AtaCommand& command) { return drive.Run(command); });
    kernel.kernel.AddScsiNode("/dev/sg1", [&](const ScsiRequest& request) { return drive.Answer(request, sat); });
    FrontEnd front;
    front.prepare = [&unused](TestDrive& test)
    {
        test.SetCommandPath(new DeviceManagement::CommandPath_ATA_SCSI("/dev/sg1"));
        test.AddCommandSet(new DeviceManagement::CommandSet_ATA(test.GetAttributes(), test.GetCommandPath()));
        test.ata = &unused;
    };
    QuillonTest::CapturedLog log;
    EraseRun run;
    run.result = front.Run(arguments);
    for (char ch : run.result.output)
    {
        const bool space = std::isspace(static_cast<unsigned char>(ch)) != 0;
        if (!space)
            run.flat += ch;
        else if (!run.flat.empty() && run.flat.back() != ' ')
            run.flat += ' ';
    }
    for (const LogRecord& record : log.records)
        if (record.message.find("Removing the tool's password, try") != std::string::npos)
            run.warnings.push_back(record);
    return run;
}

// A unit attention on the clean-up's UNLOCK or DISABLE PASSWORD sends both again, a few times at
// most, each try logged; a plain refusal is not sent again. The run's status says whether the
// password may remain, and so does the console.
TEST(SecureEraseCleanUp, UnitAttentionsSendUnlockAndDisablePasswordAgain)
{
    NoSleep quiet;
    const std::vector<uint8_t> erase{SetPassword, Prepare, EraseUnit};
    auto then = [&erase](std::vector<uint8_t> cleanUp)
    {
        std::vector<uint8_t> all = erase;
        all.insert(all.end(), cleanUp.begin(), cleanUp.end());
        return all;
    };
    struct Case
    {
        const char* name;
        bool eraseFails;
        std::vector<std::pair<uint8_t, int>> resets; // command and arrival met by the reset
        int status;
        std::vector<uint8_t> security;
        size_t tries;
        bool passwordLeft;
    };
    const Case cases[] = {
        {"reset on unlock after a failed erase", true, {{Unlock, 1}}, 15,
         then({Unlock, DisablePassword, Unlock, DisablePassword}), 2, false},
        {"reset on disable password after a failed erase", true, {{DisablePassword, 1}}, 15,
         then({Unlock, DisablePassword, Unlock, DisablePassword}), 2, false},
        // The finished erase removed the password, so DISABLE PASSWORD is refused: once more after
        // the reset, then no more.
        {"reset on unlock after a finished erase", false, {{Unlock, 1}}, 0,
         then({Unlock, DisablePassword, Unlock, DisablePassword}), 2, false},
        {"resets on two unlocks", true, {{Unlock, 1}, {Unlock, 2}}, 15,
         then({Unlock, DisablePassword, Unlock, DisablePassword, Unlock, DisablePassword}), 3, false},
        {"a reset on every try", true, {{Unlock, 1}, {Unlock, 2}, {Unlock, 3}, {Unlock, 4}}, 326,
         then({Unlock, DisablePassword, Unlock, DisablePassword, Unlock, DisablePassword, Unlock, DisablePassword}),
         4, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SecurityDrive drive;
        drive.eraseFails = c.eraseFails;
        for (const auto& at : c.resets)
            drive.instead.emplace(at, Reset);
        const EraseRun run = RunOn(drive, {"-secure_erase", "-force"});
        EXPECT_EQ(run.result.status, c.status) << run.result.output;
        EXPECT_EQ(drive.Security(), c.security);
        EXPECT_EQ(run.warnings.size(), c.tries);
        EXPECT_EQ(drive.password, c.passwordLeft);
        EXPECT_EQ(Contains(run.result.output, "may still hold the tool's secure erase password"), c.passwordLeft)
            << run.result.output;
        // Once the password is gone, the old advice may stand; while it may remain, never.
        EXPECT_FALSE(c.passwordLeft && Contains(run.flat, "Reboot")) << run.result.output;
        EXPECT_EQ(Contains(run.flat, "Recovering a drive that keeps the tool's password"), c.passwordLeft)
            << run.result.output;
    }
}

// A DISABLE PASSWORD the drive refuses without a unit attention is not sent again.
TEST(SecureEraseCleanUp, PlainRefusalIsNotRetried)
{
    NoSleep quiet;
    SecurityDrive drive;
    drive.eraseFails = true;
    drive.aborts.emplace(DisablePassword, 1);
    const EraseRun run = RunOn(drive, {"-secure_erase", "-force"});
    EXPECT_EQ(run.result.status, 326) << run.result.output;
    EXPECT_EQ(drive.Security(), (std::vector<uint8_t>{SetPassword, Prepare, EraseUnit, Unlock, DisablePassword}));
    EXPECT_EQ(run.warnings.size(), 1u);
}

// ERASE UNIT gets the drive's own time with a margin; when the kernel gives up on it, the run
// says the erase may still be running (327) and never advises a reboot, on "-secure_erase",
// "-format" and "-max_address" alike, each of which also prints the interrupts line and the
// prompt's time line.
TEST(SecureEraseCleanUp, TimeoutFollowsTheDriveAndATimedOutEraseSaysItMayStillRun)
{
    NoSleep quiet;
    const std::vector<std::vector<std::string>> roads = {
        {"-secure_erase", "-force"}, {"-format", "-force"}, {"-max_address", "percent", "50", "-force"}};
    for (const auto& road : roads)
    {
        SCOPED_TRACE(road.front());
        {
            SecurityDrive drive;
            drive.eraseWord = 0x812C; // ten hours
            const EraseRun run = RunOn(drive, road);
            ASSERT_EQ(drive.received.size(), drive.timeouts.size());
            bool sent = false;
            for (size_t i = 0; i < drive.received.size(); ++i)
            {
                if (drive.received[i] == EraseUnit)
                {
                    sent = true;
                    EXPECT_EQ(drive.timeouts[i], 45600u);
                }
            }
            EXPECT_TRUE(sent);
            EXPECT_TRUE(Contains(run.result.output,
                                 "The drive expects the erase to take about 10 hours; the tool waits up to 12 hours "
                                 "40 minutes for it to finish."))
                << run.result.output;
            EXPECT_TRUE(Contains(run.result.output, SecureErase::InterruptsWaitLine)) << run.result.output;
        }
        {
            // The kernel aborts ERASE UNIT and resets the drive, which is still erasing: it stays
            // busy, so the clean-up cannot take either.
            SecurityDrive drive;
            drive.instead.emplace(std::make_pair(EraseUnit, 1), TimedOut);
            for (int arrival = 1; arrival <= SecureErase::CleanUpTries; ++arrival)
            {
                drive.instead.emplace(std::make_pair(Unlock, arrival), TimedOut);
                drive.instead.emplace(std::make_pair(DisablePassword, arrival), TimedOut);
            }
            const EraseRun run = RunOn(drive, road);
            EXPECT_EQ(run.result.status, 327) << run.result.output;
            EXPECT_TRUE(drive.password);
            EXPECT_TRUE(Contains(run.flat, "The drive may still be erasing")) << run.result.output;
            EXPECT_TRUE(Contains(run.flat, "check it with \"hdparm -I\"")) << run.result.output;
            EXPECT_TRUE(Contains(run.result.output, "may still hold the tool's secure erase password"))
                << run.result.output;
            EXPECT_TRUE(Contains(run.result.output, "Recovering a drive that keeps the tool's password"))
                << run.result.output;
            EXPECT_FALSE(Contains(run.flat, "Reboot")) << run.result.output;
        }
    }
}

// A forced format goes on past a partition table it cannot read, and it sets the password then
// too: it says so before SET PASSWORD, with the erase time.
TEST(SecureEraseCleanUp, AForcedFormatPastAnUnreadTableSaysWhatTheSecureEraseSays)
{
    NoSleep quiet;
    SecurityDrive drive;
    drive.eraseWord = 0x000F;
    const EraseRun run = RunOn(drive, {"-format", "-force"}, Partitions::Unreadable);
    EXPECT_EQ(run.result.status, 0) << run.result.output;
    EXPECT_EQ(drive.Security(), (std::vector<uint8_t>{SetPassword, Prepare, EraseUnit, Unlock, DisablePassword}));
    EXPECT_TRUE(Contains(run.result.output, SecureErase::InterruptsWaitLine)) << run.result.output;
    EXPECT_TRUE(Contains(run.result.output, "The drive expects the erase to take about 30 minutes")) << run.result.output;
}

// "-format" and "-max_address" erase with the tool's password too: a clean-up that cannot remove
// it gives the warning and a status that points to the recovery section, for each failing step.
TEST(SecureEraseCleanUp, EveryRoadWarnsWhenThePasswordMayRemain)
{
    NoSleep quiet;
    struct Step
    {
        uint8_t failing;
        int status;
    };
    const Step steps[] = {{EraseUnit, 326}, {Prepare, 328}, {SetPassword, 329}};
    const std::vector<std::vector<std::string>> roads = {
        {"-secure_erase", "-force"}, {"-format", "-force"}, {"-max_address", "percent", "50", "-force"}};
    for (const auto& road : roads)
    {
        for (const Step& step : steps)
        {
            SCOPED_TRACE(road.front() + " " + std::to_string(step.failing));
            SecurityDrive drive;
            drive.aborts.emplace(step.failing, 1);
            drive.aborts.emplace(DisablePassword, 1);
            const EraseRun run = RunOn(drive, road);
            EXPECT_EQ(run.result.status, step.status) << run.result.output;
            EXPECT_TRUE(Contains(run.result.output, SecureErase::InterruptsWaitLine)) << run.result.output;
            EXPECT_TRUE(Contains(run.result.output, SecureErase::PasswordMayRemainWarning)) << run.result.output;
            EXPECT_TRUE(Contains(run.result.output, "Recovering a drive that keeps the tool's password"))
                << run.result.output;
            EXPECT_FALSE(Contains(run.result.output, "Reboot")) << run.result.output;
        }
    }
}

// A clean-up that throws on the way out is logged under the secure erase at the line that armed
// it, whatever it threw.
TEST(SecureEraseCleanUp, AThrowingCleanUpIsLoggedAtTheLineThatArmedIt)
{
    const std::function<void()> throwers[] = {
        [] { throw std::runtime_error("no path"); },
        [] { throw 7; },
    };
    for (const std::function<void()>& thrower : throwers)
    {
        QuillonTest::CapturedLog log;
        int32_t line = 0;
        {
            line = __LINE__ + 1;
            SecureEraseCleanUp onTheWayOut(thrower);
        }
        const auto errors = log.ErrorsFrom("SecureErase");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].functionName, "SecureEraseProcess");
        EXPECT_EQ(errors[0].line, line) << errors[0].message;
    }
}

} // namespace
