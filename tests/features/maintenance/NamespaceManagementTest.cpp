/*
 * Tests namespace create, delete, attach and detach, from the buffers they fill up to whole
 * command line runs against a simulated host and drive. Direct calls check the byte layout and how
 * a completion becomes a status. The option tests set up a Kernel, adjust it or the drive, run the
 * arguments with a prepared answer, and then compare the exit status, the recorded commands and
 * the printed text. Host state has to be arranged before the run, because the warnings and
 * refusals for delete and detach depend on what uses the namespace at that time.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "cli/Confirm.h"
#include "devicemanagement/commands/NvmeCompletion.h"

using namespace MaintenanceTest;

namespace
{

// Create and delete share opcode 0x0D, and attach and detach share 0x15. The select value in cdw10
// tells the two of a pair apart, so a count by opcode alone does not show which one was sent.
constexpr uint8_t Management = 0x0D;
constexpr uint8_t Attachment = 0x15;

TEST(NamespaceStructures, CreateDataAndControllerList)
{
    // The buffer starts as 0xEE so that a byte the fill leaves untouched shows up as a mismatch. A
    // zeroed buffer would hide a fill that sets its fields but does not clear the rest.
    std::vector<uint8_t> data(4096, 0xEE);
    NamespaceManagement::FillNamespaceData(data.data(), 0x0102030405060708ull, 0x1112131415161718ull, 2, 3, 1);
    // Each byte of the two numbers differs, so this shows both the little-endian order and that
    // the size comes before the capacity: the size ends in 08, which lands at byte 0, and the
    // capacity ends in 18, which lands at byte 8.
    const std::vector<uint8_t> head{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                    0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 16), head);
    for (size_t i = 16; i < 4096; ++i)
    {
        // The last three arguments 2, 3 and 1 land at bytes 26, 29 and 30. Every other byte from
        // 16 to 4095 must be zero.
        const uint8_t expected = i == 26 ? 2 : i == 29 ? 3 : i == 30 ? 1 : 0;
        EXPECT_EQ(data[i], expected) << i;
    }
    // The same buffer is reused on purpose. Byte 4 still holds 0x04 from the create data, so
    // reading 0 there proves the old content was cleared. The count 1 takes bytes 0 and 1, and
    // 0xABCD follows as CD, AB.
    NamespaceManagement::FillControllerList(data.data(), 0xABCD);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 5), (std::vector<uint8_t>{1, 0, 0xCD, 0xAB, 0}));
}

TEST(NamespaceCompletion, StatusOfEachReason)
{
    Kernel kernel;
    struct Case
    {
        uint8_t type;
        uint8_t code;
        int status;
    };
    // Type and code are looked up together: code 0x0A gives 316 under type 1 but 191 under type 0.
    // The last two rows share 191, the status for a failure without a number of its own here.
    const Case cases[] = {{0, 0x0B, 320}, {1, 0x0A, 316}, {1, 0x15, 317}, {1, 0x16, 318}, {1, 0x1B, 319},
                          {1, 0x18, 321}, {1, 0x19, 322}, {1, 0x1A, 323}, {1, 0x1C, 324}, {2, 0x81, 191},
                          {0, 0x0A, 191}};
    for (const Case& c : cases)
    {
        // A new drive for each row keeps the failure reply of one row from answering the delete of
        // the next.
        TestDrive drive(Kind::Nvme);
        drive.nvme->AddReply({false, Management}, SimNvmeReply::Status(c.type, c.code));
        NamespaceManagement feature(&drive, nullptr);
        ASSERT_EQ(feature.GetStatus(), 1);
        EXPECT_EQ(feature.deleteNamespace(3), c.status) << int(c.type) << " " << int(c.code);
        // A failed delete changes only the returned status. The readiness state stays at 1, so the
        // feature object still counts as usable afterwards.
        EXPECT_EQ(feature.GetState(), 1);
    }
}

struct OptionCase
{
    std::string name;
    std::vector<std::string> arguments;
    std::string answer;
    int status;
    // The numbers of 0x0D and 0x15 commands expected on the wire. Both are 0 in the refused and
    // declined rows, which proves that the run stopped before it reached the drive.
    size_t management;
    size_t attachment;
    std::string shown;
    // False runs the arguments without choosing a drive. It defaults to true so that only the row
    // about a missing selection has to mention it.
    bool select = true;
};

class NamespaceOptions : public ::testing::TestWithParam<OptionCase>
{
};

TEST_P(NamespaceOptions, StatusCommandsAndLines)
{
    const OptionCase& c = GetParam();
    Kernel kernel;
    FrontEnd front(Kind::Nvme);
    front.prepare = [](TestDrive& drive)
    {
        // Bits 0 and 1 stand for protection types 1 and 2, and type 0 needs no bit. Type 3 would
        // need bit 2, so the row asking for it is refused and the message lists 0, 1, 2.
        drive.Set(DevAttr::EndToEndDataProtCapabilities, int32_t{0x03});
        // The create's result carries the identifier of the new namespace, which is where the 7 in
        // the expected success line comes from.
        drive.nvme->AddReply({false, Management, 0}, SimNvmeReply::Result(7));
    };
    const RunResult run = front.Run(c.arguments, c.answer, c.select);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(WithOpcode(run.commands, Management).size(), c.management);
    EXPECT_EQ(WithOpcode(run.commands, Attachment).size(), c.attachment);
    EXPECT_TRUE(Contains(run.output, c.shown)) << run.output;
}

// Several numbers are chosen because they would turn into a valid value if cut to the width of
// their field: 257 becomes 1 in 8 bits, 65537 becomes 1 in 16 bits and 4294967297 becomes 1 in 32
// bits. They must be refused with 73 before any narrowing. 4294967295 does fit 32 bits and
// addresses every namespace, so it is accepted with a stronger warning. When attach and detach are
// both given, only the attach is sent.
INSTANTIATE_TEST_SUITE_P(
    Runs, NamespaceOptions,
    ::testing::Values(
        OptionCase{"create", {"-create_namespace", "12345"}, "", 0, 1, 0, "Successfully created namespace: 7"},
        OptionCase{"create pi type 3 unsupported", {"-create_namespace", "12345", "0", "3", "1"}, "", 73, 0, 0,
                   "Error: Invalid value for protection information. Selected drive supports type 0, 1, 2\n"},
        OptionCase{"create lba format 2", {"-create_namespace", "12345", "2"}, "", 73, 0, 0,
                   "Error: Invalid value for LBA Format. Supported values are: 0-1"},
        OptionCase{"create lba format 257 is not 1", {"-create_namespace", "12345", "257"}, "", 73, 0, 0,
                   "Supported values are: 0-1"},
        OptionCase{"create multi-path 2", {"-create_namespace", "12345", "0", "0", "2"}, "", 73, 0, 0,
                   "Error: Invalid value for Multi-path IO Capabilities. Supported values are 0 and 1."},
        OptionCase{"create five values", {"-create_namespace", "1", "0", "0", "0", "0"}, "", 73, 0, 0, ""},
        OptionCase{"create size beyond 64 bits", {"-create_namespace", "18446744073709551616"}, "", 73, 0, 0, ""},
        OptionCase{"create letters", {"-create_namespace", "12345", "x"}, "", 73, 0, 0, ""},
        OptionCase{"delete forced", {"-delete_namespace", "2", "-force"}, "", 0, 1, 0,
                   "Successfully deleted namespace: 2"},
        OptionCase{"delete declined", {"-delete_namespace", "2"}, "n\n", 81, 0, 0,
                   "WARNING! You have selected to delete the namespace! "},
        OptionCase{"delete every namespace", {"-delete_namespace", "4294967295"}, "y\n", 0, 1, 0,
                   "deletes every namespace of the drive!"},
        OptionCase{"delete not a number", {"-delete_namespace", "two"}, "y\n", 73, 0, 0, ""},
        OptionCase{"delete above 32 bits", {"-delete_namespace", "4294967297", "-force"}, "", 73, 0, 0, ""},
        OptionCase{"attach", {"-attach_namespace", "1", "0"}, "", 0, 0, 1,
                   "Successfully attached namespace. Please reboot the system for changes to take affect."},
        OptionCase{"detach", {"-detach_namespace", "1", "5"}, "", 0, 0, 1, "Successfully detached namespace."},
        OptionCase{"attach one value", {"-attach_namespace", "1"}, "", 73, 0, 0, ""},
        OptionCase{"controller above 16 bits", {"-attach_namespace", "1", "65537"}, "", 73, 0, 0, ""},
        OptionCase{"both attach and detach", {"-attach_namespace", "1", "2", "-detach_namespace", "1", "2"}, "", 0, 0,
                   1, "Successfully attached namespace."},
        OptionCase{"no drive selected", {"-create_namespace", "12345"}, "", 73, 0, 0, "", false}),
    CaseName<OptionCase>);

TEST(NamespaceOptions, DeleteLooksAtThePartitionsOfTheNamespace)
{
    {
        Kernel kernel(Partitions::None, Partitions::Some);
        FrontEnd front(Kind::Nvme);
        const RunResult run = front.Run({"-delete_namespace", "1"}, "n\n");
        EXPECT_TRUE(Contains(run.output, "WARNING! Tool has detected a partition on the drive!")) << run.output;
        EXPECT_EQ(run.status, 81);
    }
    // A namespace in use as a whole warns as a partitioned one, whichever way it is used.
    for (Partitions use : {Partitions::Held, Partitions::Mounted, Partitions::Swap})
    {
        Kernel kernel(Partitions::None, use);
        FrontEnd front(Kind::Nvme);
        const RunResult run = front.Run({"-delete_namespace", "1"}, "n\n");
        EXPECT_TRUE(Contains(run.output, "WARNING! Tool has detected a partition on the drive!")) << run.output;
        EXPECT_EQ(run.status, 81);
        EXPECT_TRUE(WithOpcode(run.commands, Management).empty());
    }
    {
        Kernel kernel(Partitions::None, Partitions::Unreadable);
        FrontEnd front(Kind::Nvme);
        // The answer is yes, yet the status is 10 and no question appears. Partitions that cannot
        // be read stop the delete before the prompt, so consent given there cannot let it through;
        // only -force does.
        const RunResult unforced = front.Run({"-delete_namespace", "1"}, "y\n");
        EXPECT_EQ(unforced.status, 10);
        EXPECT_FALSE(Contains(unforced.output, "(Y|N)"));
        EXPECT_TRUE(WithOpcode(unforced.commands, Management).empty());
        const RunResult forced = front.Run({"-delete_namespace", "1", "-force"});
        EXPECT_EQ(forced.status, 0);
    }
}

// A detach takes the namespace away from whatever uses it on this host. The drive is namespace 1
// (nvme0n1) of controller nvme0, which also shows namespace 2 (nvme0n2); a second controller
// nvme1 of the same subsystem shows namespace 3 (nvme0c1n3, the disk nvme0n3).
struct DetachCase
{
    std::string name;
    Partitions first;                       // what uses namespace 1
    // Runs after the Kernel is built and before the options run, so it can add to or remove from
    // the host that the check will read.
    std::function<void(Kernel&)> more;      // further use, or null
    std::vector<std::string> arguments;
    std::string answer;
    // 0 when the command went out, 81 when the question was not answered with yes, and 10 when the
    // use of the namespace could not be determined.
    int status;
    size_t attachments;
    // Whether the prompt must appear. It is false for forced and free namespaces, and also for
    // unreadable ones, which are refused without a question.
    bool asked;
};

// Lets the test framework print a failing parameter by its name. Without it, the framework would
// fall back to dumping the raw bytes of the struct.
std::ostream& operator<<(std::ostream& stream, const DetachCase& c)
{
    return stream << c.name;
}

class NamespaceDetach : public ::testing::TestWithParam<DetachCase>
{
};

// Produces the expected prompt by calling Confirm itself with an empty input and capturing what it
// prints. The test therefore follows the layout of the prompt and fixes only the warning and
// question texts, which must match those of the detach.
std::string DetachPrompt()
{
    std::istringstream none;
    std::ostringstream shown;
    Confirm("WARNING! You have selected to detach the namespace!\nWARNING! Tool has detected a partition on the drive! ",
            "Proceed with the detach?", none, shown);
    return shown.str();
}

// The partition nvme0n3p1 is listed only for Partitions::Some; other kinds of use are left to
// UseDisk. The subsystem entry ties both controllers to the disk, so that a detach run on nvme0
// can find a namespace shown through nvme1.
void ThirdNamespaceThroughAnotherController(Kernel& kernel, Partitions use)
{
    kernel.kernel.AddNvmeNamespaceSysfs("nvme1", "nvme0c1n3", "nvme0n3", 3,
                                        use == Partitions::Some ? std::vector<std::string>{"nvme0n3p1"}
                                                                : std::vector<std::string>{});
    kernel.UseDisk("nvme0n3", use);
    kernel.kernel.AddNvmeSubsystem("nvme-subsys0", {"nvme0", "nvme1"}, {"nvme0n3"});
}

// The disks' block nodes, and `disk` among them held by the kernel (an exclusive open fails).
std::function<void(Kernel&)> ClaimedByTheKernel(const std::string& disk)
{
    // The name is captured by value because the returned function is stored in a case and runs
    // long after the argument is gone.
    return [disk](Kernel& kernel)
    {
        kernel.BlockNodes();
        kernel.kernel.ClaimByKernel("/dev/" + disk);
    };
}

TEST_P(NamespaceDetach, InUseIsAskedUnlessForcedAndAFreeOneIsNot)
{
    const DetachCase& c = GetParam();
    Kernel kernel(Partitions::None, c.first);
    // Many rows leave this null, and calling an empty std::function would throw.
    if (c.more)
        c.more(kernel);
    FrontEnd front(Kind::Nvme);
    const RunResult run = front.Run(c.arguments, c.answer);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(WithOpcode(run.commands, Attachment).size(), c.attachments) << run.output;
    EXPECT_TRUE(WithOpcode(run.commands, Management).empty());
    if (c.asked)
    {
        // The whole prompt is compared here, while the other branch looks only for fragments, so a
        // differently worded warning or question also fails a row that expects silence.
        EXPECT_TRUE(Contains(run.output, DetachPrompt())) << run.output;
    }
    else
    {
        EXPECT_FALSE(Contains(run.output, "(Y|N)")) << run.output;
        EXPECT_FALSE(Contains(run.output, "WARNING!")) << run.output;
    }
    const auto sent = WithOpcode(run.commands, Attachment);
    // The count check above does not end the test when it fails, so the size is tested again
    // before the first element is read.
    if (c.attachments == 1 && sent.size() == 1)
    {
        EXPECT_EQ(sent[0].Nvme().nsid, static_cast<uint32_t>(std::stoul(c.arguments[1])));
        // Select 1 detaches and 0 attaches. The namespace goes in nsid, so "-detach_namespace 2 5"
        // must give nsid 2 and cdw10 1.
        EXPECT_EQ(sent[0].Nvme().cdw10, c.arguments[0] == "-detach_namespace" ? 1u : 0u);
    }
}

// The first value is the namespace and the second the controller. Namespace 1 is the selected
// drive's own; 2 and 3 are reached from it only by looking at other disks.
const std::vector<std::string> DetachFirst{"-detach_namespace", "1", "5"};
const std::vector<std::string> DetachSecond{"-detach_namespace", "2", "5"};
const std::vector<std::string> DetachThird{"-detach_namespace", "3", "5"};
// Takes its argument by value, so the shared lists above stay without -force for the rows that use
// them directly.
std::vector<std::string> Forced(std::vector<std::string> arguments)
{
    arguments.push_back("-force");
    return arguments;
}

// Unless forced, a used namespace needs a yes: "n" and an empty answer both end in 81 with nothing
// sent. The unreadable rows supply "y" to show that the answer is never reached.
INSTANTIATE_TEST_SUITE_P(
    Runs, NamespaceDetach,
    ::testing::Values(
        // Scripts that detach a namespace nothing uses keep working: no question.
        DetachCase{"free own namespace", Partitions::None, nullptr, DetachFirst, "", 0, 1, false},
        DetachCase{"free other namespace", Partitions::None, nullptr, DetachSecond, "", 0, 1, false},
        // Only the namespace detached counts: the drive's own one in use leaves a spare one free.
        DetachCase{"spare namespace beside a mounted one", Partitions::Mounted, nullptr, DetachSecond, "", 0, 1,
                   false},
        DetachCase{"namespace nowhere on this host", Partitions::Held, nullptr,
                   {"-detach_namespace", "9", "5"}, "", 0, 1, false},
        DetachCase{"partitioned declined", Partitions::Some, nullptr, DetachFirst, "n\n", 81, 0, true},
        DetachCase{"partitioned accepted", Partitions::Some, nullptr, DetachFirst, "y\n", 0, 1, true},
        DetachCase{"partitioned forced", Partitions::Some, nullptr, Forced(DetachFirst), "", 0, 1, false},
        DetachCase{"held declined", Partitions::Held, nullptr, DetachFirst, "n\n", 81, 0, true},
        DetachCase{"held forced", Partitions::Held, nullptr, Forced(DetachFirst), "", 0, 1, false},
        DetachCase{"mounted declined", Partitions::Mounted, nullptr, DetachFirst, "n\n", 81, 0, true},
        DetachCase{"mounted with no answer", Partitions::Mounted, nullptr, DetachFirst, "", 81, 0, true},
        DetachCase{"mounted forced", Partitions::Mounted, nullptr, Forced(DetachFirst), "", 0, 1, false},
        DetachCase{"swap declined", Partitions::Swap, nullptr, DetachFirst, "n\n", 81, 0, true},
        DetachCase{"swap forced", Partitions::Swap, nullptr, Forced(DetachFirst), "", 0, 1, false},
        DetachCase{"other namespace partitioned", Partitions::None,
                   [](Kernel& k) { k.PartitionOnSecondNamespace(); }, DetachSecond, "n\n", 81, 0, true},
        DetachCase{"other namespace mounted", Partitions::None,
                   [](Kernel& k) { k.UseDisk("nvme0n2", Partitions::Mounted); }, DetachSecond, "y\n", 0, 1, true},
        DetachCase{"mounted through another controller", Partitions::None,
                   [](Kernel& k) { ThirdNamespaceThroughAnotherController(k, Partitions::Mounted); }, DetachThird,
                   "n\n", 81, 0, true},
        DetachCase{"partitioned through another controller", Partitions::None,
                   [](Kernel& k) { ThirdNamespaceThroughAnotherController(k, Partitions::Some); }, DetachThird, "n\n",
                   81, 0, true},
        DetachCase{"free through another controller", Partitions::None,
                   [](Kernel& k) { ThirdNamespaceThroughAnotherController(k, Partitions::None); }, DetachThird, "",
                   0, 1, false},
        // Every user the shared check names counts for the namespace detached: a btrfs member,
        // and a claim only the kernel knows of (its node cannot be opened exclusively).
        DetachCase{"other namespace a btrfs member", Partitions::None,
                   [](Kernel& k) { k.kernel.AddBtrfsMember("4f1c0de5", "nvme0n2"); }, DetachSecond, "n\n", 81, 0,
                   true},
        DetachCase{"other namespace claimed by the kernel", Partitions::None,
                   ClaimedByTheKernel("nvme0n2"), DetachSecond, "n\n", 81, 0, true},
        DetachCase{"other namespace claimed and accepted", Partitions::None,
                   ClaimedByTheKernel("nvme0n2"), DetachSecond, "y\n", 0, 1, true},
        DetachCase{"spare namespace beside a claimed one", Partitions::None,
                   ClaimedByTheKernel("nvme0n1"), DetachSecond, "", 0, 1, false},
        DetachCase{"own namespace a btrfs member", Partitions::None,
                   [](Kernel& k) { k.kernel.AddBtrfsMember("4f1c0de5", "nvme0n1"); }, DetachFirst, "n\n", 81, 0,
                   true},
        // A disk that does not say which namespace it shows may show the one detached.
        DetachCase{"mounted disk without a namespace id", Partitions::None,
                   [](Kernel& k)
                   {
                       k.kernel.RemoveEntry("/sys/block/nvme0n2/nsid");
                       k.UseDisk("nvme0n2", Partitions::Swap);
                   },
                   DetachThird, "n\n", 81, 0, true},
        // What cannot be read proves nothing: refused before any question unless forced.
        DetachCase{"unreadable own namespace", Partitions::Unreadable, nullptr, DetachFirst, "y\n", 10, 0, false},
        DetachCase{"unreadable other namespace", Partitions::Unreadable, nullptr, DetachSecond, "y\n", 10, 0, false},
        DetachCase{"unreadable mount table", Partitions::None,
                   [](Kernel& k) { k.kernel.RemoveEntry("/proc/self/mountinfo"); }, DetachSecond, "y\n", 10, 0,
                   false},
        DetachCase{"unreadable forced", Partitions::Unreadable, nullptr, Forced(DetachFirst), "", 0, 1, false},
        // The attach takes nothing away and asks nothing.
        DetachCase{"attach beside a mounted namespace", Partitions::Mounted, nullptr,
                   {"-attach_namespace", "1", "5"}, "", 0, 1, false}),
    CaseName<DetachCase>);

TEST(NamespaceOptions, EveryOptionRefusedWithoutVersionOnePointTwo)
{
    Kernel kernel;
    FrontEnd front(Kind::Nvme);
    front.prepare = [](TestDrive& drive) { drive.Set(DevAttr::NVME_1_2_Supported, false); };
    // The first entry spells out its type so that the type of the whole braced list can be
    // deduced. The forced delete is included to show that -force does not lift the version check.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-create_namespace", "10"}, {"-delete_namespace", "1", "-force"},
          {"-attach_namespace", "1", "0"}, {"-detach_namespace", "1", "0"}})
    {
        const RunResult run = front.Run(arguments);
        EXPECT_EQ(run.status, 118) << arguments[0];
        EXPECT_TRUE(WithOpcode(run.commands, Management).empty());
        EXPECT_TRUE(WithOpcode(run.commands, Attachment).empty());
    }
}

TEST(NamespaceOptions, ControllerListAndCreateDataOnTheWire)
{
    Kernel kernel;
    FrontEnd front(Kind::Nvme);
    // 65535 is the largest controller identifier that fits 16 bits. It must arrive whole as FF FF
    // in bytes 2 and 3, after the two-byte count.
    const RunResult attach = front.Run({"-attach_namespace", "3", "65535"});
    const auto sent = WithOpcode(attach.commands, Attachment);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Nvme().nsid, 3u);
    EXPECT_EQ(sent[0].Nvme().cdw10, 0u);
    ASSERT_EQ(sent[0].dataOut.size(), 4096u);
    EXPECT_EQ(sent[0].dataOut[2], 0xFF);
    EXPECT_EQ(sent[0].dataOut[3], 0xFF);

    const RunResult create = front.Run({"-create_namespace", "12345", "1", "1", "1"});
    const auto made = WithOpcode(create.commands, Management);
    ASSERT_EQ(made.size(), 1u);
    // A create names no existing namespace, so nsid is 0; the drive reports the new identifier in
    // its result.
    EXPECT_EQ(made[0].Nvme().nsid, 0u);
    ASSERT_EQ(made[0].dataOut.size(), 4096u);
    // 12345 is 0x3039, so the low byte 0x39 comes first and 0x30 second. The command line gives
    // one number for both size and capacity, which is why byte 8 repeats 0x39.
    EXPECT_EQ(made[0].dataOut[0], 0x39);
    EXPECT_EQ(made[0].dataOut[1], 0x30);
    EXPECT_EQ(made[0].dataOut[8], 0x39);
    EXPECT_EQ(made[0].dataOut[26], 1);
    EXPECT_EQ(made[0].dataOut[29], 1);
    EXPECT_EQ(made[0].dataOut[30], 1);
}

} // namespace
