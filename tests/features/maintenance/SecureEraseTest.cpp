#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "ReadinessTable.h"
#include "devicemanagement/commands/CSType.h"
#include "features/maintenance/SecureErasePassword.h"
#include "features/maintenance/SecureEraseTime.h"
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
constexpr uint8_t Identify = 0xEC;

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
    const std::vector<uint8_t> order{Identify, SetPassword, Standby, Prepare, EraseUnit, Standby, Unlock,
                                     DisablePassword};
    EXPECT_EQ(Opcodes(drive.ata->Commands()), order);
    // The drive states no erase time.
    EXPECT_EQ(WithOpcode(drive.ata->Commands(), EraseUnit)[0].timeoutSeconds, SecureEraseTime::GenerousSeconds);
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
        {SetPassword, 17, {Identify, SetPassword, Unlock, DisablePassword}},
        {Prepare, 16, {Identify, SetPassword, Standby, Prepare, Unlock, DisablePassword}},
        {EraseUnit, 15, {Identify, SetPassword, Standby, Prepare, EraseUnit, Unlock, DisablePassword}},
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
         {Identify, SetPassword, Standby, Prepare, EraseUnit, Standby, Unlock, DisablePassword}},
        {"SIGINT at erase unit", SIGINT, EraseUnit, 0,
         {Identify, SetPassword, Standby, Prepare, EraseUnit, Standby, Unlock, DisablePassword}},
        {"SIGTERM at a failing erase unit", SIGTERM, EraseUnit, EraseUnit,
         {Identify, SetPassword, Standby, Prepare, EraseUnit, Unlock, DisablePassword}},
        {"SIGHUP at a failing erase prepare", SIGHUP, Prepare, Prepare,
         {Identify, SetPassword, Standby, Prepare, Unlock, DisablePassword}},
        {"SIGQUIT at a failing set password", SIGQUIT, SetPassword, SetPassword,
         {Identify, SetPassword, Unlock, DisablePassword}},
        {"SIGTSTP at erase unit", SIGTSTP, EraseUnit, 0,
         {Identify, SetPassword, Standby, Prepare, EraseUnit, Standby, Unlock, DisablePassword}},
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
                    for (int held : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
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
        for (int released : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
            EXPECT_EQ(sigismember(&after, released), 0) << c.name << " " << released;
    }
}

// An exception anywhere after SET PASSWORD (here from the drive's path: an allocation that
// fails) still sends UNLOCK and DISABLE PASSWORD, in that order and with the drive's own
// timeout, before it goes on up. A clean-up that throws as well still gets DISABLE PASSWORD out
// and does not end the process.
TEST(SecureEraseRun, AnExceptionStillRemovesThePassword)
{
    NoSleep quiet;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> throwAt; // each throws at its first arrival
        std::vector<uint8_t> order;
        bool passwordMayRemain;
    };
    const Case cases[] = {
        {"at erase prepare", {Prepare}, {Identify, SetPassword, Standby, Prepare, Unlock, DisablePassword}, false},
        {"at the standby after set password", {Standby}, {Identify, SetPassword, Standby, Unlock, DisablePassword}, false},
        {"at erase unit", {EraseUnit}, {Identify, SetPassword, Standby, Prepare, EraseUnit, Unlock, DisablePassword}, false},
        {"at unlock of the ordinary clean-up",
         {Unlock},
         {Identify, SetPassword, Standby, Prepare, EraseUnit, Standby, Unlock, Unlock, DisablePassword},
         false},
        {"in the clean-up as well",
         {Prepare, Unlock, DisablePassword},
         {Identify, SetPassword, Standby, Prepare, Unlock, DisablePassword},
         true},
    };
    for (const Case& c : cases)
    {
        Kernel kernel;
        TestDrive drive(Kind::Ata);
        drive.SetTimeout(9);
        std::set<uint8_t> pending(c.throwAt.begin(), c.throwAt.end());
        drive.ata->SetWatcher(
            [&](QuillonTest::SimulatedDrive&, const SimCommand& command)
            {
                if (pending.erase(command.Opcode()) != 0)
                    throw std::bad_alloc();
            });
        SecureErase erase(&drive, true, nullptr);
        ASSERT_EQ(erase.GetStatus(), 1) << c.name;
        EXPECT_THROW(erase.Execute(), std::bad_alloc) << c.name;
        EXPECT_EQ(Opcodes(drive.ata->Commands()), c.order) << c.name;
        for (uint8_t opcode : {Unlock, DisablePassword})
        {
            for (const SimCommand& sent : WithOpcode(drive.ata->Commands(), opcode))
            {
                EXPECT_EQ(sent.timeoutSeconds, 9) << c.name << " " << int(opcode);
                EXPECT_EQ(std::string(sent.dataOut.begin() + 2, sent.dataOut.begin() + 2 +
                                                                    SecureErasePassword::Get().size()),
                          SecureErasePassword::Get())
                    << c.name;
            }
        }
        EXPECT_EQ(drive.GetTimeout(), 9) << c.name;
        EXPECT_EQ(erase.PasswordMayRemain(), c.passwordMayRemain) << c.name;
    }
}

// What the erase in a child process sent, byte by byte, and how the child ended.
struct ChildRun
{
    std::vector<uint8_t> bytes;
    int status = 0;
};

constexpr uint8_t SawEpipe = 'P';
constexpr uint8_t SawEfbig = 'F';
constexpr uint8_t Returned = 'D';
constexpr uint8_t PipeDefaultAgain = 'R';

// The child's second thread answers each byte on `ping` with one on `pong`.
int bystanderPing = -1;
int bystanderPong = -1;

// Sends `signal` to the process and returns once the second thread, the only one that does not
// block it, has run its handler: a signal the kernel has made pending for a thread is handled
// before that thread next returns to its own code, so its answer to a later byte comes after.
void SignalTheProcess(int signal)
{
    kill(getpid(), signal);
    const uint8_t byte = 1;
    uint8_t answer = 0;
    if (write(bystanderPing, &byte, 1) == 1)
        (void)!read(bystanderPong, &answer, 1);
}

// Runs a whole erase in a child process with the default dispositions, beside a second thread
// that blocks no signal (as a log or command worker would). The child writes each opcode that
// reaches the drive to a pipe, and `atSetPassword` runs when SET PASSWORD arrives. With
// `eraserBlocks` the erasing thread blocks that signal itself, as a caller may.
ChildRun EraseInChild(const std::function<void(int report)>& atSetPassword, int eraserBlocks = 0)
{
    int report[2];
    if (pipe(report) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        close(report[0]);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
            std::signal(signal, SIG_DFL);
        int ping[2];
        int pong[2];
        if (pipe(ping) != 0 || pipe(pong) != 0)
            _exit(3);
        bystanderPing = ping[1];
        bystanderPong = pong[0];
        std::atomic<bool> ready{false};
        std::thread bystander(
            [&]
            {
                sigset_t none;
                sigemptyset(&none);
                pthread_sigmask(SIG_SETMASK, &none, nullptr);
                ready = true;
                uint8_t byte = 0;
                while (read(ping[0], &byte, 1) == 1)
                    (void)!write(pong[1], &byte, 1);
            });
        bystander.detach();
        while (!ready)
            std::this_thread::yield();
        if (eraserBlocks != 0)
        {
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, eraserBlocks);
            pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        }
        NoSleep quiet;
        Kernel kernel;
        TestDrive drive(Kind::Ata);
        drive.ata->SetWatcher(
            [&](QuillonTest::SimulatedDrive&, const SimCommand& command)
            {
                const uint8_t opcode = command.Opcode();
                (void)!write(report[1], &opcode, 1);
                if (opcode == SetPassword)
                    atSetPassword(report[1]);
            });
        SecureErase erase(&drive, true, nullptr);
        erase.Execute();
        (void)!write(report[1], &Returned, 1);
        struct sigaction pipeAction = {};
        sigaction(SIGPIPE, nullptr, &pipeAction);
        struct sigaction sizeAction = {};
        sigaction(SIGXFSZ, nullptr, &sizeAction);
        if (pipeAction.sa_handler == SIG_DFL && sizeAction.sa_handler == SIG_DFL)
            (void)!write(report[1], &PipeDefaultAgain, 1);
        _exit(0);
    }
    close(report[1]);
    ChildRun run;
    uint8_t byte = 0;
    while (read(report[0], &byte, 1) == 1)
        run.bytes.push_back(byte);
    close(report[0]);
    waitpid(child, &run.status, 0);
    return run;
}

// A signal sent to the process while the drive holds the password is taken by whichever thread
// does not block it; it must end nothing until DISABLE PASSWORD has gone out, and then end the
// process as it would have, also when the erasing thread blocks it (then another thread takes
// it). A closed pipe or a write past the file-size limit only fails the write: the erase goes
// on, and SIGPIPE and SIGXFSZ are back to their old dispositions afterwards.
TEST(SecureEraseRun, SignalsToTheProcessWaitForEveryThread)
{
    const std::vector<uint8_t> all{Identify, SetPassword, Standby, Prepare, EraseUnit, Standby, Unlock, DisablePassword};
    std::vector<uint8_t> withPipe{Identify, SetPassword, SawEpipe};
    withPipe.insert(withPipe.end(), all.begin() + 2, all.end());
    withPipe.insert(withPipe.end(), {Returned, PipeDefaultAgain});
    std::vector<uint8_t> withSize{Identify, SetPassword, SawEfbig};
    withSize.insert(withSize.end(), all.begin() + 2, all.end());
    withSize.insert(withSize.end(), {Returned, PipeDefaultAgain});
    std::vector<uint8_t> raisedPipe = all;
    raisedPipe.insert(raisedPipe.end(), {Returned, PipeDefaultAgain});
    struct Case
    {
        const char* name;
        std::function<void(int)> atSetPassword;
        int endingSignal; // 0: the child exits normally
        std::vector<uint8_t> bytes;
        int eraserBlocks = 0;
    };
    const Case cases[] = {
        {"SIGTERM to the process", [](int) { SignalTheProcess(SIGTERM); }, SIGTERM, all},
        {"SIGTERM to the process, the erasing thread blocks it", [](int) { SignalTheProcess(SIGTERM); }, SIGTERM,
         all, SIGTERM},
        {"SIGXFSZ raised", [](int) { raise(SIGXFSZ); }, 0, raisedPipe},
        {"a write past the file-size limit",
         [](int report)
         {
             FILE* file = std::tmpfile();
             if (file == nullptr)
                 return;
             struct rlimit before = {};
             getrlimit(RLIMIT_FSIZE, &before);
             struct rlimit none = before;
             none.rlim_cur = 0;
             setrlimit(RLIMIT_FSIZE, &none);
             const char text = 'x';
             if (write(fileno(file), &text, 1) < 0 && errno == EFBIG)
                 (void)!write(report, &SawEfbig, 1);
             setrlimit(RLIMIT_FSIZE, &before);
             std::fclose(file);
         },
         0, withSize},
        {"SIGINT to the process", [](int) { SignalTheProcess(SIGINT); }, SIGINT, all},
        {"SIGHUP to the process", [](int) { SignalTheProcess(SIGHUP); }, SIGHUP, all},
        {"SIGPIPE raised", [](int) { raise(SIGPIPE); }, 0, raisedPipe},
        {"a write to a closed pipe",
         [](int report)
         {
             int gone[2];
             if (pipe(gone) != 0)
                 return;
             close(gone[0]);
             const char text = 'x';
             if (write(gone[1], &text, 1) < 0 && errno == EPIPE)
                 (void)!write(report, &SawEpipe, 1);
             close(gone[1]);
         },
         0, withPipe},
    };
    for (const Case& c : cases)
    {
        const ChildRun run = EraseInChild(c.atSetPassword, c.eraserBlocks);
        EXPECT_EQ(run.bytes, c.bytes) << c.name;
        // What ended the child: a signal's number, or 0 for a normal exit with status 0.
        const int ending = WIFSIGNALED(run.status) ? WTERMSIG(run.status)
                           : WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 ? 0
                                                                                    : -1;
        EXPECT_EQ(ending, c.endingSignal) << c.name << " status " << run.status;
    }
}

struct EligibilityCase
{
    std::string name;
    std::function<void(TestDrive&)> change;
    Partitions shown;
    int status;
    size_t standbys;
    std::string apartFrom = "";
};

// The secure erase's checks in the order it asks them, then the partition gate. Enabled or
// frozen security refuses whatever the partitions.
const EligibilityCase SecureEraseRows[] = {
    {"ready", nullptr, Partitions::None, 1, 0},
    {"no answer", NoAnswer, Partitions::None, 4, 0},
    {"raid volume", [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, Partitions::None, 97, 0},
    {"not the maker's", [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, Partitions::None, 45, 0},
    {"raid member", [](TestDrive& d) { d.Set(DevAttr::RAIDMember, true); }, Partitions::None, 256, 0},
    {"nvme product", [](TestDrive& d) { d.Set(DevAttr::Product, std::string("Garrow")); }, Partitions::None, 118, 0},
    {"no ata command set", [](TestDrive& d) { d.RemoveCommandSet(DeviceManagement::CSType::ATA); },
     Partitions::None, 3, 0, "raid member"},
    {"storage space member", [](TestDrive& d) { d.Set(DevAttr::StorageSpaceMember, true); }, Partitions::None, 152,
     0},
    {"device fault", [](TestDrive& d) { d.GetCommandPath()->SetDeviceFault(true); }, Partitions::None, 189, 0},
    {"opal activated", [](TestDrive& d) { d.Set(DevAttr::OpalState, std::string("Opal Activated")); },
     Partitions::None, 286, 0},
    {"no security", [](TestDrive& d) { d.Set(DevAttr::SecuritySupported, false); }, Partitions::None, 285, 0},
    {"enabled with partitions", [](TestDrive& d) { d.Set(DevAttr::SecurityEnabled, true); }, Partitions::Some, 149,
     0},
    {"frozen with partitions", [](TestDrive& d) { d.Set(DevAttr::SecurityFrozen, true); }, Partitions::Some, 12, 1},
    {"frozen, standby fails",
     [](TestDrive& d)
     {
         d.Set(DevAttr::SecurityFrozen, true);
         d.ata->AddReply({Standby}, SimAtaReply::Abort());
     },
     Partitions::None, 179, 1, "frozen with partitions"},
    {"partitions", nullptr, Partitions::Some, 13, 0},
    {"held by device mapper", nullptr, Partitions::Held, 13, 0},
    {"mounted whole", nullptr, Partitions::Mounted, 13, 0},
    {"swap", nullptr, Partitions::Swap, 13, 0},
    {"unreadable table", nullptr, Partitions::Unreadable, 10, 0, "partitions"},
};

class SecureEraseEligibility : public ::testing::TestWithParam<size_t>
{
};

TEST_P(SecureEraseEligibility, StatusAndCommands)
{
    const EligibilityCase& c = SecureEraseRows[GetParam()];
    CheckRow(SecureEraseRows, GetParam(), Kind::Ata,
             [&c](TestDrive& drive)
             {
                 SecureErase erase(&drive, false, nullptr);
                 EXPECT_EQ(WithOpcode(drive.ata->Commands(), Standby).size(), c.standbys);
                 EXPECT_TRUE(WithOpcode(drive.ata->Commands(), SetPassword).empty());
                 return erase.GetStatus();
             });
}

INSTANTIATE_TEST_SUITE_P(Order, SecureEraseEligibility, RowIndices(SecureEraseRows), RowNames(SecureEraseRows));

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
        // Before SET PASSWORD goes out, the user has been told that interrupts now wait.
        Kernel kernel;
        FrontEnd front;
        std::string shownAtSetPassword;
        front.prepare = [&shownAtSetPassword](TestDrive& d)
        {
            d.ata->SetWatcher(
                [&shownAtSetPassword](QuillonTest::SimulatedDrive&, const SimCommand& command)
                {
                    std::cout.flush();
                    auto* shown = dynamic_cast<std::stringbuf*>(std::cout.rdbuf());
                    if (command.Opcode() == SetPassword && shown != nullptr)
                        shownAtSetPassword = shown->str();
                });
        };
        const RunResult run = front.Run({"-secure_erase", "-force"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(shownAtSetPassword,
                             "Interrupts now wait until the tool's password is removed from the drive.\n"))
            << shownAtSetPassword;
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
        // Not 15, whose text advises the reboot that would lock the drive.
        EXPECT_EQ(run.status, 326);
        EXPECT_TRUE(Contains(run.output, "may still hold the tool's secure erase password")) << run.output;
        EXPECT_FALSE(Contains(run.output, "Reboot")) << run.output;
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
