#include <pthread.h>

#include <csignal>

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "features/maintenance/SecureErasePassword.h"
#include "support/CapturedLog.h"

using namespace MaintenanceTest;

namespace
{

constexpr uint8_t SetPassword = 0xF1;
constexpr uint8_t Unlock = 0xF2;
constexpr uint8_t Prepare = 0xF3;
constexpr uint8_t EraseUnit = 0xF4;
constexpr uint8_t DisablePassword = 0xF6;
constexpr uint8_t Standby = 0xE0;

TEST(SecurityBlock, PasswordAtByteTwoAndTheEnhancedBitOnlyInEraseUnit)
{
    std::vector<uint8_t> block(512, 0xEE);
    SecureErase::FillParameterBlock(block.data(), 512, "mivokale", false);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(std::string(block.begin() + 2, block.begin() + 10), "mivokale");
    for (size_t i = 10; i < 512; ++i)
        EXPECT_EQ(block[i], 0) << i;
    SecureErase::FillParameterBlock(block.data(), 512, std::string(40, 'p'), true);
    EXPECT_EQ(block[0], 0x02);
    EXPECT_EQ(block[33], 'p');
    EXPECT_EQ(block[34], 0);

    NoSleep quiet;
    Kernel kernel;
    SecureErasePassword::Override password("Zq7");
    TestDrive drive(Kind::Ata);
    SecureErase erase(&drive, true, true, nullptr);
    ASSERT_EQ(erase.GetStatus(), 1);
    ASSERT_TRUE(erase.Execute());
    for (uint8_t opcode : {SetPassword, Unlock, EraseUnit, DisablePassword})
    {
        const auto sent = WithOpcode(drive.ata->Commands(), opcode);
        ASSERT_EQ(sent.size(), 1u) << int(opcode);
        EXPECT_EQ(sent[0].dataOut.size(), 512u);
        EXPECT_EQ(std::string(sent[0].dataOut.begin() + 2, sent[0].dataOut.begin() + 5), "Zq7");
        EXPECT_EQ(sent[0].dataOut[0], opcode == EraseUnit ? 0x02 : 0x00) << int(opcode);
    }
}

TEST(SecureEraseRun, SuccessOrderProgressAndTimeout)
{
    NoSleep quiet;
    Kernel kernel;
    QuillonTest::CapturedLog log;
    TestDrive drive(Kind::Ata);
    drive.SetTimeout(9);
    SecureErase erase(&drive, true, nullptr);
    ASSERT_EQ(erase.GetStatus(), 1);
    EXPECT_TRUE(erase.Execute());
    EXPECT_EQ(erase.GetStatus(), 0);
    EXPECT_EQ(erase.GetProgress(), 100);
    const std::vector<uint8_t> order{SetPassword, Standby, Prepare, EraseUnit, Standby, Unlock, DisablePassword};
    EXPECT_EQ(Opcodes(drive.ata->Commands()), order);
    EXPECT_EQ(WithOpcode(drive.ata->Commands(), EraseUnit)[0].timeoutSeconds, 7200);
    EXPECT_EQ(drive.GetTimeout(), 9);
    EXPECT_EQ(NoSleep::seconds, 2);
    for (const LogRecord& record : log.records)
        EXPECT_EQ(record.message.find(SecureErasePassword::Get()), std::string::npos) << record.message;
}

TEST(SecureEraseRun, EveryFailureCleansUp)
{
    NoSleep quiet;
    struct Case
    {
        uint8_t failing;
        int status;
        std::vector<uint8_t> order;
    };
    const Case cases[] = {
        {SetPassword, 17, {SetPassword, Unlock, DisablePassword}},
        {Prepare, 16, {SetPassword, Standby, Prepare, Unlock, DisablePassword}},
        {EraseUnit, 15, {SetPassword, Standby, Prepare, EraseUnit, Unlock, DisablePassword}},
    };
    for (const Case& c : cases)
    {
        Kernel kernel;
        TestDrive drive(Kind::Ata);
        drive.SetTimeout(9);
        drive.ata->AddReply({c.failing}, SimAtaReply::Abort());
        SecureErase erase(&drive, true, nullptr);
        EXPECT_FALSE(erase.Execute());
        EXPECT_EQ(erase.GetStatus(), c.status);
        EXPECT_EQ(erase.GetState(), 1);
        EXPECT_EQ(erase.GetProgress(), 100);
        EXPECT_EQ(Opcodes(drive.ata->Commands()), c.order) << int(c.failing);
        EXPECT_EQ(drive.GetTimeout(), 9);
        EXPECT_FALSE(erase.PasswordMayRemain());
    }
}

// What the interrupt test's handler saw: how many commands had reached the drive when it ran.
volatile sig_atomic_t commandsSent = 0;
volatile sig_atomic_t seenAfterCommands = -1;
void RecordInterrupt(int)
{
    seenAfterCommands = commandsSent;
}

// The test's own handler for one signal, with the thread's mask set to `mask`; the previous
// handler and mask come back at the end.
class InterruptCatcher
{
public:
    InterruptCatcher(int signal, const sigset_t& mask) : signal_(signal)
    {
        struct sigaction action = {};
        action.sa_handler = RecordInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &previousAction_);
        pthread_sigmask(SIG_SETMASK, &mask, &previousMask_);
        commandsSent = 0;
        seenAfterCommands = -1;
    }
    ~InterruptCatcher()
    {
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        sigaction(signal_, &previousAction_, nullptr);
    }

private:
    int signal_;
    struct sigaction previousAction_ = {};
    sigset_t previousMask_{};
};

sigset_t CurrentMask()
{
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return mask;
}

// An interrupt that arrives while the drive holds the tool's password waits until DISABLE
// PASSWORD has been sent, on every path; the thread's mask is the one it had before.
TEST(SecureEraseRun, InterruptsWaitUntilThePasswordIsRemoved)
{
    NoSleep quiet;
    struct Case
    {
        const char* name;
        int signal;
        uint8_t raisedAt;
        uint8_t failing; // 0: the erase succeeds
        std::vector<uint8_t> order;
    };
    const Case cases[] = {
        {"SIGINT at set password", SIGINT, SetPassword, 0,
         {SetPassword, Standby, Prepare, EraseUnit, Standby, Unlock, DisablePassword}},
        {"SIGINT at erase unit", SIGINT, EraseUnit, 0,
         {SetPassword, Standby, Prepare, EraseUnit, Standby, Unlock, DisablePassword}},
        {"SIGTERM at a failing erase unit", SIGTERM, EraseUnit, EraseUnit,
         {SetPassword, Standby, Prepare, EraseUnit, Unlock, DisablePassword}},
        {"SIGHUP at a failing erase prepare", SIGHUP, Prepare, Prepare,
         {SetPassword, Standby, Prepare, Unlock, DisablePassword}},
        {"SIGQUIT at a failing set password", SIGQUIT, SetPassword, SetPassword,
         {SetPassword, Unlock, DisablePassword}},
    };
    for (const Case& c : cases)
    {
        // A mask of the caller's own (SIGUSR2 held) that the erase must hand back unchanged.
        sigset_t before;
        sigemptyset(&before);
        sigaddset(&before, SIGUSR2);
        const InterruptCatcher catcher(c.signal, before);
        Kernel kernel;
        TestDrive drive(Kind::Ata);
        if (c.failing != 0)
            drive.ata->AddReply({c.failing}, SimAtaReply::Abort());
        bool passwordSet = false;
        bool heldThroughout = true;
        drive.ata->SetWatcher(
            [&](QuillonTest::SimulatedDrive& sim, const SimCommand& command)
            {
                commandsSent = static_cast<sig_atomic_t>(sim.Commands().size());
                passwordSet = passwordSet || command.Opcode() == SetPassword;
                if (passwordSet)
                {
                    const sigset_t now = CurrentMask();
                    for (int held : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                        heldThroughout = heldThroughout && sigismember(&now, held) == 1;
                }
                if (command.Opcode() == c.raisedAt)
                    raise(c.signal);
            });
        SecureErase erase(&drive, true, nullptr);
        ASSERT_EQ(erase.GetStatus(), 1) << c.name;
        EXPECT_EQ(erase.Execute(), c.failing == 0) << c.name;
        EXPECT_EQ(Opcodes(drive.ata->Commands()), c.order) << c.name;
        EXPECT_TRUE(heldThroughout) << c.name;
        // Delivered, and only once the last command (DISABLE PASSWORD) had been sent.
        EXPECT_EQ(seenAfterCommands, static_cast<sig_atomic_t>(c.order.size())) << c.name;
        const sigset_t after = CurrentMask();
        EXPECT_EQ(sigismember(&after, SIGUSR2), 1) << c.name;
        for (int released : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            EXPECT_EQ(sigismember(&after, released), 0) << c.name << " " << released;
    }
}

struct EligibilityCase
{
    std::string name;
    std::function<void(TestDrive&)> change;
    Partitions shown;
    int status;
    size_t standbys;
};

class SecureEraseEligibility : public ::testing::TestWithParam<EligibilityCase>
{
};

TEST_P(SecureEraseEligibility, StatusAndCommands)
{
    const EligibilityCase& c = GetParam();
    Kernel kernel(c.shown);
    TestDrive drive(Kind::Ata);
    if (c.change)
        c.change(drive);
    SecureErase erase(&drive, false, nullptr);
    EXPECT_EQ(erase.GetStatus(), c.status);
    EXPECT_EQ(WithOpcode(drive.ata->Commands(), Standby).size(), c.standbys);
    EXPECT_TRUE(WithOpcode(drive.ata->Commands(), SetPassword).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Order, SecureEraseEligibility,
    ::testing::Values(
        EligibilityCase{"ready", nullptr, Partitions::None, 1, 0},
        EligibilityCase{"raid volume", [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, Partitions::None, 97, 0},
        EligibilityCase{"not the maker's", [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, Partitions::None, 45, 0},
        EligibilityCase{"raid member", [](TestDrive& d) { d.Set(DevAttr::RAIDMember, true); }, Partitions::None, 256,
                        0},
        EligibilityCase{"nvme product", [](TestDrive& d) { d.Set(DevAttr::Product, std::string("Garrow")); },
                        Partitions::None, 118, 0},
        EligibilityCase{"opal activated",
                        [](TestDrive& d) { d.Set(DevAttr::OpalState, std::string("Opal Activated")); },
                        Partitions::None, 286, 0},
        EligibilityCase{"no security", [](TestDrive& d) { d.Set(DevAttr::SecuritySupported, false); },
                        Partitions::None, 285, 0},
        EligibilityCase{"partitions", nullptr, Partitions::Some, 13, 0},
        EligibilityCase{"unreadable table", nullptr, Partitions::Unreadable, 10, 0},
        // Enabled or frozen security refuses whatever the partitions.
        EligibilityCase{"enabled with partitions", [](TestDrive& d) { d.Set(DevAttr::SecurityEnabled, true); },
                        Partitions::Some, 149, 0},
        EligibilityCase{"frozen with partitions", [](TestDrive& d) { d.Set(DevAttr::SecurityFrozen, true); },
                        Partitions::Some, 12, 1},
        EligibilityCase{"frozen, standby fails",
                        [](TestDrive& d)
                        {
                            d.Set(DevAttr::SecurityFrozen, true);
                            d.ata->AddReply({Standby}, SimAtaReply::Abort());
                        },
                        Partitions::None, 179, 1}),
    CaseName<EligibilityCase>);

TEST(SecureEraseCommandLine, PromptsPartitionsAndTheLeftPassword)
{
    NoSleep quiet;
    {
        Kernel kernel;
        FrontEnd front;
        const RunResult run = front.Run({"-secure_erase"}, "n\n");
        EXPECT_EQ(run.status, 81);
        EXPECT_TRUE(Contains(run.output, "WARNING! You have selected to secure erase the drive! ")) << run.output;
        EXPECT_TRUE(WithOpcode(run.commands, SetPassword).empty());
    }
    {
        Kernel kernel(Partitions::Some);
        FrontEnd front;
        const RunResult run = front.Run({"-secure_erase"}, "y\n");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "WARNING! Tool has detected a partition on the drive!")) << run.output;
        EXPECT_TRUE(Contains(run.output, "Please power cycle the drive or system in order to update the partition list"));
    }
    {
        Kernel kernel;
        FrontEnd front;
        front.prepare = [](TestDrive& d) { d.Set(DevAttr::SecurityEnabled, true); };
        const RunResult run = front.Run({"-secure_erase", "-force"});
        EXPECT_EQ(run.status, 149);
        EXPECT_TRUE(Contains(run.output, "Unable to Secure Erase the selected drive.")) << run.output;
    }
    {
        Kernel kernel;
        FrontEnd front;
        front.prepare = [](TestDrive& d)
        {
            d.ata->AddReply({EraseUnit}, SimAtaReply::Abort());
            d.ata->AddReply({DisablePassword}, SimAtaReply::Abort());
        };
        const RunResult run = front.Run({"-secure_erase", "-force"});
        EXPECT_EQ(run.status, 15);
        EXPECT_TRUE(Contains(run.output, "may still hold the tool's secure erase password")) << run.output;
        EXPECT_FALSE(Contains(run.output, SecureErasePassword::Get())) << run.output;
    }
    {
        Kernel kernel;
        FrontEnd front;
        const RunResult run = front.Run({"-secure_erase"}, "", false);
        EXPECT_EQ(run.status, 73);
    }
}

TEST(SecureEraseSectors, ParameterBlockOfA4096ByteSectorDrive)
{
    NoSleep quiet;
    Kernel kernel;
    TestDrive drive(Kind::Ata);
    drive.Set(DevAttr::SectorSize, uint32_t{4096});
    drive.ata->SetLogicalSectorSize(4096);
    SecureErase erase(&drive, true, nullptr);
    EXPECT_TRUE(erase.Execute());
    EXPECT_EQ(erase.GetStatus(), 0);
    EXPECT_EQ(WithOpcode(drive.ata->Commands(), SetPassword)[0].dataOut.size(), 512u);
}

} // namespace
