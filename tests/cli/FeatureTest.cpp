/*
 * Runs the shared feature base through a small probe feature on simulated drives, and checks its
 * status, state, callbacks, device binding and log lines. The probe sets its status in Initialize,
 * which its constructor normally calls; a run goes on to Execute only from status 1. Execute sends
 * STANDBY IMMEDIATE through the shared operation and records the outcome as a status and a state.
 * A recorder behind the callback table shows which changes were reported and in what order. The
 * last tests look at the command itself: its timeout, its buffer and what happens when it fails.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FrameworkTestHelpers.h"
#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/Confirm.h"
#include "cli/FeatureCallbacks.h"
#include "cli/Function.h"
#include "core/Logger.h"
#include "tests/support/CapturedLog.h"
#include "devicemanagement/commands/AtaCommandCodes.h"
#include "devicemanagement/commands/CSType.h"

using namespace FrameworkTest;
namespace A = DeviceManagement::DevAttr;

namespace
{

// Everything a callback table was told, in order.
struct Recorder
{
    std::vector<std::string> calls;
    bool cancel = false;

    // The table holds plain functions, so these are static and reach their recorder through the
    // context pointer. Each report becomes a word and a number, such as "progress 40", which lets
    // one list show the order across all three kinds.
    static void Progress(void* context, int32_t value) { Self(context).calls.push_back("progress " + std::to_string(value)); }
    static void State(void* context, int32_t value) { Self(context).calls.push_back("state " + std::to_string(value)); }
    static void Status(void* context, int32_t value) { Self(context).calls.push_back("status " + std::to_string(value)); }
    static bool Cancel(void* context) { return Self(context).cancel; }
    // The cast holds only because Table stores the recorder's own address as the context.
    static Recorder& Self(void* context) { return *static_cast<Recorder*>(context); }

    // A false flag leaves that slot null, which is how the tests build partial tables. The table
    // points back at this recorder, so the recorder must stay in place for as long as a feature
    // uses the table.
    FeatureCallbacks Table(bool progress = true, bool state = true, bool status = true, bool cancelQuery = true)
    {
        FeatureCallbacks table;
        table.context = this;
        table.onProgress = progress ? Progress : nullptr;
        table.onState = state ? State : nullptr;
        table.onStatus = status ? Status : nullptr;
        table.isCanceled = cancelQuery ? Cancel : nullptr;
        return table;
    }
};

// A destructive command feature written the way the features of the tool are: preconditions in
// Initialize, the work in Execute, the fields read directly.
class StandbyProbe : public Function
{
public:
    // Initialize is virtual, but calling it from this constructor's body reaches the version
    // below, because the base part is already built. With initialize false the feature keeps the
    // status it was built with, 5.
    explicit StandbyProbe(DeviceManagement::Device* target, FeatureCallbacks* table = nullptr,
                          bool initialize = true)
        : Function(target, table)
    {
        if (initialize)
            Initialize();
    }

    // The connection is checked before the command set, and each refusal returns at once so that a
    // later status cannot replace it. A drive without a command path ends with 4; an NVMe drive
    // answers but has no ATA command set, so it ends with 118.
    void Initialize() override
    {
        if (device == nullptr || !device->TestDevice())
        {
            SetStatus(4);
            return;
        }
        if (ataCommandSet == nullptr)
        {
            SetStatus(118);
            return;
        }
        SetStatus(1);
    }

    // Execute does not look at the status itself; its callers do that first. The flag is set
    // before the command is sent, so it tells that the work was tried even when the command fails.
    // Status is set before state, and the recorded calls follow that order.
    bool Execute() override
    {
        executed = true;
        const bool ok = SendStandbyImmediate();
        SetStatus(ok ? 0 : 86);
        SetState(ok ? FeatureState::Passed : FeatureState::Failed);
        return ok;
    }

    bool executed = false;

    // The bound fields, for the binding checks.
    DeviceManagement::Device* Device() const { return device; }
    DeviceManagement::Adapter* Adapter() const { return adapter; }
    int32_t Kind() const { return deviceKind; }
    // The order matters to the tests that use an index: 0 is the ATA set and 3 the NVMe set.
    std::vector<DeviceManagement::CommandSet*> Sets() const
    {
        return {ataCommandSet, scsiCommandSet, smartCommandSet, nvmeCommandSet, tcgCommandSet};
    }
    const std::string& Os() const { return osName; }
    // Writes the field directly, giving the rebinding test a value it can look for afterwards.
    void SetValue(const std::string& text) { valueText = text; }
};

// The command-line run of a destructive feature: construct, Execute only when ready, ask unless
// "-force", a "no" is 81, the feature's status is the result.
FeatureStatus RunDestructive(const CLIParser& cli, DeviceManagement::Device* target, std::istream& answers,
                             std::ostream& console, bool& executed)
{
    // The constructor has already run Initialize here, so the status read next is the verdict on
    // the drive.
    StandbyProbe feature(target);
    executed = false;
    if (feature.GetStatus() != 1)
        return feature.GetStatus();
    // The order of the two conditions keeps the console silent under "-force", because Confirm is
    // then not called. Answering no returns 81 without touching the feature, so no command reaches
    // the drive.
    if (!cli.IsPresent("-force") &&
        !Confirm("WARNING: The drive will be put into standby.", "Do you want to continue?", answers, console))
        return 81;
    feature.Execute();
    executed = feature.executed;
    return feature.GetStatus();
}

// A parser holding the "-force" modifier, as the front end declares it; it owns the record.
class ForceParser
{
public:
    explicit ForceParser(bool force)
        : record_(new CLIParameter("-force", 0, 3, "Use to bypass all the user prompts.", "-force"))
    {
        parser_.AddParameter(record_.get());
        // The first word takes the place of the program name, so the argument count is 1 without
        // the modifier and 2 with it.
        std::vector<const char*> argv{"quillon"};
        if (force)
            argv.push_back("-force");
        parser_.Parse(static_cast<int>(argv.size()), argv.data());
    }
    const CLIParser& Get() const { return parser_; }

private:
    // The parser is given a raw pointer to this record. Members are destroyed in reverse order, so
    // declaring the record first keeps it alive until the parser is gone.
    std::unique_ptr<CLIParameter> record_;
    CLIParser parser_;
};

// Each row gives one way through RunDestructive. "yes" is accepted for its first letter and "ok"
// is not; an empty line and the end of input both count as no. The last two rows show that
// readiness comes first: a "y" waiting in the input is not asked for, and "-force" does not get
// past status 4.
TEST(FeatureRun, ReadyFeaturesRunAndAskFirstUnlessForced)
{
    struct Case
    {
        const char* name;
        Protocol protocol;
        bool force;
        const char* answer;
        FeatureStatus status;
        bool executed;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"forced", Protocol::Ata, true, "", 0, true, false},
        {"lower-case yes", Protocol::Ata, false, "y\n", 0, true, true},
        {"upper-case yes", Protocol::Ata, false, "Y\n", 0, true, true},
        {"a word starting with y", Protocol::Ata, false, "yes\n", 0, true, true},
        {"no", Protocol::Ata, false, "n\n", 81, false, true},
        {"anything else", Protocol::Ata, false, "ok\n", 81, false, true},
        {"empty line", Protocol::Ata, false, "\n", 81, false, true},
        {"end of input", Protocol::Ata, false, "", 81, false, true},
        {"not ready: no ATA command set", Protocol::Nvme, false, "y\n", 118, false, false},
        {"not ready: no command path", Protocol::None, true, "", 4, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestDrive drive(c.protocol);
        ForceParser cli(c.force);
        std::istringstream answers(c.answer);
        std::ostringstream console;
        bool executed = false;
        EXPECT_EQ(RunDestructive(cli.Get(), &drive, answers, console, executed), c.status);
        EXPECT_EQ(executed, c.executed);
        // The tail of the prompt on the console is the evidence that the question was asked.
        EXPECT_EQ(console.str().find("(Y|N): ") != std::string::npos, c.asked) << console.str();
        // Only the ATA rows have this simulated path. One command must have reached it if the
        // feature ran and none if it was refused, so the count confirms the flag from the drive's
        // side.
        if (drive.ata != nullptr)
        {
            EXPECT_EQ(drive.ata->CommandCount(), c.executed ? 1u : 0u);
        }
    }
}

// Run executes only a ready feature and answers the status it ends with.
TEST(FeatureRun, RunExecutesOnlyAReadyFeature)
{
    TestDrive ata(Protocol::Ata);
    StandbyProbe ready(&ata);
    EXPECT_EQ(ready.Run(), 0);
    EXPECT_TRUE(ready.executed);
    EXPECT_EQ(ata.ata->CommandCount(), 1u);

    // The NVMe drive answers the connection test but lacks the ATA command set, so Run hands back
    // 118 from Initialize unchanged.
    TestDrive nvme(Protocol::Nvme);
    StandbyProbe refused(&nvme);
    EXPECT_EQ(refused.Run(), 118);
    EXPECT_FALSE(refused.executed);
}

// The connection test that opens a run: the start is logged before the drive is asked, the
// outcome after it, and a drive that does not answer ends the run with 4 and a failed state.
TEST(FeatureRun, TheOpeningConnectionTestLogsAroundTheQuestionAndFailsWith4)
{
    StandbyProbe feature(nullptr);
    for (const bool answers : {true, false})
    {
        QuillonTest::CapturedLog log;
        // Without a device the constructor left status 4, the same value a failed connection
        // gives. Resetting status and state on each pass makes the later checks show what OpenRun
        // itself did.
        feature.SetStatus(Status::Ready);
        feature.SetState(FeatureState::NotCompleted);
        bool asked = false;
        const bool opened = feature.OpenRun("Probe", "Execute",
                                            [&]
                                            {
                                                asked = true;
                                                // One record while the question is being asked
                                                // proves that the start line came first and that the
                                                // outcome is still to come.
                                                EXPECT_EQ(log.records.size(), 1u);
                                                return answers;
                                            },
                                            LogDebug);
        EXPECT_TRUE(asked);
        EXPECT_EQ(opened, answers);
        ASSERT_EQ(log.records.size(), 2u);
        EXPECT_EQ(log.records[0].message, "Executing...");
        EXPECT_EQ(log.records[0].levelText, Logger::LevelText(LogInfo));
        EXPECT_EQ(log.records[1].message, answers ? "Drive connection successful." : "Drive connection failed.");
        // LogDebug was passed in, so the outcome is at debug level on both passes, while the start
        // line stays at info level.
        EXPECT_EQ(log.records[1].levelText, Logger::LevelText(LogDebug));
        for (const LogRecord& record : log.records)
        {
            EXPECT_EQ(record.fileName, "Probe");
            EXPECT_EQ(record.functionName, "Execute");
        }
        // A drive that answers leaves status and state as they were; the outcome is left to the
        // rest of the run.
        EXPECT_EQ(feature.GetStatus(), answers ? Status::Ready : Status::CommunicationFailed);
        EXPECT_EQ(feature.GetState(), answers ? FeatureState::NotCompleted : FeatureState::Failed);
    }
    // The failure is an error unless the caller says otherwise.
    QuillonTest::CapturedLog log;
    // Called without OpenRun, the outcome step writes a single record and no start line.
    EXPECT_FALSE(feature.ConnectionAnswered("Probe", "Send", false));
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].levelText, Logger::LevelText(LogError));
    EXPECT_EQ(log.records[0].functionName, "Send");
}

// The records of the opening connection test name the line of the feature's call, not a line of
// the shared step: "Format(170)" must point into the feature's own file.
TEST(FeatureRun, TheOpeningConnectionTestLogsAtTheCallersLine)
{
    StandbyProbe feature(nullptr);
    for (const bool answers : {true, false})
    {
        QuillonTest::CapturedLog log;
        // The expected line is counted from here, so the call must stay on the very next line.
        // Even a comment or blank line between the two would make the test fail.
        const int32_t line = __LINE__ + 1;
        feature.OpenRun("Probe", "Execute", [answers] { return answers; });
        ASSERT_EQ(log.records.size(), 2u);
        EXPECT_EQ(log.records[0].line, line);
        EXPECT_EQ(log.records[1].line, line);
    }
    QuillonTest::CapturedLog log;
    const int32_t line = __LINE__ + 1;
    feature.ConnectionAnswered("Probe", "Send", false);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].line, line);
}

// The last line of every Initialize names the status, at the line of the caller.
TEST(FeatureRun, InitializedLogsTheStatusAtTheCallersLine)
{
    StandbyProbe feature(nullptr);
    feature.SetStatus(Status::RaidMember);
    // The capture starts after construction, which writes a line of its own about the operating
    // system, so the single record counted below belongs to LogInitialized. The status was set to
    // RaidMember, which is the 256 in the message.
    QuillonTest::CapturedLog log;
    const int32_t line = __LINE__ + 1;
    feature.LogInitialized("Probe");
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].message, "Initialized with status: 256.");
    EXPECT_EQ(log.records[0].line, line);
    EXPECT_EQ(log.records[0].functionName, "Initialize");
    EXPECT_EQ(log.records[0].levelText, Logger::LevelText(LogInfo));
}

TEST(FeatureRun, StatusPassesFromNotRunThroughReadyToTheOutcome)
{
    TestDrive drive(Protocol::Ata);
    Recorder recorder;
    FeatureCallbacks table = recorder.Table();
    {
        // The Feature part reports nothing while it is built, a table given or not.
        StandbyProbe unprepared(&drive, &table, false);
        // Status 5 is the value before Initialize has run; the second probe below starts there too
        // and moves to 1 within its constructor.
        EXPECT_EQ(unprepared.GetStatus(), 5);
        EXPECT_EQ(unprepared.GetState(), FeatureState::NotCompleted);
        EXPECT_EQ(unprepared.GetProgress(), 0);
        EXPECT_EQ(unprepared.GetValueText(), "");
        EXPECT_TRUE(recorder.calls.empty());
    }
    StandbyProbe feature(&drive, &table);
    EXPECT_EQ(feature.GetStatus(), 1);
    EXPECT_EQ(feature.GetState(), FeatureState::NotCompleted);

    EXPECT_TRUE(feature.Execute());
    EXPECT_EQ(feature.GetStatus(), 0);
    EXPECT_EQ(feature.GetState(), FeatureState::Passed);
    // Initialize reports the step from 5 to 1 but no state, since NotCompleted is already the
    // initial value. Execute then adds status 0 and state 0, the number of Passed.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"status 1", "status 0", "state 0"}));

    // The same feature can be executed again: the failed send replaces the earlier success with 86
    // and Failed.
    drive.ata->FailNextSend(-5);
    EXPECT_FALSE(feature.Execute());
    EXPECT_EQ(feature.GetStatus(), 86);
    EXPECT_EQ(feature.GetState(), FeatureState::Failed);
}

// Seven calls give four reports. The first 7 differs from the initial 5 and is reported, the
// second 7 is silent, and 8 is reported again; progress and state are compared with their initial
// 0 and 2 in the same way.
TEST(FeatureReporting, ChangesAreReportedOnlyWhenTheValueChanges)
{
    Recorder recorder;
    FeatureCallbacks table = recorder.Table();
    StandbyProbe feature(nullptr, &table, false);

    feature.SetStatus(7);
    feature.SetStatus(7);
    feature.SetStatus(8);
    feature.SetProgress(0); // already 0
    feature.SetState(2);    // already 2
    feature.SetProgress(40);
    feature.SetState(1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"status 7", "status 8", "progress 40", "state 1"}));
    EXPECT_EQ(feature.GetProgress(), 40);
}

TEST(FeatureReporting, MissingFunctionsAreSkippedButValuesStored)
{
    Recorder recorder;
    FeatureCallbacks onlyState = recorder.Table(false, true, false, false);
    // Initialize runs here and sets status 4, but this table has no status function, so nothing is
    // recorded before the state changes from 2 to 0.
    StandbyProbe feature(nullptr, &onlyState);
    feature.SetStatus(9);
    feature.SetProgress(10);
    feature.SetState(0);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"state 0"}));
    EXPECT_EQ(feature.GetStatus(), 9);
    EXPECT_EQ(feature.GetProgress(), 10);

    StandbyProbe detached(nullptr);
    detached.SetStatus(12);
    EXPECT_EQ(detached.GetStatus(), 12);
}

// The query is asked again on every call, so setting the flag after construction changes the
// answer. Without a query or without a table the answer stays false, even though the recorder's
// flag is set by then.
TEST(FeatureReporting, CancelFollowsTheQueryWhenThereIsOne)
{
    Recorder recorder;
    FeatureCallbacks full = recorder.Table();
    FeatureCallbacks noQuery = recorder.Table(true, true, true, false);
    StandbyProbe withQuery(nullptr, &full);
    StandbyProbe withoutQuery(nullptr, &noQuery);
    StandbyProbe withoutTable(nullptr);
    EXPECT_FALSE(withQuery.IsCanceled());
    recorder.cancel = true;
    EXPECT_TRUE(withQuery.IsCanceled());
    EXPECT_FALSE(withoutQuery.IsCanceled());
    EXPECT_FALSE(withoutTable.IsCanceled());
}

// Report is static and has no earlier value to compare with, so equal values are passed on each
// time, unlike the setters of a feature. A null table and a table of null functions are both
// accepted and do nothing.
TEST(FeatureReporting, ReportCallsEverySetFunctionInOrderEveryTime)
{
    Recorder recorder;
    FeatureCallbacks table = recorder.Table();
    FeatureCallbacks::Report(&table, 100, 0, 0);
    FeatureCallbacks::Report(&table, 100, 0, 0);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"progress 100", "state 0", "status 0", "progress 100",
                                                        "state 0", "status 0"}));
    FeatureCallbacks::Report(nullptr, 1, 2, 3);
    FeatureCallbacks empty;
    EXPECT_EQ(empty.context, nullptr);
    FeatureCallbacks::Report(&empty, 1, 2, 3); // all functions null: nothing to call
}

// The kind numbers are 0 for an adapter, 1 for a drive, 2 for a tarn device, and 3 for a plain
// device or none. A drive takes its adapter from its parent, and only if that parent is one; an
// adapter is its own adapter.
TEST(FeatureBinding, TheDeviceKindDecidesDriveAndAdapter)
{
    TestAdapter adapter("nvme");
    TestDrive child(Protocol::Ata);
    child.SetParent(&adapter);
    TestDrive orphan(Protocol::Nvme);
    TestDrive tarn(Protocol::None);
    tarn.SetDeviceKind(DeviceManagement::DeviceKind::Tarn);
    TestDrive plain(Protocol::None);
    plain.SetDeviceKind(DeviceManagement::DeviceKind::Plain);
    TestDrive driveAsParent(Protocol::None);
    TestDrive underDrive(Protocol::None);
    underDrive.SetParent(&driveAsParent);

    struct Case
    {
        const char* name;
        DeviceManagement::Device* device;
        int32_t kind;
        bool isDrive;
        DeviceManagement::Adapter* adapter;
    };
    const std::vector<Case> cases = {
        {"no device", nullptr, 3, false, nullptr},
        {"drive under an adapter", &child, 1, true, &adapter},
        {"drive without parent", &orphan, 1, true, nullptr},
        {"adapter", &adapter, 0, false, &adapter},
        {"tarn device", &tarn, 2, false, nullptr},
        {"plain device", &plain, 3, false, nullptr},
        {"parent that is no adapter", &underDrive, 1, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandbyProbe feature(c.device);
        EXPECT_EQ(feature.Device(), c.device);
        EXPECT_EQ(feature.Kind(), c.kind);
        EXPECT_EQ(feature.GetDrive(), c.isDrive ? c.device : nullptr);
        EXPECT_EQ(feature.Adapter(), c.adapter);
        // Only the child has an ATA path and becomes ready. The orphan answers over NVMe and gets
        // 118; the others, including the missing device, end with 4.
        EXPECT_EQ(feature.GetStatus(), c.device == &child ? 1 : (c.device == &orphan ? 118 : 4));
        EXPECT_EQ(feature.GetProgress(), 0);
        EXPECT_EQ(feature.GetValueText(), "");
        EXPECT_EQ(feature.Os(), "Linux");
    }
}

TEST(FeatureBinding, CommandSetsAreLookedUpByName)
{
    TestDrive drive(Protocol::Ata);
    TestDrive other(Protocol::Nvme);
    StandbyProbe feature(&drive);
    const auto sets = feature.Sets();
    EXPECT_EQ(sets[0], drive.GetCommandSet(DeviceManagement::CSType::ATA));
    EXPECT_NE(sets[0], nullptr);
    // An ATA drive must fill the first slot alone, so a lookup under the wrong name would show up
    // here.
    for (size_t i = 1; i < sets.size(); ++i)
        EXPECT_EQ(sets[i], nullptr) << i;

    // Rebinding replaces the device part and keeps what the run recorded.
    feature.SetStatus(0);
    // These values all differ from the initial ones, so a reset during rebinding could not go
    // unnoticed. Status 0 surviving also shows that SetDevice does not run Initialize, which would
    // set 118 on the NVMe drive.
    feature.SetState(FeatureState::Passed);
    feature.SetProgress(55);
    feature.SetValue("true");
    feature.SetDevice(&other);
    EXPECT_EQ(feature.Device(), &other);
    EXPECT_EQ(feature.Sets()[0], nullptr);
    EXPECT_EQ(feature.Sets()[3], other.GetCommandSet(DeviceManagement::CSType::NVME));
    EXPECT_EQ(feature.GetStatus(), 0);
    EXPECT_EQ(feature.GetState(), FeatureState::Passed);
    EXPECT_EQ(feature.GetProgress(), 55);
    EXPECT_EQ(feature.GetValueText(), "true");

    // Unbinding must clear the command sets as well, or the feature would keep pointers belonging
    // to the previous drive.
    feature.SetDevice(nullptr);
    EXPECT_EQ(feature.Kind(), 3);
    EXPECT_EQ(feature.GetDrive(), nullptr);
    for (DeviceManagement::CommandSet* set : feature.Sets())
        EXPECT_EQ(set, nullptr);
}

// Keeps a copy of each record, so the records can be examined after the feature that logged them
// is gone.
class CapturingLogger : public Logger
{
public:
    void Write(const LogRecord& record) override { records.push_back(record); }
    std::vector<LogRecord> records;
};

TEST(FeatureBinding, ConstructionLogsTheOperatingSystem)
{
    CapturingLogger logger;
    // The level is shared by the whole program, so it is saved here and put back once the probe
    // has been built.
    const int32_t level = Logger::GetLevel();
    Logger::SetInstance(&logger);
    Logger::SetLevel(5);
    {
        StandbyProbe feature(nullptr);
    }
    // The logger is a local object and a failed ASSERT leaves the test at once. Detaching it
    // before the first check ensures that no pointer to it stays behind.
    Logger::SetInstance(nullptr);
    Logger::SetLevel(level);
    ASSERT_FALSE(logger.records.empty());
    const LogRecord& record = logger.records.front();
    EXPECT_EQ(record.fileName, "Feature");
    EXPECT_EQ(record.line, 49);
    EXPECT_EQ(record.functionName, "Feature");
    EXPECT_EQ(record.levelText, Logger::LevelText(LogInfo));
    EXPECT_EQ(record.message, "Detected OS: Linux");
}

// ---- STANDBY IMMEDIATE ----

// Remembers the command timeout each command was sent with.
class TimedAtaDrive : public QuillonTest::SimAtaDrive
{
public:
    // The timeout is read at the moment of sending, before the simulator decides the outcome, so
    // failed sends are recorded as well.
    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DeviceManagement::DataBuffer data) override
    {
        timeouts.push_back(GetTimeout());
        return SimAtaDrive::SendOpcodeCore(command, commandLength, response, responseLength, protocolFlags, data);
    }
    std::vector<int32_t> timeouts;
};

class StandbyTest : public ::testing::Test
{
protected:
    // The drive starts without a path so that the timed one can be installed. The path must be set
    // before the ATA command set is created, because the set is built from the drive's current
    // path. The timeout of 5 is the value the tests expect to find again after each command.
    StandbyTest()
    {
        path = new TimedAtaDrive();
        drive.SetCommandPath(path);
        drive.AddCommandSet(new DeviceManagement::CommandSet_ATA(drive.GetAttributes(), drive.GetCommandPath()));
        drive.SetTimeout(5);
    }

    // A drive behind the LSI library that takes no non-data commands: STANDBY IMMEDIATE then
    // travels as a one-block read into the scratch buffer.
    void BehindLsiLibrary() { drive.Set(A::DriverManufacturer, "LSI API"); }

    TestDrive drive{Protocol::None};
    TimedAtaDrive* path = nullptr;
};

TEST_F(StandbyTest, SendsStandbyImmediateWithTheLongerTimeout)
{
    drive.SetUInt32(A::SectorSize, 512);
    // The drive's timeout is 5. The command must go out with 20, and 5 must be back afterwards.
    // SendStandbyImmediate is called directly here, not through Execute, so the status stays at 1.
    StandbyProbe feature(&drive);
    EXPECT_TRUE(feature.SendStandbyImmediate());
    ASSERT_EQ(path->CommandCount(), 1u);
    const QuillonTest::SimCommand& sent = path->Last();
    EXPECT_EQ(sent.Opcode(), 0xE0);
    EXPECT_EQ(sent.Current().Count, 1);
    EXPECT_EQ(sent.Current().Device, 0x40);
    EXPECT_EQ(sent.dataLength, 0u); // non-data where the path allows it
    EXPECT_EQ(path->timeouts, std::vector<int32_t>{20});
    EXPECT_EQ(drive.GetTimeout(), 5);
    // The shared operation leaves the feature's own record alone.
    EXPECT_EQ(feature.GetStatus(), 1);
    EXPECT_EQ(feature.GetState(), FeatureState::NotCompleted);
}

TEST_F(StandbyTest, AFailedCommandRestoresTheTimeout)
{
    StandbyProbe feature(&drive);
    // Two kinds of failure are tried: first the drive aborts opcode 0xE0, then the send itself
    // fails with -5. Both must give false, and both must have been sent with 20.
    path->AddReply({0xE0}, QuillonTest::SimAtaReply::Abort());
    EXPECT_FALSE(feature.SendStandbyImmediate());
    path->FailNextSend(-5);
    EXPECT_FALSE(feature.SendStandbyImmediate());
    EXPECT_EQ(path->timeouts, (std::vector<int32_t>{20, 20}));
    EXPECT_EQ(drive.GetTimeout(), 5);
}

TEST_F(StandbyTest, NoAtaCommandSetSendsNothingAndKeepsTheTimeout)
{
    TestDrive nvme(Protocol::Nvme);
    // 7 differs from the fixture's 5 and from the raised 20, so either value turning up here would
    // be noticed.
    nvme.SetTimeout(7);
    StandbyProbe feature(&nvme);
    EXPECT_FALSE(feature.SendStandbyImmediate());
    EXPECT_EQ(nvme.nvme->CommandCount(), 0u);
    EXPECT_EQ(nvme.GetTimeout(), 7);

    StandbyProbe none(nullptr);
    EXPECT_FALSE(none.SendStandbyImmediate());
}

// The one-block read needs a full 512-byte buffer, also when the drive's sector size is unknown
// or smaller, and a larger sector size still works.
TEST_F(StandbyTest, TheScratchBufferHoldsAtLeastOneBlock)
{
    struct Case
    {
        const char* name;
        bool hasSectorSize;
        uint32_t sectorSize;
    };
    // Whatever the sector size says, one block of 512 bytes must be transferred. The last row
    // holds the largest 32-bit value, which must not carry over into the transfer length.
    const std::vector<Case> cases = {
        {"sector size missing", false, 0},
        {"sector size zero", true, 0},
        {"sector size 512", true, 512},
        {"sector size 4096", true, 4096},
        {"garbage sector size", true, 0xFFFFFFFFu},
    };
    BehindLsiLibrary();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The drive is shared by all rows, so the size from the previous row is removed first;
        // otherwise a row without a size would inherit it. Clearing the commands likewise makes
        // the count of one apply to this row alone.
        drive.Remove(A::SectorSize);
        if (c.hasSectorSize)
            drive.SetUInt32(A::SectorSize, c.sectorSize);
        path->ClearCommands();
        StandbyProbe feature(&drive);
        EXPECT_TRUE(feature.SendStandbyImmediate());
        ASSERT_EQ(path->CommandCount(), 1u);
        EXPECT_EQ(path->Last().Opcode(), 0xE0);
        EXPECT_EQ(path->Last().dataLength, 512u);
        EXPECT_EQ(drive.GetTimeout(), 5);
    }
}

} // namespace
