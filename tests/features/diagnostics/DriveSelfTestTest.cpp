/*
 * Runs the drive self-test feature against simulated drives and checks the status it returns, the
 * text it prints and the commands that reach the drive. Most tests go through the command line
 * with a front end that makes a fresh drive for a run; others build the test object or call the
 * message handler directly. The SMART data page set on the drive decides how a finished test is
 * judged, and replies added for a command make it fail. The tables at the end combine several
 * faults in one drive, so that the returned status shows which readiness check came first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagnosticsTestSupport.h"
#include "cli/RunnerContext.h"
#include "core/AttributeCollection.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "features/diagnostics/DriveSelfTest.h"
#include "features/diagnostics/ShortSelfTest.h"
#include "support/CapturedLog.h"

using namespace DiagnosticsTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimCommand;

namespace
{

// The ATA opcode shared by all SMART commands. The two values after it go into the Features
// register and choose the subcommand: start a self-test, or read the data page that holds its
// result.
constexpr uint8_t Smart = 0xB0;
constexpr uint8_t ExecuteOffline = 0xD4;
constexpr uint8_t ReadData = 0xD0;

// Byte 363 of the SMART data page is the self-test execution status. The high four bits give the
// outcome and the low four bits the tenths of the test that remain: 0x74 is outcome 7 with 40%
// left.
std::vector<uint8_t> SmartData(uint8_t statusByte)
{
    std::vector<uint8_t> page(512, 0);
    page[363] = statusByte;
    return page;
}

void SelfTestDrive(TestDrive& drive)
{
    drive.Set(DevAttr::SMARTSelfTestSupported, true);
}

// The self-test attribute is set before the caller's own preparation, so a case can take it away
// again, as the NoSelfTest case does. The callable is captured by value because the front end
// keeps it and calls it when a run makes its drive, after this function has returned.
FrontEnd SelfTestFrontEnd(std::function<void(TestDrive&)> prepare = nullptr)
{
    return FrontEnd({{"DriveSelfTest", &DriveSelfTest::GetCLI, &DriveSelfTest::RunCLI}},
                    [prepare](TestDrive& drive)
                    {
                        SelfTestDrive(drive);
                        if (prepare)
                            prepare(drive);
                    });
}

// The serial number has to match the one the test drive carries, or no drive is selected. With no
// values given, the list ends in "-self_test", so the result is never empty.
std::vector<std::string> Selected(std::vector<std::string> values)
{
    std::vector<std::string> arguments{"-drive_serial", "DIAGSN01", "-self_test"};
    arguments.insert(arguments.end(), values.begin(), values.end());
    return arguments;
}

// The opcode alone does not tell a start from a read, so the Features register is compared as
// well. The order in which the drive got the commands is kept.
std::vector<SimCommand> SmartCommands(const RunResult& run, uint8_t subcommand)
{
    std::vector<SimCommand> found;
    for (const SimCommand& command : WithOpcode(run.commands, Smart))
        if (command.Current().Features == subcommand)
            found.push_back(command);
    return found;
}

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// ---- The status byte ----

TEST(SelfTestStatusByte, RowsAndProgress)
{
    // Progress is ten minus the low digit, times ten: 0xF3 gives (10 - 3) * 10 = 70. A low digit
    // above ten would make it negative, so 0xFB is held at 0. 0xFF is taken as a whole and means
    // unreadable, and the -1 in its row stands for no progress at all. Rows that are not in
    // progress still have a number, but do not print it.
    const struct
    {
        uint8_t byte;
        std::vector<std::string> rows;
        int32_t progress;
    } cases[] = {
        {0x00, {"Previous self-test routine completed without error."}, 100},
        {0x10, {"The self-test routine was aborted by the host."}, 100},
        {0x21, {"The self-test routine was interrupted by the host with a hardware or software reset."}, 90},
        {0x74, {"The previous self-test completed having the read element of the test failed."}, 60},
        {0x80, {"The previous self-test completed having a test element that failed and the device is suspected "
                "of having handling damage."},
         100},
        {0x95, {"Reserved status."}, 50},
        {0xE0, {"Reserved status."}, 100},
        {0xF3, {"The self-test routine is in progress.", "Progress = 70%"}, 70},
        {0xF0, {"The self-test routine is in progress.", "Progress = 100%"}, 100},
        {0xFA, {"The self-test routine is in progress.", "Progress = 0%"}, 0},
        // No progress is negative: a remainder above ten tenths shows none.
        {0xFB, {"The self-test routine is in progress.", "Progress = 0%"}, 0},
        {0xFE, {"The self-test routine is in progress.", "Progress = 0%"}, 0},
        {0xFF, {"Unable to read self-test status."}, -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DriveSelfTest::StatusRows(c.byte), c.rows) << int(c.byte);
        TestDrive drive;
        SelfTestDrive(drive);
        drive.ata->SetSmartData(SmartData(c.byte));
        DriveSelfTest test(&drive, 0, nullptr);
        // A status of 1 after construction means that the drive passed the readiness checks and
        // nothing has been done yet. The read then turns it into 0 or an error.
        ASSERT_EQ(test.GetStatus(), 1);
        test.getSelfTestStatus();
        EXPECT_EQ(test.GetStatus(), 0);
        EXPECT_EQ(test.GetStatusByte(), c.byte);
        TextTable table;
        test.reportSelfTestStatus(table);
        // For 0xFF the object keeps a progress of 0, so the table's -1 is mapped to that here.
        EXPECT_EQ(test.GetProgress(), c.progress < 0 ? 0 : c.progress) << int(c.byte);
        std::string text = table.ToText();
        for (const std::string& row : c.rows)
            EXPECT_TRUE(Contains(text, row)) << row;
    }
}

TEST(SelfTestStatusByte, ReadOnceAndUnreadableAfterAFailure)
{
    TestDrive drive;
    SelfTestDrive(drive);
    drive.ata->SetSmartData(SmartData(0xF3));
    DriveSelfTest test(&drive, 0, nullptr);
    test.getSelfTestStatus();
    // The second call is answered from the byte already held. A test object therefore shows one
    // moment of the drive, and a new object is needed to see the progress move on.
    test.getSelfTestStatus();
    EXPECT_EQ(drive.ata->CommandsWithOpcode(Smart).size(), 1u);

    TestDrive failing;
    SelfTestDrive(failing);
    failing.ata->AddReply({Smart, ReadData}, SimAtaReply::Abort());
    QuillonTest::CapturedLog records;
    DriveSelfTest unreadable(&failing, 0, nullptr);
    unreadable.getSelfTestStatus();
    EXPECT_EQ(unreadable.GetStatus(), 23);
    // After a failed read the byte is the same 0xFF as an unreadable status, so the rows can still
    // be printed. The status 23 is what tells a failed command from a drive that reported 0xFF
    // itself.
    EXPECT_EQ(unreadable.GetStatusByte(), 0xFF);
    EXPECT_EQ(records.Count("SMART Read data failed with an error code = 130"), 1);
}

// ---- Eligibility ----

TEST(SelfTestEligibility, RefusalsSendNothing)
{
    // Apart from the last row, a case spoils one thing on a drive that is otherwise ready, so its
    // status belongs to that check. The last row spoils two and expects the RAID status, which
    // puts that check ahead of the maker's.
    const struct
    {
        const char* name;
        Protocol protocol;
        std::function<void(TestDrive&)> prepare;
        int status;
    } cases[] = {
        {"Ready", Protocol::Ata, nullptr, 0},
        {"NotAnswering", Protocol::Ata, [](TestDrive& d) { d.sim->SetTestDeviceResult(false); }, 4},
        {"RaidVolume", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, 97},
        {"OtherMaker", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45},
        {"RaidMember", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::RAIDMember, true); }, 256},
        {"Nvme", Protocol::Nvme, nullptr, 118},
        {"Scsi", Protocol::Scsi, nullptr, 118},
        {"NoSelfTest", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::SMARTSelfTestSupported, false); }, 303},
        {"ErrorState", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("BAD CTX")); },
         253},
        {"RaidBeforeMaker", Protocol::Ata,
         [](TestDrive& d)
         {
             d.Set(DevAttr::RAID, true);
             d.Set(DevAttr::Vexel, false);
         },
         97},
    };
    for (const auto& c : cases)
    {
        FrontEnd front = SelfTestFrontEnd(c.prepare);
        front.protocol = c.protocol;
        const RunResult run = front.Run(Selected({"short"}));
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        // The ready drive does get a SMART command, so it is left out here. For the others a
        // refusal has to come before anything is started on the drive.
        if (c.status != 0)
        {
            EXPECT_TRUE(WithOpcode(run.commands, Smart).empty()) << c.name;
        }
    }
}

// The fault is set on the command path, and the constructor alone must find it: no test is
// executed here and the status is already final.
TEST(SelfTestEligibility, DeviceFaultIs189)
{
    TestDrive drive;
    SelfTestDrive(drive);
    drive.GetCommandPath()->SetDeviceFault(true);
    DriveSelfTest test(&drive, 1, nullptr);
    EXPECT_EQ(test.GetStatus(), 189);
}

// ---- Arguments ----

TEST(SelfTestArguments, RefusedValues)
{
    // The number of values and the mode are judged before the action: "bogus" alone gives 168, but
    // with a bad mode after it gives 73. Both words are case-sensitive. The last row names no
    // drive, which is also refused with 73.
    const struct
    {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {Selected({}), 73},
        {Selected({"short", "offline", "x"}), 73},
        {Selected({"short", "Captive"}), 73},
        {Selected({"Short"}), 168},
        {Selected({"bogus"}), 168},
        {Selected({"bogus", "bogus"}), 73},
        {{"-self_test", "short"}, 73},
    };
    for (const auto& c : cases)
    {
        FrontEnd front = SelfTestFrontEnd();
        const RunResult run = front.Run(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.back();
        EXPECT_TRUE(WithOpcode(run.commands, Smart).empty());
    }
    QuillonTest::CapturedLog records(LogInfo);
    TestDrive drive;
    // Called directly, without the command line in front, the runner itself still refuses an
    // unknown action and logs it. An empty mode is accepted here, so the action is what fails.
    EXPECT_EQ(DriveSelfTest::Runner(&drive, "bogus", "", nullptr, nullptr), 168);
    EXPECT_EQ(records.Count("Unkown self-test routine selected: bogus"), 1);
}

// ---- Starting tests ----

TEST(SelfTestRun, OfflineTestsStartAndReturn)
{
    const struct
    {
        std::string action;
        uint8_t subcommand;
    } cases[] = {{"short", 1}, {"extended", 2}, {"conveyance", 3}};
    for (const auto& c : cases)
    {
        // Leaving the mode out and naming "offline" must give the same result. The empty string
        // stands for leaving it out, and is not passed on as a value below.
        for (const char* mode : {"", "offline"})
        {
            FrontEnd front = SelfTestFrontEnd();
            std::vector<std::string> values{c.action};
            if (*mode)
                values.push_back(mode);
            const RunResult run = front.Run(Selected(values));
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_TRUE(Contains(run.output, "Executing " + c.action +
                                                 " self-test routine.\nThis can take several minutes to complete.\n"
                                                 "self-test routine is running in offline mode.\nUse '-self_test "
                                                 "status' to query status of the self-test routine.\n"))
                << run.output;
            const auto started = SmartCommands(run, ExecuteOffline);
            ASSERT_EQ(started.size(), 1u);
            // The LBA low register carries the number of the self-test. The next two registers
            // must hold 0x4F and 0xC2, the signature without which a drive refuses a SMART
            // command.
            EXPECT_EQ(started[0].Current().LbaLow, c.subcommand);
            EXPECT_EQ(started[0].Current().LbaMid, 0x4F);
            EXPECT_EQ(started[0].Current().LbaHigh, 0xC2);
            EXPECT_EQ(started[0].timeoutSeconds, 1800);
            EXPECT_TRUE(SmartCommands(run, ReadData).empty()) << "an offline start reads nothing";
        }
    }
}

TEST(SelfTestRun, CaptiveTestsWaitAndCheckTheStatusByte)
{
    // A captive test has the offline number with the top bit set, so 1 becomes 0x81. The drive
    // answers when the test is over, and the status byte then decides: 0x74 and 0xFF both turn a
    // command that succeeded into 169.
    const struct
    {
        std::string action;
        uint8_t subcommand;
        uint8_t statusByte;
        int status;
        std::string shown;
    } cases[] = {
        {"short", 0x81, 0x00, 0, ""},
        {"extended", 0x82, 0x74, 169, "The previous self-test completed having the read element of the test failed."},
        {"conveyance", 0x83, 0x00, 0, ""},
        {"short", 0x81, 0xFF, 169, "Unable to read self-test status."},
    };
    for (const auto& c : cases)
    {
        FrontEnd front = SelfTestFrontEnd([&c](TestDrive& d) { d.ata->SetSmartData(SmartData(c.statusByte)); });
        const RunResult run = front.Run(Selected({c.action, "captive"}));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(Contains(run.output, "Executing " + c.action +
                                             " self-test routine.\nThis can take several minutes to complete.\n"));
        EXPECT_FALSE(Contains(run.output, "offline mode"));
        if (!c.shown.empty())
        {
            EXPECT_TRUE(Contains(run.output, c.shown)) << run.output;
        }
        else
        {
            // This piece of text occurs in the rows of failed tests. The row for 0x00 says
            // "self-test routine completed" and does not match it.
            EXPECT_FALSE(Contains(run.output, "self-test completed"));
        }
        const auto started = SmartCommands(run, ExecuteOffline);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].Current().LbaLow, c.subcommand);
        EXPECT_EQ(started[0].timeoutSeconds, 1800);
        const auto read = SmartCommands(run, ReadData);
        // One read, after the start. Its long timeout shows that the drive's own timeout is put
        // back after the status has been read and not right after the start.
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].timeoutSeconds, 1800) << "the status read runs under the captive timeout";
    }
}

TEST(SelfTestRun, TimeoutIsRestoredOnEveryPath)
{
    for (bool commandFails : {false, true})
    {
        TestDrive drive;
        SelfTestDrive(drive);
        // A value that differs from the 1800 seconds of the test, so a timeout that was not put
        // back would show.
        drive.SetTimeout(7);
        if (commandFails)
            drive.ata->AddReply({Smart, ExecuteOffline}, SimAtaReply::Abort());
        QuillonTest::CapturedLog records;
        ShortSelfTest test(&drive, 1, nullptr);
        // Execute, the status and the state must agree on both paths. On failure the object goes
        // to 120 and state 1, and the early way out still has to restore the timeout.
        EXPECT_EQ(test.Execute(), !commandFails);
        EXPECT_EQ(test.GetStatus(), commandFails ? 120 : 0);
        EXPECT_EQ(test.GetState(), commandFails ? 1 : 0);
        EXPECT_EQ(drive.GetTimeout(), 7);
        if (commandFails)
        {
            EXPECT_EQ(records.Count("SMART Execute offline immediate failed with an error code = 130"), 1);
        }
    }
}

TEST(SelfTestRun, FailedStartAndFailedReadBack)
{
    // The same action fails at two places with different statuses: 120 when the test could not be
    // started, 23 when it ran but its result could not be fetched. The second needs the captive
    // mode, because an offline start reads nothing back.
    FrontEnd front = SelfTestFrontEnd([](TestDrive& d) { d.ata->AddReply({Smart, ExecuteOffline}, SimAtaReply::Abort()); });
    RunResult run = front.Run(Selected({"short"}));
    EXPECT_EQ(run.status, 120);
    EXPECT_TRUE(Contains(run.output, "Error: Failed to issue SMART execute offline immediate command."));

    FrontEnd captive = SelfTestFrontEnd([](TestDrive& d) { d.ata->AddReply({Smart, ReadData}, SimAtaReply::Abort()); });
    run = captive.Run(Selected({"short", "captive"}));
    EXPECT_EQ(run.status, 23);
}

TEST(SelfTestRun, StatusActionPrintsTheRows)
{
    // Asking for the status succeeds whatever the byte says: 0xFF returns 0 here, while a captive
    // run ends in 169 for it. A failed read command gives 23, and the unreadable row is printed
    // along with the error. The captive mode is accepted and changes nothing.
    const struct
    {
        std::vector<std::string> values;
        std::function<void(TestDrive&)> prepare;
        int status;
        std::vector<std::string> shown;
    } cases[] = {
        {{"status"}, [](TestDrive& d) { d.ata->SetSmartData(SmartData(0x00)); }, 0,
         {"Previous self-test routine completed without error."}},
        {{"status", "captive"}, [](TestDrive& d) { d.ata->SetSmartData(SmartData(0xF3)); }, 0,
         {"The self-test routine is in progress.", "Progress = 70%"}},
        {{"status"}, [](TestDrive& d) { d.ata->SetSmartData(SmartData(0x95)); }, 0, {"Reserved status."}},
        {{"status"}, [](TestDrive& d) { d.ata->SetSmartData(SmartData(0xFF)); }, 0,
         {"Unable to read self-test status."}},
        {{"status"}, [](TestDrive& d) { d.ata->AddReply({Smart, ReadData}, SimAtaReply::Abort()); }, 23,
         {"Unable to read self-test status.", "Error: SMART read data command failed."}},
    };
    for (const auto& c : cases)
    {
        FrontEnd front = SelfTestFrontEnd(c.prepare);
        const RunResult run = front.Run(Selected(c.values));
        EXPECT_EQ(run.status, c.status) << run.output;
        for (const std::string& line : c.shown)
            EXPECT_TRUE(Contains(run.output, line)) << line << "\n" << run.output;
        // A query must not start a test, since that could disturb one already running. One read is
        // enough for all the rows.
        EXPECT_TRUE(SmartCommands(run, ExecuteOffline).empty());
        EXPECT_EQ(SmartCommands(run, ReadData).size(), 1u);
    }
}

// ---- Message interface ----

TEST(SelfTestMessages, DescriptorAndCaptiveRuns)
{
    // Without a device the descriptor describes the method in general. The caller owns the
    // returned object and deletes it. For an NVMe drive there is none, so a caller has to be ready
    // for null.
    XmlMessaging::Object* descriptor = DriveSelfTest::GetMethodDescriptor(nullptr);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetProperty("name"), "DriveSelfTest");
    EXPECT_EQ(descriptor->GetProperty("displayName"), "Drive Self Test");
    EXPECT_EQ(descriptor->GetProperty("category"), "advanced");
    EXPECT_EQ(descriptor->GetProperty("targetType"), "device");
    ASSERT_EQ(descriptor->Properties.size(), 1u);
    EXPECT_EQ(descriptor->Properties[0]->GetProperty("name"), "SelfTest");
    delete descriptor;
    TestDrive nvme(Protocol::Nvme);
    EXPECT_EQ(DriveSelfTest::GetMethodDescriptor(&nvme), nullptr);

    TestDrive drive;
    SelfTestDrive(drive);
    std::vector<DeviceManagement::Device*> devices{&drive};
    XmlMessaging::Object request;
    RunnerContext context;
    // No action named: a captive extended test.
    EXPECT_EQ(DriveSelfTest::HandleMessage(&context, &request, devices), 0);
    ASSERT_FALSE(drive.ata->CommandsWithOpcode(Smart).empty());
    EXPECT_EQ(drive.ata->CommandsWithOpcode(Smart)[0].Current().LbaLow, 0x82);

    auto* action = new XmlMessaging::Property();
    action->SetProperty("name", "SelfTest");
    action->Value = "status";
    request.Properties.push_back(action);
    // The message path can start tests but does not answer a status query, so an action that the
    // command line accepts is refused here as unknown.
    EXPECT_EQ(DriveSelfTest::HandleMessage(&context, &request, devices), 168);
    std::vector<DeviceManagement::Device*> none;
    // The request still names "status", which alone would give 168. Getting 246 shows that the
    // number of devices is checked before the action.
    EXPECT_EQ(DriveSelfTest::HandleMessage(&context, &request, none), 246);
}

// What the host's entry hook was handed, and the device it narrows the list to (none: it
// leaves the list as it is).
struct HostChoice
{
    DeviceManagement::Device* choose = nullptr;
    std::vector<int32_t> values;
    RunnerContext::EntryArguments handed;
    bool handedArguments = false;
};

// The hook gets its state through an untyped pointer, so the context's runContext must point to a
// HostChoice. It records the call before looking at the arguments, so a call without them is seen
// too.
void ChooseDevice(void* runContext, int32_t value, const RunnerContext::EntryArguments* arguments)
{
    auto* host = static_cast<HostChoice*>(runContext);
    host->values.push_back(value);
    host->handedArguments = arguments != nullptr;
    if (arguments == nullptr)
        return;
    host->handed = *arguments;
    // The caller's own list is changed in place. That is how the choice gets back to the handler,
    // since the hook returns nothing.
    if (host->choose != nullptr && arguments->devices != nullptr)
        *arguments->devices = {host->choose};
}

TEST(SelfTestMessages, TheHostHookChoosesAmongSeveralDevices)
{
    // The handler needs exactly one device. Three are passed in, so it can go on only if the hook
    // cuts the list down, and otherwise returns 246 without touching a drive. Keeping the first
    // and the second in turn rules out a handler that just takes the front of its original list.
    const struct
    {
        const char* name;
        bool hook;
        int chosen; // index of the drive the hook keeps, -1 for none
        int status;
        int tested; // index of the drive that got the test, -1 for none
    } cases[] = {
        {"HookKeepsTheSecond", true, 1, 0, 1},
        {"HookKeepsTheFirst", true, 0, 0, 0},
        {"HookLeavesAllThree", true, -1, 246, -1},
        {"NoHook", false, -1, 246, -1},
    };
    for (const auto& c : cases)
    {
        TestDrive drives[3];
        std::vector<DeviceManagement::Device*> devices;
        for (TestDrive& drive : drives)
        {
            SelfTestDrive(drive);
            devices.push_back(&drive);
        }
        HostChoice host;
        host.choose = c.chosen >= 0 ? &drives[c.chosen] : nullptr;
        RunnerContext context;
        // Set in the case without a hook as well, so the empty record checked later means that
        // nothing was called.
        context.runContext = &host;
        if (c.hook)
            context.entryHook = &ChooseDevice;
        int a = 0;
        int b = 0;
        int d = 0;
        XmlMessaging::Object request;
        EXPECT_EQ(DriveSelfTest::HandleMessage(&context, &request, devices, &a, &b, &d), c.status) << c.name;
        for (int i = 0; i < 3; ++i)
        {
            const auto sent = drives[i].ata->CommandsWithOpcode(Smart);
            if (i == c.tested)
            {
                ASSERT_FALSE(sent.empty()) << c.name;
                // A captive extended test on the chosen drive.
                EXPECT_EQ(sent[0].Current().Features, ExecuteOffline) << c.name;
                EXPECT_EQ(sent[0].Current().LbaLow, 0x82) << c.name;
            }
            else
            {
                EXPECT_TRUE(sent.empty()) << c.name << " drive " << i;
            }
        }
        // Without a hook there are no handed arguments to compare, so the rest of the loop body
        // does not apply.
        if (!c.hook)
        {
            EXPECT_TRUE(host.values.empty()) << c.name;
            continue;
        }
        // Called once with 1, the handler's own device list and the three values as given.
        EXPECT_EQ(host.values, std::vector<int32_t>{1}) << c.name;
        ASSERT_TRUE(host.handedArguments) << c.name;
        // Addresses are compared, not contents: the hook has to get the caller's own list, because
        // a change to a copy would be lost. The three pointers must arrive unchanged and in their
        // order.
        EXPECT_EQ(host.handed.devices, &devices) << c.name;
        EXPECT_EQ(host.handed.passedOn[0], &a) << c.name;
        EXPECT_EQ(host.handed.passedOn[1], &b) << c.name;
        EXPECT_EQ(host.handed.passedOn[2], &d) << c.name;
    }
}

// ---- The order of the readiness checks ----

// Ways a drive can be unfit for a self-test. Each row of the order table fails one check and
// every later check it can, and passes all before it: a check that moved earlier, moved later or
// went away changes that row's status.
enum Unfit : unsigned
{
    // One bit for a fault, so a table row can join several with "|". The order of the bits follows
    // the order of the checks for a SATA drive.
    NoAnswer = 1u << 0,
    RaidVolume = 1u << 1,
    OtherMaker = 1u << 2,
    RaidMember = 1u << 3,
    DeviceFault = 1u << 4,
    NoSelfTest = 1u << 5,
    ErrorState = 1u << 6,
};

// Turns the bits into drive settings. It starts from a drive that can do self-tests, so zero gives
// a ready one, and the NoSelfTest bit then has to come after that first step to take the attribute
// away.
void MakeUnfit(TestDrive& drive, unsigned unfit)
{
    SelfTestDrive(drive);
    if (unfit & RaidVolume)
        drive.Set(DevAttr::RAID, true);
    if (unfit & OtherMaker)
        drive.Set(DevAttr::Vexel, false);
    if (unfit & RaidMember)
        drive.Set(DevAttr::RAIDMember, true);
    if (unfit & DeviceFault)
        SetDeviceFault(drive);
    if (unfit & NoSelfTest)
        drive.Set(DevAttr::SMARTSelfTestSupported, false);
    if (unfit & ErrorState)
        drive.Set(DevAttr::ErrorString, std::string("BAD CTX"));
    // Last: its IDENTIFY answer wins over the device fault's. A RAID member is tested that way.
    if (unfit & NoAnswer)
        SetNotAnswering(drive);
}

// The SATA rows fail every later check but the command set's; the NVMe and SCSI rows fail that
// one too and are no RAID members (a member's drive test goes through the ATA command set, so an
// NVMe member never answers). Between the member check and the command-set check no drive can
// tell the order.
const ReadinessRow ReadinessOrder[] = {
    {"NotAnswering", Protocol::Ata,
     NoAnswer | RaidVolume | OtherMaker | RaidMember | DeviceFault | NoSelfTest | ErrorState, 4},
    {"RaidVolume", Protocol::Ata, RaidVolume | OtherMaker | RaidMember | DeviceFault | NoSelfTest | ErrorState, 97},
    {"OtherMaker", Protocol::Ata, OtherMaker | RaidMember | DeviceFault | NoSelfTest | ErrorState, 45},
    {"RaidMember", Protocol::Ata, RaidMember | DeviceFault | NoSelfTest | ErrorState, 256},
    {"DeviceFault", Protocol::Ata, DeviceFault | NoSelfTest | ErrorState, 189},
    {"NoSelfTest", Protocol::Ata, NoSelfTest | ErrorState, 303},
    {"ErrorState", Protocol::Ata, ErrorState, 253},
    {"NvmeNotAnswering", Protocol::Nvme, NoAnswer | RaidVolume | OtherMaker | DeviceFault | NoSelfTest | ErrorState,
     4},
    {"NvmeRaidVolume", Protocol::Nvme, RaidVolume | OtherMaker | DeviceFault | NoSelfTest | ErrorState, 97},
    {"NvmeOtherMaker", Protocol::Nvme, OtherMaker | DeviceFault | NoSelfTest | ErrorState, 45},
    {"Nvme", Protocol::Nvme, DeviceFault | NoSelfTest | ErrorState, 118},
    {"Scsi", Protocol::Scsi, DeviceFault | NoSelfTest | ErrorState, 118},
    {"Ready", Protocol::Ata, 0, 1},
};

// Every action and mode on the command line, and what a ready drive returns and receives for it.
// A drive that is not ready returns its row's status for each and receives nothing.
const struct
{
    // Values as typed after "-self_test". The expected commands list the opcode, the Features
    // register and LBA low: "B0 D4 82" starts a captive extended test and "B0 D0 00" reads the
    // status.
    std::vector<std::string> values;
    int status;
    std::vector<std::string> sent;
} CommandLineActions[] = {
    {{"short"}, 0, {"B0 D4 01"}},
    {{"extended", "offline"}, 0, {"B0 D4 02"}},
    {{"conveyance"}, 0, {"B0 D4 03"}},
    {{"short", "captive"}, 0, {"B0 D4 81", "B0 D0 00"}},
    {{"extended", "captive"}, 0, {"B0 D4 82", "B0 D0 00"}},
    {{"conveyance", "captive"}, 0, {"B0 D4 83", "B0 D0 00"}},
    {{"status"}, 0, {"B0 D0 00"}},
};

TEST(SelfTestReadiness, TheChecksRunInOrderForEveryAction)
{
    for (const ReadinessRow& row : ReadinessOrder)
    {
        for (const auto& action : CommandLineActions)
        {
            // The front end is made anew for an action, so replies and commands of one run cannot
            // reach the next.
            FrontEnd front = SelfTestFrontEnd([&row](TestDrive& d) { MakeUnfit(d, row.unfit); });
            front.protocol = row.protocol;
            const RunResult run = front.Run(Selected(action.values));
            const std::string what = std::string(row.name) + " " + action.values[0];
            // Row status 1 is the internal mark for a ready drive and not something the program
            // returns. For such a row the action's own result is expected instead.
            EXPECT_EQ(run.status, row.status == 1 ? action.status : row.status) << what << "\n" << run.output;
            // A refused drive must have received nothing at all, not merely no SMART command. The
            // IDENTIFY that serves as a RAID member's drive test is already left out of the list.
            EXPECT_EQ(Sent(run.commands), row.status == 1 ? action.sent : std::vector<std::string>{}) << what;
        }
        // The mode and the action are looked at before the drive: these need no drive checks.
        for (const auto& [values, status] : {std::pair<std::vector<std::string>, int>{{"short", "later"}, 73},
                                             {{"bogus", "later"}, 73},
                                             {{"bogus"}, 168}})
        {
            FrontEnd front = SelfTestFrontEnd([&row](TestDrive& d) { MakeUnfit(d, row.unfit); });
            front.protocol = row.protocol;
            const RunResult run = front.Run(Selected(values));
            EXPECT_EQ(run.status, status) << row.name << " " << values[0];
            EXPECT_TRUE(Sent(run.commands).empty()) << row.name;
        }
    }
}

TEST(SelfTestReadiness, TheMessagePathRunsTheSameChecks)
{
    // The request's action (none: extended), always captive; "status" is refused before the drive.
    const struct
    {
        const char* action;
        int status;
        std::vector<std::string> sent;
    } actions[] = {
        {nullptr, 0, {"B0 D4 82", "B0 D0 00"}},
        {"short", 0, {"B0 D4 81", "B0 D0 00"}},
        {"conveyance", 0, {"B0 D4 83", "B0 D0 00"}},
        {"status", 168, {}},
    };
    for (const ReadinessRow& row : ReadinessOrder)
    {
        for (const auto& action : actions)
        {
            TestDrive drive(row.protocol);
            MakeUnfit(drive, row.unfit);
            std::vector<DeviceManagement::Device*> devices{&drive};
            XmlMessaging::Object request;
            if (action.action != nullptr)
            {
                auto* property = new XmlMessaging::Property();
                property->SetProperty("name", "SelfTest");
                property->Value = action.action;
                request.Properties.push_back(property);
            }
            RunnerContext context;
            // An action refused with 168 never gets to the drive checks, so its status is the same
            // for all rows, however unfit the drive is.
            const bool checked = action.status != 168;
            const std::string what = std::string(row.name) + " " + (action.action ? action.action : "(none)");
            EXPECT_EQ(DriveSelfTest::HandleMessage(&context, &request, devices),
                      row.status == 1 || !checked ? action.status : row.status)
                << what;
            EXPECT_EQ(Sent(drive.sim->Commands()), row.status == 1 ? action.sent : std::vector<std::string>{})
                << what;
        }

        // The descriptor is withheld only from a RAID volume and a drive without the ATA command
        // set; another maker's drive, a member or a faulted drive still gets it.
        TestDrive drive(row.protocol);
        MakeUnfit(drive, row.unfit);
        XmlMessaging::Object* descriptor = DriveSelfTest::GetMethodDescriptor(&drive);
        // The first failed check decides, not the drive's kind. The NvmeOtherMaker row stops at
        // 45, so it still gets a descriptor although it has no ATA command set, and NotAnswering
        // stops at 4 although it is a RAID volume too. Moving a readiness check can therefore
        // change which drives are offered the method.
        EXPECT_EQ(descriptor == nullptr, row.status == 97 || row.status == 118) << row.name;
        if (descriptor != nullptr)
        {
            EXPECT_EQ(descriptor->GetProperty("name"), "DriveSelfTest") << row.name;
        }
        delete descriptor;
        // Building a descriptor must stay free of side effects on the drive.
        EXPECT_TRUE(Sent(drive.sim->Commands()).empty()) << row.name;
    }
}

// A drive with no attributes is not the maker's, but a drive that does not answer is refused for
// that first; the command line cannot select either, the message path can reach both.
TEST(SelfTestReadiness, EmptyAttributeList)
{
    for (const bool answers : {true, false})
    {
        TestDrive drive;
        // Clearing also removes the maker flag and the self-test attribute. The expected 45 shows
        // that a missing maker flag counts as false and that this is found before the missing
        // self-test support.
        drive.GetAttributes()->Clear();
        drive.sim->SetTestDeviceResult(answers);
        ShortSelfTest test(&drive, 0, nullptr);
        EXPECT_EQ(test.GetStatus(), answers ? 45 : 4);
        std::vector<DeviceManagement::Device*> devices{&drive};
        XmlMessaging::Object request;
        // A null context is accepted: with one device in the list there is nothing for a host to
        // choose.
        EXPECT_EQ(DriveSelfTest::HandleMessage(nullptr, &request, devices), answers ? 45 : 4);
        XmlMessaging::Object* descriptor = DriveSelfTest::GetMethodDescriptor(&drive);
        // Neither 45 nor 4 withholds the descriptor, so it is there for both drives.
        EXPECT_NE(descriptor, nullptr);
        delete descriptor;
        // The raw list is checked here, without leaving out IDENTIFY. This drive is no RAID
        // member, so its drive test sends no command of its own.
        EXPECT_TRUE(drive.sim->Commands().empty());
    }
}

} // namespace
