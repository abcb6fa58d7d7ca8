/*
 * Drives the ATA sanitize through its whole course: the mapping of error reasons, the polling
 * after the erase, the eligibility checks and the command line. The first tests construct or call
 * Sanitize directly, while the last two go through FrontEnd and read its output and final status.
 * Throughout, the simulated drive answers from prepared replies and logs what it receives. Erase
 * and status query share one opcode, so Features tells them apart: 0x00 is a query, anything else
 * an erase. Replies meant for the polling are added after construction where the eligibility,
 * which sends its own query, must not see them.
 */
#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "ReadinessTable.h"
#include "devicemanagement/commands/CSType.h"

using namespace MaintenanceTest;
using DeviceManagement::AtaTaskfile;

namespace
{

constexpr uint8_t SanitizeDevice = 0xB4;

// An error completion carrying SANITIZE DEVICE ERROR REASON in LBA 7:0.
SimAtaReply ErrorReason(uint8_t reason)
{
    // In a completion, Features holds the error register, where 0x04 is the abort bit, and Command
    // holds the status register, where bit 0 of 0x51 marks the error.
    AtaTaskfile current;
    current.LbaLow = reason;
    current.Features = 0x04;
    current.Command = 0x51;
    SimAtaReply reply = SimAtaReply::Registers(current, {});
    reply.status = 130;
    return reply;
}

size_t StatusPolls(const TestDrive& drive)
{
    size_t polls = 0;
    for (const SimCommand& command : WithOpcode(drive.ata->Commands(), SanitizeDevice))
        polls += command.Current().Features == 0x00 ? 1 : 0;
    return polls;
}

TEST(SanitizeReasons, ErrorReasonToStatus)
{
    // 4, 7 and 255 all give 296, so a reason above 3 needs no entry of its own, up to the largest
    // value a byte can hold.
    const std::pair<uint8_t, int> table[] = {{0, 293}, {1, 294}, {2, 297}, {3, 295}, {4, 296}, {7, 296}, {255, 296}};
    for (const auto& [reason, status] : table)
        EXPECT_EQ(Sanitize::ReasonStatus(reason), status) << int(reason);
}

TEST(SanitizePolling, StatesOfTheDrive)
{
    // The row that never finishes makes 300 polls a second apart, about five minutes if the waits
    // were real.
    NoSleep quiet;
    struct Case
    {
        std::string name;
        std::function<void(TestDrive&)> replies;
        int status;
        // Two polls in progress give 2, and 300 of them give 80, so a sanitize that was given up
        // is not shown as complete; 100 appears here only with status 0.
        int progress;
        size_t polls; // after the erase command
    };
    const Case cases[] = {
        {"done at the first poll",
         [](TestDrive& d) { d.ata->AddReply({SanitizeDevice, 0x00}, SanitizeStatus(0x00, 0xFFFF)); }, 0, 100, 1},
        {"three polls in progress",
         [](TestDrive& d)
         {
             d.ata->AddReply({SanitizeDevice, 0x00}, SanitizeStatus(0x80, 0xFFFF));
             // These three answers are used up one by one and the standing reply above then serves
             // the fourth poll, hence 4 polls in the expectation.
             for (int i = 0; i < 3; ++i)
                 d.ata->AddReply({SanitizeDevice, 0x00}, SanitizeStatus(0x40, 0x1000), true);
         },
         0, 100, 4},
        {"never finishes",
         [](TestDrive& d) { d.ata->AddReply({SanitizeDevice, 0x00}, SanitizeStatus(0x40, 0x0100)); }, 298, 80, 300},
        {"error reason 3", [](TestDrive& d) { d.ata->AddReply({SanitizeDevice, 0x00}, ErrorReason(3)); }, 295, 0, 1},
        {"error reason 7", [](TestDrive& d) { d.ata->AddReply({SanitizeDevice, 0x00}, ErrorReason(7)); }, 296, 0, 1},
        // Stale registers of a command that never reached the drive say nothing of a reason, and
        // nothing says the drive stopped: the status tells the user it may still be sanitizing.
        {"transport failure",
         [](TestDrive& d)
         {
             d.ata->AddReply({SanitizeDevice, 0x00}, ErrorReason(3), true);
             d.ata->AddReply({SanitizeDevice, 0x00}, SimAtaReply::Fail(-5));
         },
         330, 0, 1},
        {"transport failure while in progress",
         [](TestDrive& d)
         {
             // The failure is the standing reply and the two answers below come before it. The
             // third poll meets the failure, and progress stays at the 2 reached by then.
             d.ata->AddReply({SanitizeDevice, 0x00}, SimAtaReply::Fail(131));
             for (int i = 0; i < 2; ++i)
                 d.ata->AddReply({SanitizeDevice, 0x00}, SanitizeStatus(0x40, 0x1000), true);
         },
         330, 2, 3},
        {"erase command fails", [](TestDrive& d) { d.ata->AddReply({SanitizeDevice, 0x12}, SimAtaReply::Abort()); },
         294, 0, 0},
    };
    for (const Case& c : cases)
    {
        Kernel kernel;
        TestDrive drive(Kind::Ata);
        // The first flag skips the partition check and the second selects block rather than
        // crypto, which is why 0x12 is expected as the sub-command below.
        Sanitize sanitize(&drive, true, false, nullptr);
        ASSERT_EQ(sanitize.GetStatus(), 1) << c.name;
        // The eligibility has already sent a status query; left in the log, it would raise the
        // poll count by one and stand first where the erase is expected.
        drive.ata->ClearCommands();
        // Added only now, because the eligibility's query would otherwise meet these replies and
        // could use up one meant for a poll.
        c.replies(drive);
        EXPECT_EQ(sanitize.Execute(), c.status == 0) << c.name;
        EXPECT_EQ(sanitize.GetStatus(), c.status) << c.name;
        EXPECT_EQ(sanitize.GetProgress(), c.progress) << c.name;
        EXPECT_EQ(StatusPolls(drive), c.polls) << c.name;
        // The first command after the clearing must be the erase, so a poll sent ahead of it fails
        // here.
        EXPECT_EQ(WithOpcode(drive.ata->Commands(), SanitizeDevice)[0].Current().Features, 0x12) << c.name;
    }
}

struct EligibilityCase
{
    std::string name;
    // The mode to construct the sanitize with, the one thing this table needs beyond ReadinessRow.
    bool crypto;
    std::function<void(TestDrive&)> change;
    Partitions shown;
    int status;
    // For example, "no ata command set" names "raid member", so the drives of that row and those
    // above leave it out, while the drive of "nvme product" further down includes it.
    std::string apartFrom = "";
};

// The sanitize's checks in the order it asks them, then the partition gate. The two modes are one
// check; a drive can lack both, so both stand in the drives of the rows above.
const EligibilityCase SanitizeRows[] = {
    {"ready", false, nullptr, Partitions::None, 1},
    {"no answer", false, NoAnswer, Partitions::None, 4},
    {"raid volume", false, [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, Partitions::None, 97},
    {"not the maker's", false, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, Partitions::None, 45},
    {"raid member", false, [](TestDrive& d) { d.Set(DevAttr::RAIDMember, true); }, Partitions::None, 256},
    {"nvme product", false, [](TestDrive& d) { d.Set(DevAttr::Product, std::string("Garrow")); }, Partitions::None,
     118},
    {"no ata command set", false, [](TestDrive& d) { d.RemoveCommandSet(DeviceManagement::CSType::ATA); },
     Partitions::None, 3, "raid member"},
    {"not supported", false, [](TestDrive& d) { d.Set(DevAttr::SanitizeSupported, false); }, Partitions::None, 297},
    {"crypto unsupported", true, [](TestDrive& d) { d.Set(DevAttr::SanitizeCryptoScrambleSupported, false); },
     Partitions::None, 292},
    {"block unsupported", false, [](TestDrive& d) { d.Set(DevAttr::SanitizeBlockEraseSupported, false); },
     Partitions::None, 292},
    {"storage space", false, [](TestDrive& d) { d.Set(DevAttr::StorageSpaceMember, true); }, Partitions::None, 152},
    {"device fault", false, [](TestDrive& d) { d.GetCommandPath()->SetDeviceFault(true); }, Partitions::None, 189},
    {"error string", false, [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("locked")); },
     Partitions::None, 253},
    {"frozen", false, [](TestDrive& d) { d.ata->AddReply({SanitizeDevice, 0x00}, SanitizeStatus(0x20, 0xFFFF)); },
     Partitions::None, 295},
    {"partitions", false, nullptr, Partitions::Some, 13},
    {"held by device mapper", false, nullptr, Partitions::Held, 13},
    {"mounted whole", false, nullptr, Partitions::Mounted, 13},
    {"swap", false, nullptr, Partitions::Swap, 13},
    {"unreadable table", false, nullptr, Partitions::Unreadable, 10, "partitions"},
};

// The parameter is an index and not a row, because the second drive of a row is built from the
// rows after it.
class SanitizeEligibility : public ::testing::TestWithParam<size_t>
{
};

TEST_P(SanitizeEligibility, StatusInOrder)
{
    const EligibilityCase& c = SanitizeRows[GetParam()];
    CheckRow(SanitizeRows, GetParam(), Kind::Ata,
             [&c](TestDrive& drive)
             {
                 // The partition check is left on, since the last rows depend on it. The mode is
                 // that of the row under test, even on a drive that also fails later checks.
                 Sanitize sanitize(&drive, false, c.crypto, nullptr);
                 // Construction may query the drive but must not erase. A row refused before any
                 // query leaves the loop empty, which is fine.
                 for (const SimCommand& command : WithOpcode(drive.ata->Commands(), SanitizeDevice))
                     EXPECT_EQ(command.Current().Features, 0x00);
                 return sanitize.GetStatus();
             });
}

// Characters other than letters and digits become underscores, as in "not_the_maker_s", so two
// names differing only in punctuation would collide. The name generator keeps a reference to the
// array, which therefore has to outlive the registration.
INSTANTIATE_TEST_SUITE_P(Order, SanitizeEligibility, RowIndices(SanitizeRows), RowNames(SanitizeRows));

TEST(SanitizeCommandLine, TypesPromptsAndForce)
{
    NoSleep quiet;
    struct Case
    {
        std::string name;
        std::vector<std::string> arguments;
        std::string answer;
        Partitions shown;
        int status;
        bool erased;
        std::string shownText;
    };
    // Partitions that make the feature itself report 13 only lead to a warning here, and a "y"
    // lets the erase go ahead with status 0. An unreadable table is different: it ends in 10
    // despite the "y". Mode names are case-sensitive, so "Block" is refused with the same 292 as
    // "overwrite".
    const Case cases[] = {
        {"capital letter", {"-sanitize", "Block"}, "y\n", Partitions::None, 292, false, "Error: Selected Sanitize"},
        // The front end refuses the option without its one value before the feature runs.
        {"no value", {"-sanitize"}, "y\n", Partitions::None, 73, false, ""},
        {"overwrite", {"-sanitize", "overwrite"}, "y\n", Partitions::None, 292, false, ""},
        {"declined", {"-sanitize", "block"}, "n\n", Partitions::None, 81, false,
         "WARNING! You have selected to issue Sanatize command! "},
        {"partitions warn", {"-sanitize", "crypto"}, "y\n", Partitions::Some, 0, true,
         "WARNING! Tool has detected a partition on the drive!"},
        {"held warns", {"-sanitize", "crypto"}, "y\n", Partitions::Held, 0, true,
         "WARNING! Tool has detected a partition on the drive!"},
        {"forced", {"-sanitize", "block", "-force"}, "", Partitions::Some, 0, true,
         "WARNING! Do not power off the drive while sanitize is executing."},
        {"unreadable table", {"-sanitize", "block"}, "y\n", Partitions::Unreadable, 10, false,
         "Unable to issue sanitize on the selected drive."},
    };
    for (const Case& c : cases)
    {
        Kernel kernel(c.shown);
        FrontEnd front;
        const RunResult run = front.Run(c.arguments, c.answer);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        EXPECT_TRUE(Contains(run.output, c.shownText)) << c.name << "\n" << run.output;
        // Block and crypto use different sub-commands, both nonzero, so one count serves every
        // row.
        size_t erases = 0;
        for (const SimCommand& command : WithOpcode(run.commands, SanitizeDevice))
            erases += command.Current().Features != 0x00 ? 1 : 0;
        EXPECT_EQ(erases, c.erased ? 1u : 0u) << c.name;
    }
}

// A sanitize that gives up after its polls leaves a drive that may still be sanitizing, and no
// longer holds its disks: before the status the user reads what that means and how to watch it,
// on every command-line road that sanitizes.
TEST(SanitizeCommandLine, AGivenUpSanitizeSaysTheDriveMayStillBeSanitizing)
{
    NoSleep quiet;
    struct Case
    {
        std::string name;
        std::vector<std::string> arguments;
        // A drive with frozen security aborts SECURITY ERASE UNIT, and the format then goes by way
        // of sanitize, so it can be given up in the same manner.
        bool frozenSecurity;
    };
    const Case cases[] = {
        {"sanitize", {"-sanitize", "block", "-force"}, false},
        {"ATA format of a drive whose security is frozen", {"-format", "-force"}, true},
    };
    const std::string status = "Error: Sanitize command timedout.";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Kernel kernel;
        FrontEnd front;
        front.prepare = [&c](TestDrive& d)
        {
            d.Set(DevAttr::SecurityFrozen, c.frozenSecurity);
            // This reply is in place before the feature is constructed, so the eligibility sees a
            // sanitize in progress too and must still let the run reach its polls.
            d.ata->AddReply({SanitizeDevice, 0x00}, SanitizeStatus(0x40, 0x0100));
        };
        const RunResult run = front.Run(c.arguments);
        EXPECT_EQ(run.status, 298) << run.output;
        const size_t warning = run.output.find(std::string(Sanitize::MayStillBeSanitizingWarning) + "\n");
        const size_t ending = run.output.find(status);
        // Both texts must be found before their positions are compared: npos is the largest value,
        // so a missing status line would otherwise pass as coming after the warning.
        ASSERT_NE(warning, std::string::npos) << run.output;
        ASSERT_NE(ending, std::string::npos) << run.output;
        EXPECT_LT(warning, ending) << run.output;
        EXPECT_TRUE(Contains(run.output, "no reads or writes")) << run.output;
        EXPECT_TRUE(Contains(run.output, "SANITIZE STATUS EXT")) << run.output;
    }
    // A sanitize that ends is not warned about.
    Kernel kernel;
    FrontEnd front;
    // The same arguments as the first row but without the prepared reply, so the only difference
    // is that the sanitize finishes.
    const RunResult done = front.Run({"-sanitize", "block", "-force"});
    EXPECT_EQ(done.status, 0) << done.output;
    EXPECT_FALSE(Contains(done.output, Sanitize::MayStillBeSanitizingWarning)) << done.output;
}

} // namespace
