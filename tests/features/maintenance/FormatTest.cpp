/*
 * Runs formats against simulated drives and checks the commands that reach the drive, the status
 * and the text the user sees. Three entries are used: SendFormat_NVMe and Format objects built
 * directly, Format::Runner as a caller without a front end, and FrontEnd::Run with typed arguments
 * and an answer to the prompt. The simulated system comes first, then the drive and its prepared
 * replies, then the format. Results are read from the recorded commands filtered by opcode, so a
 * refusal is proved by the absent command as well as by the status.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "features/maintenance/SendFormat_ATA.h"
#include "features/maintenance/SendFormat_NVMe.h"
#include "support/CapturedLog.h"
#include "support/SimPages.h"

using namespace MaintenanceTest;

namespace
{

constexpr uint8_t FormatNvm = 0x80;

// A directly built format object is ready or refused after construction and sends its command in
// Execute. The same expectations run for an accepted and a rejected command, because the timeout
// has to come back in both.
TEST(FormatNvm, Cdw10CarriesEveryFieldInItsBitsAndTheTimeoutIsRestored)
{
    Kernel kernel;
    struct Case
    {
        uint8_t lbaf, ms, pi, pil, ses;
        uint32_t cdw10;
        bool fails;
    };
    // LBAF fills bits 0 to 3, MS bit 4, PI bits 5 to 7, PIL bit 8 and SES bits 9 to 11. The first
    // row is 1 + (2 << 5) + (1 << 9) = 0x001 + 0x040 + 0x200 = 0x241; the third is (1 << 4) + (1
    // << 8) = 0x110. PI 9 is binary 1001, so its low three bits leave 1, and 1 << 5 = 0x20.
    const Case cases[] = {
        {1, 0, 2, 0, 1, 0x00000241, false},
        {0, 0, 0, 0, 2, 0x00000400, false},
        {0, 1, 0, 1, 0, 0x00000110, false},
        // Only the low bits of each field: PI 9 is sent as 1.
        {0, 0, 9, 0, 0, 0x00000020, false},
        {3, 0, 0, 0, 0, 0x00000003, true},
    };
    for (const Case& c : cases)
    {
        TestDrive drive(Kind::Nvme);
        drive.SetTimeout(15);
        // The error reply has to be in place before Execute. The command is then sent and rejected
        // by the drive, which is a different path from a refusal, where no command goes out.
        if (c.fails)
            drive.nvme->AddReply({false, FormatNvm}, SimNvmeReply::Status(0, 0x0A));
        // The constructor takes ses, pi, lbaf, pil, ms, not the order of the table's fields. All
        // five are uint8_t, so a swapped pair would compile and show up only as a wrong cdw10.
        SendFormat_NVMe format(&drive, 1, c.ses, c.pi, c.lbaf, c.pil, c.ms, true, nullptr);
        // Status 1 means ready to run. Without it Execute would not get as far as the command, so
        // the row stops here.
        ASSERT_EQ(format.GetStatus(), 1);
        EXPECT_EQ(format.Execute(), !c.fails);
        const auto sent = WithOpcode(drive.nvme->Commands(), FormatNvm);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Nvme().cdw10, c.cdw10);
        EXPECT_EQ(sent[0].Nvme().nsid, 1u);
        EXPECT_EQ(sent[0].route, QuillonTest::SimRoute::NvmeAdmin);
        // The long timeout applies to the format command itself; the next check shows the path
        // back at the 15 seconds set above, also when the drive rejected the command.
        EXPECT_EQ(sent[0].timeoutSeconds, 7200);
        EXPECT_EQ(drive.GetTimeout(), 15);
        EXPECT_EQ(format.GetStatus(), c.fails ? 191 : 0);
        // State and status tell success from failure. Progress ends at 100 either way, so it says
        // that the format is over and not that it worked.
        EXPECT_EQ(format.GetState(), c.fails ? 1 : 0);
        EXPECT_EQ(format.GetProgress(), 100);
    }
}

TEST(FormatNvm, TheLogShowsTheTimeoutRaisedForTheFormatAndPutBack)
{
    Kernel kernel;
    // The failing pass matters because the timeout must be restored on the error path too, not
    // just after a completed format.
    for (bool fails : {false, true})
    {
        SCOPED_TRACE(fails ? "failed format" : "format");
        TestDrive drive(Kind::Nvme);
        drive.SetTimeout(15);
        if (fails)
            drive.nvme->AddReply({false, FormatNvm}, SimNvmeReply::Status(0, 0x06));
        // The capture starts after the path was set to 15 s, so that setup change does not land
        // among the compared records.
        QuillonTest::CapturedLog log;
        SendFormat_NVMe format(&drive, 1, 0, 0, 0, 0, 0, true, nullptr);
        EXPECT_EQ(format.Execute(), !fails);

        // The time-out records, and where the commands were sent (the format is the one of opcode
        // 80h; the eligibility checks send others before).
        std::vector<std::string> seen;
        // Timeout changes and sent commands go into one list in log order. Comparing the list then
        // proves that the format was sent between raising and restoring the timeout, which
        // separate counts could not show.
        for (const LogRecord& record : log.records)
        {
            if (record.functionName == "SetTimeout")
            {
                EXPECT_EQ(record.fileName, "CommandPath");
                EXPECT_EQ(record.levelText, Logger::LevelText(LogDebug));
                seen.push_back(record.message);
            }
            else if (record.functionName == "LogCommand" && record.message.rfind("Sent:", 0) == 0)
            {
                // The logged command is a hex dump, and its first byte is the opcode: a dump
                // starting with 80 is the format, and other dumps are kept under a common name.
                seen.push_back(record.message.rfind("Sent:\n0000: 80 ", 0) == 0 ? "format" : "other command");
            }
        }
        // Only the leading commands are dropped. Another command sent after the timeout was raised
        // stays in the list and makes the comparison fail.
        while (!seen.empty() && seen.front() == "other command")
            seen.erase(seen.begin());
        EXPECT_EQ(seen, (std::vector<std::string>{"Timeout changed from 15 s to 7200 s", "format",
                                                  "Timeout changed from 7200 s to 15 s"}));
    }

    // Setting the value a path already has writes nothing.
    TestDrive drive(Kind::Nvme);
    QuillonTest::CapturedLog log;
    drive.SetTimeout(drive.GetTimeout());
    EXPECT_TRUE(log.From("SetTimeout").empty());
}

TEST(FormatNvm, PartitionGate)
{
    struct Case
    {
        Partitions shown;
        bool force;
        int status;
    };
    // Without force, a partitioned or otherwise used namespace gives 13 and an unreadable
    // partition table gives 10. Force turns both into 1, so it also overrides the case where
    // nothing is known about the partitions.
    const Case cases[] = {
        {Partitions::None, false, 1},
        {Partitions::Some, false, 13},
        {Partitions::Some, true, 1},
        {Partitions::Unreadable, false, 10},
        {Partitions::Unreadable, true, 1},
        // A namespace in use as a whole is gated as a partitioned one.
        {Partitions::Held, false, 13},
        {Partitions::Mounted, false, 13},
        {Partitions::Swap, false, 13},
        {Partitions::Held, true, 1},
    };
    for (const Case& c : cases)
    {
        // The second argument is the one that varies, and the gate of the NVMe drive follows it;
        // the first stays at None throughout.
        Kernel kernel(Partitions::None, c.shown);
        TestDrive drive(Kind::Nvme);
        SendFormat_NVMe format(&drive, 1, 0, 0, 0, 0, 0, c.force, nullptr);
        // The gate has already run inside the constructor, so the reason for a refusal can be read
        // before Execute is called.
        EXPECT_EQ(format.GetStatus(), c.status);
        if (!c.force && c.shown != Partitions::None)
        {
            // Not forced, the drive not free of partitions: nothing is sent.
            EXPECT_FALSE(format.Execute());
            // Execute on a refused object replaces the reason, 13 or 10, with 4. A caller that
            // wants to report why the format was refused must read the status before calling
            // Execute.
            EXPECT_EQ(format.GetStatus(), 4);
            EXPECT_TRUE(WithOpcode(drive.nvme->Commands(), FormatNvm).empty());
        }
    }
}

// One command line that must be refused, with the status and the message it gives. The kind of
// drive is part of the case because the same value can be valid on one kind and not on another:
// SES 2 is refused on ATA but accepted on NVMe.
struct ValueCase
{
    std::string name;
    Kind kind;
    std::vector<std::string> arguments;
    int status;
    std::string shown;
    // False runs the command line without a selected drive. It comes last with a default so that
    // the other rows can leave it out.
    bool select = true;
};

class FormatValues : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(FormatValues, RefusedBeforeAnythingIsSent)
{
    const ValueCase& c = GetParam();
    Kernel kernel;
    FrontEnd front(c.kind);
    // The answer "y" is supplied although no question is expected. If a bad value slipped through
    // to the prompt, the format would go ahead and the checks below would catch it, instead of a
    // missing answer hiding it.
    const RunResult run = front.Run(c.arguments, "y\n", c.select);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_TRUE(Contains(run.output, c.shown)) << run.output;
    EXPECT_TRUE(WithOpcode(run.commands, FormatNvm).empty());
    // The first command of an ATA secure erase sets a password, so its absence shows that the
    // erase sequence was not begun.
    EXPECT_TRUE(WithOpcode(run.commands, 0xF1).empty());
    // Values are refused before the user is asked, so nobody confirms a format that cannot run.
    EXPECT_FALSE(Contains(run.output, "(Y|N)"));
}

// After "-format" the values are read as SES, PI, LBA format, PI location and metadata setting, so
// "0 0 2" asks for LBA format 2. Two rows guard against narrowing: 258 cut to 8 bits would be 2, a
// valid SES, and 4294967297 cut to 32 bits would be 1, an existing namespace. Both must be refused
// as typed instead of running as a different request.
INSTANTIATE_TEST_SUITE_P(
    Refusals, FormatValues,
    ::testing::Values(
        ValueCase{"no drive selected", Kind::Nvme, {"-format"}, 73, "Error: Invalid arguments provided.", false},
        ValueCase{"ses 2 on ata", Kind::Ata, {"-format", "2"}, 73,
                  "Error: Invalid value for secure erase setting. Supported values are: 0, and 1 for ATA drives."},
        ValueCase{"ses 3 on nvme", Kind::Nvme, {"-format", "3"}, 73,
                  "Error: Invalid value for secure erase setting. Supported values are: 0, 1, and 2."},
        ValueCase{"258 is not ses 2", Kind::Nvme, {"-format", "258"}, 73, "Error: Invalid arguments provided."},
        ValueCase{"pi type 2 unsupported", Kind::Nvme, {"-format", "1", "2", "0"}, 73,
                  "Error: Invalid value for protection information. Selected drive supports type 0, 1\n"},
        ValueCase{"lba format beyond the drive", Kind::Nvme, {"-format", "0", "0", "2"}, 73,
                  "Error: Invalid value for LBA Format. Supported values are: 0-1"},
        ValueCase{"pil without first-bytes support", Kind::Nvme, {"-format", "0", "0", "0", "1"}, 73,
                  "Error: Invalid value for protection information location. Supported value is: 0"},
        ValueCase{"metadata setting 2", Kind::Nvme, {"-format", "0", "0", "0", "0", "2"}, 73,
                  "Error: Invalid value for metadata settings. Supported values are: 0 and 1."},
        ValueCase{"six values", Kind::Nvme, {"-format", "0", "0", "0", "0", "0", "0"}, 73,
                  "Error: Invalid arguments provided."},
        ValueCase{"six values on ata", Kind::Ata, {"-format", "0", "x", "0", "0", "0", "0"}, 73,
                  "Error: Invalid arguments provided."},
        ValueCase{"a letter", Kind::Nvme, {"-format", "a"}, 73, "Error: Invalid arguments provided."},
        ValueCase{"nsid above 32 bits", Kind::Nvme, {"-format", "-nsid", "4294967297"}, 73,
                  "Error: Invalid arguments provided."},
        ValueCase{"scsi drive", Kind::Scsi, {"-format"}, 118, "Unable to format the selected drive."}),
    CaseName<ValueCase>);

// One conversation with the user: what occupies the drive, what is typed, and which lines must and
// must not appear. An empty answer stands for input that ends without a reply.
struct PromptCase
{
    std::string name;
    Partitions shown;
    std::vector<std::string> arguments;
    std::string answer;
    int status;
    // The number of format commands expected, 0 or 1. It is checked beside the status, so a
    // declined prompt has to leave the drive untouched and not merely report 81.
    size_t formats;
    std::vector<std::string> shownLines;
    std::vector<std::string> absentLines;
};

class FormatPrompt : public ::testing::TestWithParam<PromptCase>
{
};

TEST_P(FormatPrompt, AskedUnlessForced)
{
    const PromptCase& c = GetParam();
    // The use of the disk has to be set up before the front end runs, because it decides both the
    // warning text and whether the question is asked at all.
    Kernel kernel(Partitions::None, c.shown);
    FrontEnd front(Kind::Nvme);
    const RunResult run = front.Run(c.arguments, c.answer);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(WithOpcode(run.commands, FormatNvm).size(), c.formats) << run.output;
    for (const std::string& line : c.shownLines)
        EXPECT_TRUE(Contains(run.output, line)) << line << "\n" << run.output;
    for (const std::string& line : c.absentLines)
        EXPECT_FALSE(Contains(run.output, line)) << line << "\n" << run.output;
}

const std::string Plain = "WARNING! You have selected to format the drive!";
const std::string PartitionLine = "WARNING! Tool has detected a partition on the drive!";
// This is the tail of a longer warning that begins with the namespace ID, so it matches for
// namespace 1 as well as for 4294967295.
const std::string EveryNamespace = "formats every namespace of the drive!";

// With a front end, a partition or another use of the disk adds a warning and leaves the decision
// to the user, where the command object alone would refuse with 13. An unreadable table is still
// refused with 10 before the question, even though "y" is waiting. Force skips the question in
// both situations. End of input counts as no and gives 81, so a run with no one to answer does not
// format by accident.
INSTANTIATE_TEST_SUITE_P(
    Variants, FormatPrompt,
    ::testing::Values(
        PromptCase{"yes formats", Partitions::None, {"-format"}, "Y\n", 0, 1,
                   {Plain, "Proceed with the format? (Y|N): ", "Formatting the drive...", "Completed successfully."},
                   {PartitionLine}},
        PromptCase{"no declines", Partitions::None, {"-format"}, "n\n", 81, 0, {Plain, "Canceled."}, {}},
        PromptCase{"end of input is no", Partitions::None, {"-format"}, "", 81, 0, {"Canceled."}, {}},
        PromptCase{"partitions warn", Partitions::Some, {"-format"}, "y\n", 0, 1, {Plain, PartitionLine}, {}},
        PromptCase{"force asks nothing", Partitions::Some, {"-format", "-force"}, "", 0, 1, {"Formatting the drive..."},
                   {"(Y|N)"}},
        PromptCase{"unreadable table refuses", Partitions::Unreadable, {"-format"}, "y\n", 10, 0,
                   {"Unable to format the selected drive."}, {"(Y|N)"}},
        PromptCase{"unreadable table forced", Partitions::Unreadable, {"-format", "-force"}, "", 0, 1, {}, {"(Y|N)"}},
        PromptCase{"held by device mapper warns", Partitions::Held, {"-format"}, "y\n", 0, 1, {Plain, PartitionLine},
                   {}},
        PromptCase{"whole disk mount warns", Partitions::Mounted, {"-format"}, "n\n", 81, 0, {PartitionLine}, {}},
        PromptCase{"swap warns", Partitions::Swap, {"-format"}, "y\n", 0, 1, {PartitionLine}, {}},
        PromptCase{"held and forced asks nothing", Partitions::Held, {"-format", "-force"}, "", 0, 1,
                   {"Formatting the drive..."}, {"(Y|N)"}},
        PromptCase{"every namespace", Partitions::None, {"-format", "-nsid", "4294967295"}, "y\n", 0, 1,
                   {EveryNamespace}, {}}),
    CaseName<PromptCase>);

// The namespaces a format erases: its own, or every namespace of the controller for NSID
// FFFFFFFFh and for a controller whose FNA bit 0 applies any format to all of them. The partition
// check and the warning cover what is erased; the command still names the namespace asked for.
struct ScopeCase
{
    std::string name;
    // The FNA byte of Identify Controller. Bit 0 makes any format reach all namespaces, and bit 1
    // does so only for a format with a secure erase.
    uint8_t formatAttributes;
    std::vector<std::string> arguments;
    uint32_t sentNsid;
    // Drives two expectations at once: the partition on the second namespace is reported, and the
    // warning says that every namespace is formatted.
    bool everyNamespace;
    std::vector<std::string> warning;
};

class FormatScope : public ::testing::TestWithParam<ScopeCase>
{
};

std::function<void(TestDrive&)> WithFormatAttributes(uint8_t fna)
{
    // The value is captured by copy because the returned function is called after this one has
    // ended. It replaces the whole Identify Controller page, so it has to run before the format
    // reads that page.
    return [fna](TestDrive& drive)
    {
        QuillonTest::SimPages::NvmeControllerFields fields;
        fields.formatAttributes = fna;
        drive.nvme->SetIdentifyController(QuillonTest::SimPages::NvmeIdentifyController(fields));
    };
}

TEST_P(FormatScope, PartitionsOfEveryErasedNamespaceAreCheckedAndNamed)
{
    const ScopeCase& c = GetParam();
    Kernel kernel;
    // The partition lies on the second namespace while most rows format the first. The partition
    // warning can therefore appear only when the check looks beyond the namespace named in the
    // command.
    kernel.PartitionOnSecondNamespace();
    FrontEnd front(Kind::Nvme);
    front.prepare = WithFormatAttributes(c.formatAttributes);
    const RunResult run = front.Run(c.arguments, "y\n");
    EXPECT_EQ(run.status, 0) << run.output;
    // Comparing with the flag tests both directions: a missing warning fails a wide format, and a
    // needless one fails a format that stays in its own namespace.
    EXPECT_EQ(Contains(run.output, PartitionLine), c.everyNamespace) << run.output;
    EXPECT_EQ(Contains(run.output, EveryNamespace), c.everyNamespace) << run.output;
    for (const std::string& line : c.warning)
        EXPECT_TRUE(Contains(run.output, line)) << line << "\n" << run.output;
    const auto sent = WithOpcode(run.commands, FormatNvm);
    ASSERT_EQ(sent.size(), 1u);
    // A wide reach changes the check and the warning but not the command: a controller with FNA
    // bit 0 set is still sent NSID 1.
    EXPECT_EQ(sent[0].Nvme().nsid, c.sentNsid);
}

// 0x06 has bits 1 and 2 set and bit 0 clear. With plain "-format" SES is 0, so bit 1 does not
// apply and only namespace 1 is affected; with "-format 2" the same byte widens the format to all
// namespaces. The NSID 4294967295 is FFFFFFFFh and widens the format even with FNA 0.
INSTANTIATE_TEST_SUITE_P(
    Namespaces, FormatScope,
    ::testing::Values(
        ScopeCase{"own namespace", 0x00, {"-format"}, 1, false, {}},
        ScopeCase{"other fna bits", 0x06, {"-format"}, 1, false, {}},
        ScopeCase{"nsid ffffffff", 0x00, {"-format", "-nsid", "4294967295"}, 0xFFFFFFFFu, true,
                  {"WARNING! Namespace ID 4294967295 formats every namespace of the drive!"}},
        ScopeCase{"fna formats all", 0x01, {"-format"}, 1, true,
                  {"WARNING! The drive formats all its namespaces together.",
                   "WARNING! Namespace ID 1 formats every namespace of the drive!"}},
        // FNA bit 1 widens only a format that secure-erases.
        ScopeCase{"fna secure erase, none asked", 0x02, {"-format"}, 1, false, {}},
        ScopeCase{"fna secure erase, user data erase", 0x02, {"-format", "1"}, 1, true,
                  {"WARNING! The drive's secure erase reaches all its namespaces.",
                   "WARNING! Namespace ID 1 formats every namespace of the drive!"}},
        ScopeCase{"fna secure erase, cryptographic erase", 0x06, {"-format", "2"}, 1, true,
                  {"WARNING! The drive's secure erase reaches all its namespaces.",
                   "WARNING! Namespace ID 1 formats every namespace of the drive!"}}),
    CaseName<ScopeCase>);

// A drive that cannot answer Identify Controller may format every namespace: all are checked,
// the user is told, and the log says why.
TEST(FormatScope, WithoutIdentifyControllerEveryNamespaceIsChecked)
{
    Kernel kernel;
    kernel.PartitionOnSecondNamespace();
    FrontEnd front(Kind::Nvme);
    QuillonTest::CapturedLog log;
    // The reply is matched on opcode 06h and CNS 01h, so Identify Controller is the request that
    // fails and other Identify requests are not matched by it.
    front.prepare = [](TestDrive& drive)
    { drive.nvme->AddReply({false, 0x06, 0x01}, SimNvmeReply::Status(0, 0x02)); };
    const RunResult run = front.Run({"-format"}, "y\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, PartitionLine)) << run.output;
    EXPECT_TRUE(Contains(run.output, "WARNING! The drive did not say which namespaces it formats!"))
        << run.output;
    bool logged = false;
    // The record is searched for by the fixed part of its text, since a run logs many other things
    // and the position of this one does not matter.
    for (const LogRecord& record : log.records)
        logged = logged || Contains(record.message, "Identify Controller failed with status");
    EXPECT_TRUE(logged);
}

// Without a front end nothing asks; a partition on any namespace the format erases refuses it
// unless forced, both in the runner and in the command object's own gate at Execute.
// A format that reaches the whole NVM subsystem (FNA, or a controller that would not say) also
// erases the namespaces seen only through another controller of it: the multipath path nvme0c1n3
// of controller nvme1 shows a namespace nvme0 does not list. Its partitions and users count, and
// namespaces the subsystem holds that this host cannot see at all are named in the prompt.
struct SubsystemCase
{
    std::string name;
    uint8_t fna;
    uint8_t cmic;                       // Identify Controller byte 76
    bool namespaceManagement;           // OACS bit 3
    std::vector<uint32_t> allocated;    // Identify CNS 10h; none: the command fails
    // Puts an error reply in front of the CNS 10h page. An empty list of allocated namespaces does
    // not do this by itself; it only produces a page of zeros.
    bool listFails;
    Partitions third;                   // what uses nvme0n3
    bool partitionLine;
    std::string unseen;                 // the warning expected, "" for none
    std::vector<std::string> arguments = {"-format"};
    bool identifyFails = false;         // Identify Controller answers with an error
};

class FormatSubsystem : public ::testing::TestWithParam<SubsystemCase>
{
};

const std::string MayHoldUnseen =
    "WARNING! The drive may hold namespaces this host cannot see; their partitions were not checked!";

// The prompt as one line: it wraps at 70 columns and pads each line.
std::string Unwrapped(const std::string& text)
{
    // Newlines count as spaces and a run of spaces shrinks to one, so a warning broken across
    // lines can be found as a single phrase. For example, "a", two spaces, a newline, a space and
    // "b" become "a b".
    std::string flat;
    for (char ch : text)
    {
        const char c = ch == '\n' ? ' ' : ch;
        if (c != ' ' || flat.empty() || flat.back() != ' ')
            flat += c;
    }
    return flat;
}

TEST_P(FormatSubsystem, EveryNamespaceTheHostSeesIsCheckedAndTheOthersAreNamed)
{
    const SubsystemCase& c = GetParam();
    Kernel kernel;
    // Namespace 3 is attached to nvme1 and not to nvme0, the controller being formatted. Partition
    // names are passed only for Some; a holder or swap is no partition and is set up by UseDisk
    // below. The subsystem entry then ties the two controllers together, which is what lets a
    // check starting at nvme0 find nvme0n3.
    kernel.kernel.AddNvmeNamespaceSysfs("nvme1", "nvme0c1n3", "nvme0n3", 3,
                                        c.third == Partitions::Some ? std::vector<std::string>{"nvme0n3p1"}
                                                                    : std::vector<std::string>{});
    kernel.UseDisk("nvme0n3", c.third);
    kernel.kernel.AddNvmeSubsystem("nvme-subsys0", {"nvme0", "nvme1"}, {"nvme0n3"});
    FrontEnd front(Kind::Nvme);
    front.prepare = [&c](TestDrive& drive)
    {
        QuillonTest::SimPages::NvmeControllerFields fields;
        fields.formatAttributes = c.fna;
        // Bit 3 of OACS announces namespace management, which decides whether the drive can be
        // asked for its list of allocated namespaces.
        if (c.namespaceManagement)
            fields.optionalAdminCommands |= 0x08;
        std::vector<uint8_t> identify = QuillonTest::SimPages::NvmeIdentifyController(fields);
        // Byte 76 is written into the finished page, so this must come before the page is handed
        // to the drive. Bit 1, the 0x02 used in the table, says that the subsystem may have more
        // than one controller.
        identify[76] = c.cmic;
        drive.nvme->SetIdentifyController(identify);
        if (c.listFails)
            drive.nvme->AddReply({false, 0x06, 0x10}, SimNvmeReply::Status(0, 0x02));
        // The page holds 1024 namespace IDs of four bytes, low byte first, and a zero entry ends
        // the list. For {1, 2, 3, 7} the ID 7 sits at index 3, so bytes 12 to 15 are 07 00 00 00.
        std::vector<uint8_t> list(4096, 0);
        for (size_t i = 0; i < c.allocated.size(); ++i)
            for (size_t b = 0; b < 4; ++b)
                list[i * 4 + b] = static_cast<uint8_t>(c.allocated[i] >> (8 * b));
        drive.nvme->SetIdentify(0x10, list);
        if (c.identifyFails)
            drive.nvme->AddReply({false, 0x06, 0x01}, SimNvmeReply::Status(0, 0x02));
    };
    const RunResult run = front.Run(c.arguments, "y\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Contains(run.output, PartitionLine), c.partitionLine) << run.output;
    // There are two wordings, one for namespaces known by ID and one for a drive that may hold
    // some. Both must be absent when no warning is expected.
    if (c.unseen.empty())
        EXPECT_FALSE(Contains(run.output, "cannot see") || Contains(run.output, "cannot be seen")) << run.output;
    else
        EXPECT_TRUE(Contains(Unwrapped(run.output), c.unseen)) << run.output;
    // Unseen namespaces lead to a warning and not to a refusal: after "y" the format is sent
    // exactly once in all rows.
    EXPECT_EQ(WithOpcode(run.commands, FormatNvm).size(), 1u);
}

// The host sees namespaces 1, 2 and 3, so an allocated list of {1, 4, 5} leaves 4 and 5 to be
// named. Without a usable list, the CMIC byte decides: 0x02 allows further controllers and gives
// the general warning, while 0x00 gives none. The first row has 0x02 as well but FNA 0, so the
// format stays in its own namespace and no warning is due.
INSTANTIATE_TEST_SUITE_P(
    Subsystem, FormatSubsystem,
    ::testing::Values(
        SubsystemCase{"own namespace only", 0x00, 0x02, false, {}, false, Partitions::Some, false, ""},
        SubsystemCase{"partition through another controller", 0x01, 0x00, false, {}, false, Partitions::Some, true,
                      ""},
        SubsystemCase{"holder through another controller", 0x01, 0x00, false, {}, false, Partitions::Held, true, ""},
        SubsystemCase{"swap through another controller", 0x01, 0x00, false, {}, false, Partitions::Swap, true, ""},
        SubsystemCase{"secure erase bit without an erase", 0x02, 0x00, false, {}, false, Partitions::Some, false,
                      ""},
        SubsystemCase{"every allocated namespace seen", 0x01, 0x02, true, {1, 2, 3}, false, Partitions::None, false,
                      ""},
        SubsystemCase{"one allocated namespace unseen", 0x01, 0x02, true, {1, 2, 3, 7}, false, Partitions::None,
                      false, "WARNING! Namespace ID 7 cannot be seen from this host; its partitions were not checked!"},
        SubsystemCase{"two allocated namespaces unseen", 0x01, 0x00, true, {1, 4, 5}, false, Partitions::None, false,
                      "WARNING! Namespace IDs 4, 5 cannot be seen from this host; their partitions were not checked!"},
        SubsystemCase{"no list, several controllers possible", 0x01, 0x02, true, {}, true, Partitions::None, false,
                      MayHoldUnseen},
        SubsystemCase{"no namespace management, several controllers possible", 0x01, 0x02, false, {}, false,
                      Partitions::None, false, MayHoldUnseen},
        SubsystemCase{"no namespace management, one controller", 0x01, 0x00, false, {}, false, Partitions::None,
                      false, ""},
        // FNA bit 1 widens a format that secure-erases to every namespace just as bit 0 widens any.
        SubsystemCase{"user data erase reaching every namespace, one unseen", 0x02, 0x02, true, {1, 2, 3, 7}, false,
                      Partitions::None, false,
                      "WARNING! Namespace ID 7 cannot be seen from this host; its partitions were not checked!",
                      {"-format", "1"}},
        SubsystemCase{"cryptographic erase reaching every namespace, one unseen", 0x06, 0x02, true, {1, 2, 3, 7},
                      false, Partitions::None, false,
                      "WARNING! Namespace ID 7 cannot be seen from this host; its partitions were not checked!",
                      {"-format", "2"}},
        // A controller that would not say what its format reaches may reach namespaces nowhere
        // on this host; without its answer there is no list of them either.
        SubsystemCase{"identify controller fails", 0x00, 0x00, false, {}, false, Partitions::None, false,
                      MayHoldUnseen, {"-format"}, true}),
    CaseName<SubsystemCase>);

TEST(FormatRunner, AFormatThatErasesEveryNamespaceNeedsForceForAnotherNamespacesPartition)
{
    struct Case
    {
        std::string name;
        uint8_t fna;
        uint8_t ses;
        bool identifyFails;
        // Whether the partition on the second namespace stops an unforced format of the first.
        // Refused rows go on to test the command object and then a forced run.
        bool refused;
    };
    // FNA 0x04 has neither bit 0 nor bit 1 set, so even a format with a secure erase stays in its
    // own namespace and runs. A failed Identify Controller is treated as the widest reach: the FNA
    // byte is 0 there, but the unforced format is refused all the same.
    const Case cases[] = {
        {"formats all", 0x01, 0, false, true},
        {"secure erase reaches all, user data erase", 0x02, 1, false, true},
        {"secure erase reaches all, cryptographic erase", 0x06, 2, false, true},
        {"secure erase reaches all, no erase", 0x02, 0, false, false},
        {"own namespace, user data erase", 0x04, 1, false, false},
        {"identify controller fails", 0x00, 0, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Kernel kernel;
        kernel.PartitionOnSecondNamespace();
        // Declared before the drive that points to it, so it is destroyed after the drive, also
        // when an ASSERT leaves the test early.
        TestAdapter controller({}, true);
        TestDrive drive(Kind::Nvme);
        drive.SetParent(&controller);
        // No front end is there to call a prepare function, so the returned function is called at
        // once on this drive.
        WithFormatAttributes(c.fna)(drive);
        if (c.identifyFails)
            drive.nvme->AddReply({false, 0x06, 0x01}, SimNvmeReply::Status(0, 0x02));
        EXPECT_EQ(Format::Runner(&drive, 1, c.ses, 0, 0, 0, 0, nullptr, nullptr, false), c.refused ? 13 : 0);
        EXPECT_EQ(WithOpcode(drive.nvme->Commands(), FormatNvm).size(), c.refused ? 0u : 1u);
        if (c.refused)
        {
            // The same drive goes to the command object directly. This proves that the object has
            // a gate of its own and does not depend on the runner having checked first.
            SendFormat_NVMe format(&drive, 1, c.ses, 0, 0, 0, 0, false, nullptr);
            EXPECT_EQ(format.GetStatus(), 13);
            EXPECT_FALSE(format.Execute());
            EXPECT_EQ(format.GetStatus(), 4);
            EXPECT_TRUE(WithOpcode(drive.nvme->Commands(), FormatNvm).empty());
            EXPECT_EQ(Format::Runner(&drive, 1, c.ses, 0, 0, 0, 0, nullptr, nullptr, true), 0);
        }
        // The drive's record covers all attempts of this row. Exactly one format means that the
        // refused attempts sent nothing and only the forced run, or the first run of an accepted
        // row, reached the drive.
        const auto sent = WithOpcode(drive.nvme->Commands(), FormatNvm);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Nvme().nsid, 1u);
        // Shifting by 9 and keeping three bits reads SES back: a cryptographic erase has 2 << 9 =
        // 0x400, which gives 2 again.
        EXPECT_EQ((sent[0].Nvme().cdw10 >> 9) & 0x7, c.ses);
        drive.SetParent(nullptr);
    }
}

TEST(FormatRun, NamespaceFromTheDriveOrNsid)
{
    Kernel kernel;
    FrontEnd front(Kind::Nvme);
    // Raises the highest LBA format to 3 so that the second run may ask for format 2; the
    // simulated drive otherwise accepts only 0 and 1.
    front.prepare = [](TestDrive& drive) { drive.Set(DevAttr::NumLBAFormats, uint16_t{3}); };
    const RunResult plain = front.Run({"-format", "-force"});
    ASSERT_EQ(WithOpcode(plain.commands, FormatNvm).size(), 1u);
    EXPECT_EQ(WithOpcode(plain.commands, FormatNvm)[0].Nvme().nsid, 1u);
    // The same front end is used again with a namespace on the command line. The result holds only
    // this run's commands, so the count is 1 and not 2. LBA format 2 with the other values at 0
    // gives a cdw10 of exactly 2.
    const RunResult typed = front.Run({"-format", "0", "0", "2", "-nsid", "2", "-force"});
    ASSERT_EQ(WithOpcode(typed.commands, FormatNvm).size(), 1u);
    EXPECT_EQ(WithOpcode(typed.commands, FormatNvm)[0].Nvme().nsid, 2u);
    EXPECT_EQ(WithOpcode(typed.commands, FormatNvm)[0].Nvme().cdw10, 2u);
}

// The drive lists its LBA formats 0's based: the last one it lists is a format it has.
TEST(FormatRunner, LbaFormatsUpToTheHighestListed)
{
    struct Case
    {
        uint16_t listed; // NumLBAFormats
        uint8_t lbaf;
        int status;
    };
    // The rows come in pairs around the limit. A listed value of 3 means formats 0 to 3, so 3 is
    // accepted and 4 is refused with 73; a listed value of 0 still leaves format 0. Treating the
    // number as a count would wrongly refuse the last format.
    const Case cases[] = {
        {0, 0, 0}, {0, 1, 73}, {1, 1, 0}, {1, 2, 73}, {3, 3, 0}, {3, 4, 73},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("listed " + std::to_string(c.listed) + ", format " + std::to_string(c.lbaf));
        Kernel kernel;
        TestDrive drive(Kind::Nvme);
        drive.Set(DevAttr::NumLBAFormats, c.listed);
        EXPECT_EQ(Format::Runner(&drive, 1, 0, 0, c.lbaf, 0, 0, nullptr, nullptr, true), c.status);
        const auto sent = WithOpcode(drive.nvme->Commands(), FormatNvm);
        ASSERT_EQ(sent.size(), c.status == 0 ? 1u : 0u);
        if (c.status == 0)
        {
            EXPECT_EQ(sent[0].Nvme().cdw10 & 0x0F, c.lbaf);
        }
    }
}

TEST(FormatRunner, WithoutFrontEndPartitionsNeedForce)
{
    Kernel kernel(Partitions::None, Partitions::Some);
    TestDrive drive(Kind::Nvme);
    // With no callbacks there is nobody to warn, so the runner returns 13 where the front end
    // would have asked. The same drive is then formatted with force, and the final count of 1
    // covers both calls.
    EXPECT_EQ(Format::Runner(&drive, 1, 0, 0, 0, 0, 0, nullptr, nullptr, false), 13);
    EXPECT_TRUE(WithOpcode(drive.nvme->Commands(), FormatNvm).empty());
    EXPECT_EQ(Format::Runner(&drive, 1, 0, 0, 0, 0, 0, nullptr, nullptr, true), 0);
    EXPECT_EQ(WithOpcode(drive.nvme->Commands(), FormatNvm).size(), 1u);
}

// The ATA format is an erase: secure erase, or sanitize when security is frozen and a sanitize
// can run; any other erase status is reported with nothing erased.
TEST(AtaFormat, EraseObjectChoice)
{
    NoSleep quiet;
    struct Case
    {
        std::string name;
        bool frozen;
        bool sanitize;
        bool enhanced;
        int status;
        std::vector<uint8_t> erases; // erase commands sent
        uint16_t sanitizeFeature;
    };
    // Frozen security moves the erase to sanitize, where the enhanced flag picks crypto scramble,
    // 0x11, over block erase, 0x12. With neither way open the status is 12 and the command list
    // stays empty.
    const Case cases[] = {
        {"secure erase", false, true, false, 0, {0xF1, 0xF3, 0xF4}, 0},
        {"enhanced secure erase", false, true, true, 0, {0xF1, 0xF3, 0xF4}, 0},
        {"frozen, sanitize block", true, true, false, 0, {0xB4}, 0x12},
        {"frozen, crypto scramble", true, true, true, 0, {0xB4}, 0x11},
        {"frozen, no sanitize", true, false, false, 12, {}, 0},
    };
    for (const Case& c : cases)
    {
        Kernel kernel;
        TestDrive drive(Kind::Ata);
        drive.Set(DevAttr::SecurityFrozen, c.frozen);
        drive.Set(DevAttr::SanitizeSupported, c.sanitize);
        Format feature(&drive, 0, c.enhanced ? 1 : 0, 0, 0, 0, 0, false, nullptr);
        // The erase is chosen during construction, so a drive with no possible erase shows 12
        // before Execute. It stays 12 after the forced Execute below, because force does not make
        // an erase available.
        EXPECT_EQ(feature.GetStatus(), c.status == 12 ? 12 : 1) << c.name;
        // Commands from the checks in the constructor are discarded, so what follows looks only at
        // what Execute sent.
        drive.ata->ClearCommands();
        feature.SetForce(true);
        feature.SetEnhancedErase(c.enhanced);
        feature.Execute();
        EXPECT_EQ(feature.GetStatus(), c.status) << c.name;
        std::vector<uint8_t> erases;
        for (uint8_t opcode : Opcodes(drive.ata->Commands()))
        {
            // Setting the password, preparing and erasing are the steps compared. Other security
            // opcodes are left out, so the expected lists hold three entries.
            if (opcode == 0xF1 || opcode == 0xF3 || opcode == 0xF4)
                erases.push_back(opcode);
        }
        for (const SimCommand& command : WithOpcode(drive.ata->Commands(), 0xB4))
        {
            // Feature 0 only asks how a sanitize is going and can be sent while one runs; counting
            // it would add entries that erased nothing. Sanitize commands are appended after the
            // security ones, so the list does not show an order between the two kinds.
            if (command.Current().Features != 0x00)
                erases.push_back(0xB4);
        }
        EXPECT_EQ(erases, c.erases) << c.name;
        for (const SimCommand& command : WithOpcode(drive.ata->Commands(), 0xB4))
        {
            if (command.Current().Features != 0x00)
            {
                EXPECT_EQ(command.Current().Features, c.sanitizeFeature) << c.name;
            }
        }
        // The enhanced-erase flag reaches the drive as the ENHANCED bit of the ERASE UNIT sector.
        const auto units = WithOpcode(drive.ata->Commands(), 0xF4);
        // The expected count comes from the row itself: 1 where 0xF4 is listed and 0 for sanitize
        // or no erase. It keeps the loop below from passing on an empty list when a secure erase
        // was due.
        ASSERT_EQ(units.size(), static_cast<size_t>(std::count(c.erases.begin(), c.erases.end(), 0xF4))) << c.name;
        for (const SimCommand& unit : units)
        {
            ASSERT_FALSE(unit.dataOut.empty()) << c.name;
            EXPECT_EQ(unit.dataOut[0], c.enhanced ? 0x02 : 0x00) << c.name;
        }
    }
}

} // namespace
