/*
 * Starts a SMART self-test on an ATA drive, or reports the state of the last one, for the command
 * line and the message interface. Both entry points end in Runner, which maps the action to an
 * object, stops unless the checks in its constructor left it Ready, and then either calls Execute
 * or reads and prints the status. Execute and getSelfTestStatus share the cached status byte and
 * the feature status; reportSelfTestStatus only decodes that byte, so it has to be read first.
 * Offline runs end once the drive accepts the command, captive runs go on to read the result.
 */
#include "features/diagnostics/DriveSelfTest.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/EligibilityCheck.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/AttributeCollection.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlObject.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "features/diagnostics/ConveyanceSelfTest.h"
#include "features/diagnostics/ExtendedSelfTest.h"
#include "features/diagnostics/ShortSelfTest.h"
#include "features/diagnostics/SmartDriveEligibility.h"

namespace
{

using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "DriveSelfTest";
const char* const OptionName = "-self_test";

// The execution status of bits 7:4 of the status byte, as shown.
const char* const StatusTexts[16] = {
    "Previous self-test routine completed without error.",
    "The self-test routine was aborted by the host.",
    "The self-test routine was interrupted by the host with a hardware or software reset.",
    "A fatal error or unknown test error occurred while the device was executing its self-test routine and the "
    "device was unable to complete the self - test routine.",
    "The previous self-test completed having a test element that failed and the test element that failed is not "
    "known.",
    "The previous self-test completed having the electrical element of the test failed.",
    "The previous self-test completed having the servo and/or seek test element of the test failed.",
    "The previous self-test completed having the read element of the test failed.",
    "The previous self-test completed having a test element that failed and the device is suspected of having "
    "handling damage.",
    "Reserved status.",
    "Reserved status.",
    "Reserved status.",
    "Reserved status.",
    "Reserved status.",
    "Reserved status.",
    "The self-test routine is in progress.",
};
// High nibble of the status byte while a test is running; it is the one value that adds a progress
// row to the table.
constexpr uint8_t InProgress = 15;

void Print(const std::string& line)
{
    WriteMarkupText(std::cout, line);
    std::cout << "\n";
}

void Log(int line, const char* function, int32_t level, const std::string& message)
{
    Logger::Log(SourceName, line, function, level, message);
}

} // namespace

DriveSelfTest::DriveSelfTest(Device* boundDevice, uint8_t sub, int32_t captiveMode, FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks), subcommand(sub), captive(captiveMode)
{
    // Named with its class because a virtual call made in a constructor does not reach a subclass
    // override.
    DriveSelfTest::Initialize();
}

DriveSelfTest::DriveSelfTest(Device* boundDevice, uint8_t sub, FeatureCallbacks* featureCallbacks)
    : DriveSelfTest(boundDevice, sub, 0, featureCallbacks)
{
}

DriveSelfTest::~DriveSelfTest() = default;

void DriveSelfTest::Initialize()
{
    using Check = EligibilityCheck::Check;
    // The rows that follow the opening checks of every SMART diagnostic.
    const EligibilityCheck rows[] = {
        Check::RAIDMember,
        {[this] { return ataCommandSet == nullptr; }, Status::FeatureNotSupported},
        Check::Fault,
        {[this] { return !device->GetBoolAttribute(DevAttr::SMARTSelfTestSupported); }, Status::SelfTestNotSupported},
        Check::ErrorText,
    };
    // The order of the rows decides which status is kept when several checks fail: the first
    // failing one wins, and Ready remains when none does.
    const FeatureStatus status = SmartDriveEligibility::FirstFailing(device, rows);
    SetStatus(status);
    LogInitialized(SourceName);
}

uint32_t DriveSelfTest::ScratchBytes() const
{
    const uint32_t sectorSize = device != nullptr ? device->GetUInt32Attribute(DevAttr::SectorSize) : 0;
    // A 4096-byte sector gives 4096, while a null device gives 0 and so 512. The result is never
    // below 512, which keeps the status byte at offset 363 inside the buffer.
    return std::max<uint32_t>(512, sectorSize);
}

bool DriveSelfTest::Execute()
{
    // The conditions run left to right, so the device pointer is tested before TestDevice is
    // called through it. The code below uses the device and the command set without further checks
    // and depends on this gate.
    if (!OpenRun(SourceName, "Execute",
                 [this] { return device != nullptr && device->TestDevice() && ataCommandSet != nullptr; }))
        return false;

    // A captive command returns only when the test has ended, so the timeout is raised before it
    // is sent. No path between here and the restore at the end returns early; a new return in
    // between would leave the device with the long timeout.
    const int32_t savedTimeout = device->GetTimeout();
    device->SetTimeout(CaptiveTimeoutSeconds);
    auto* ata = static_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    std::vector<uint8_t> scratch(ScratchBytes(), 0);
    const int32_t sent = ata->ataSmartExecuteOfflineImmediate(DeviceManagement::DataBuffer(scratch), subcommand);
    bool result = false;
    if (sent != Status::Success)
    {
        Log(__LINE__, "Execute", LogError,
            "SMART Execute offline immediate failed with an error code = " + ToSignedDecimalString(sent));
        SetStatus(Status::SmartOfflineImmediateFailed);
        SetState(FeatureState::Failed);
    }
    else
    {
        Log(__LINE__, "Execute", LogInfo, "SMART Execute offline immediate successful.");
        if (captive == 0)
        {
            // Success here means only that the drive took the command. The outcome has to be asked
            // for later with the status action.
            SetStatus(Status::Success);
            SetState(FeatureState::Passed);
            result = true;
        }
        else
        {
            // The captive command has come back, so the drive's status byte now describes this
            // test. The call also sets the feature status, which is how a failed read is told
            // apart from a failed test.
            getSelfTestStatus();
            if (GetStatus() != Status::Success)
            {
                SetState(FeatureState::Failed);
            }
            else if (statusByte != 0)
            {
                // The whole byte is compared with 0, not just its high nibble. A byte of 0x70, a
                // failed read element, ends here, and so does 0x10, a test aborted by the host.
                Log(__LINE__, "Execute", LogError,
                    "SMART test failed. Self-test status byte = " + ToDecimalString(statusByte));
                SetStatus(Status::SelfTestFailed);
                SetState(FeatureState::Failed);
            }
            else
            {
                SetStatus(Status::Success);
                SetState(FeatureState::Passed);
                result = true;
            }
        }
    }
    device->SetTimeout(savedTimeout);
    return result;
}

void DriveSelfTest::getSelfTestStatus()
{
    // Zero also means not read yet. A non-zero byte, the unreadable mark included, is kept for the
    // life of the object and the feature status is left alone; after a 0 the next call reads the
    // drive again.
    if (statusByte != 0)
        return;
    // Marked before the command goes out, so that a missing command set or a failed read leaves
    // 0xFF and not a 0, which would look like a test completed without error.
    statusByte = Unreadable;
    if (ataCommandSet == nullptr)
        return;
    auto* ata = static_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    std::vector<uint8_t> data(ScratchBytes(), 0);
    const int32_t sent = ata->ataSmartReadData(DeviceManagement::DataBuffer(data));
    if (sent == Status::Success)
    {
        statusByte = data[StatusByteOffset];
        SetStatus(Status::Success);
    }
    else
    {
        Log(__LINE__, "getSelfTestStatus", LogError,
            "SMART Read data failed with an error code = " + ToSignedDecimalString(sent));
        SetStatus(Status::SmartDataFailed);
    }
}

int32_t DriveSelfTest::ProgressPercent(uint8_t byte)
{
    const int32_t remainder = byte & 0x0F;
    // The low nibble is the part still to run, in tenths: 0xF3 gives 100 - 30 = 70, 0xF0 gives 100
    // and 0xFA gives 0. For 0xFB the formula would give -10, so remainders above 10 are cut to 0.
    return remainder > 10 ? 0 : 100 - 10 * remainder;
}

std::vector<std::string> DriveSelfTest::StatusRows(uint8_t byte)
{
    // Tested before the nibbles are split, because 0xFF would otherwise decode as a test in
    // progress at 0 percent.
    if (byte == Unreadable)
        return {"Unable to read self-test status."};
    // The shift leaves 0 to 15, matching the 16 texts. For example, 0xF3 gives 15, the in-progress
    // text, and a second row with 70%, while 0x00 gives the first text alone.
    const uint8_t execution = static_cast<uint8_t>(byte >> 4);
    std::vector<std::string> rows{StatusTexts[execution]};
    if (execution == InProgress)
        rows.push_back("Progress = " + ToSignedDecimalString(ProgressPercent(byte)) + "%");
    return rows;
}

void DriveSelfTest::reportSelfTestStatus(TextTable& table)
{
    // The low nibble is used whatever the high one says, so a finished test with byte 0x00 sets
    // the progress to 100. An unreadable byte leaves the progress as it was.
    if (statusByte != Unreadable)
        SetProgress(ProgressPercent(statusByte));
    for (const std::string& row : StatusRows(statusByte))
        table.AddRow(row);
}

// Settles the mode before the action, so an unknown mode gives InvalidArguments even when the
// action is unknown too. A null cli turns off the console output and rules out the status action,
// whose result is a printed table.
int DriveSelfTest::Runner(Device* device, const std::string& action, const std::string& mode, ZydCLI* cli,
                          RunnerContext* context)
{
    int32_t captiveMode = 0;
    if (mode == "captive")
        captiveMode = 1;
    else if (!mode.empty() && mode != "offline")
        return Status::InvalidArguments;

    FeatureCallbacks* featureCallbacks = context != nullptr ? context->callbacks : nullptr;
    std::unique_ptr<DriveSelfTest> test;
    if (action == "short")
    {
        Log(__LINE__, "Runner", LogInfo, "Short self-test routine selected.");
        test = std::make_unique<ShortSelfTest>(device, captiveMode, featureCallbacks);
    }
    else if (action == "extended")
    {
        Log(__LINE__, "Runner", LogInfo, "Extended self-test routine selected.");
        test = std::make_unique<ExtendedSelfTest>(device, captiveMode, featureCallbacks);
    }
    else if (action == "conveyance")
    {
        Log(__LINE__, "Runner", LogInfo, "Conveyance self-test routine selected.");
        test = std::make_unique<ConveyanceSelfTest>(device, captiveMode, featureCallbacks);
    }
    else if (action == "status")
    {
        if (cli == nullptr)
            return Status::InvalidSelfTest;
        // Sub-command 0 is not sent to the drive, since the status branch never calls Execute.
        test = std::make_unique<DriveSelfTest>(device, 0, captiveMode, featureCallbacks);
    }
    else
    {
        Log(__LINE__, "Runner", LogInfo, "Unkown self-test routine selected: " + action);
        return Status::InvalidSelfTest;
    }
    // The constructor has already run the eligibility checks, so a drive that fails one is turned
    // away before a command is sent.
    if (test->GetStatus() != Status::Ready)
        return test->GetStatus();

    auto printTable = [&test, cli]()
    {
        if (cli == nullptr)
            return;
        TextTable table;
        test->reportSelfTestStatus(table);
        Print(table.ToText());
    };
    if (action != "status")
    {
        const std::string executing = "Executing " + action + " self-test routine.";
        Log(__LINE__, "Runner", LogInfo, executing);
        if (cli != nullptr)
        {
            Print(executing);
            Print("This can take several minutes to complete.");
            if (captiveMode == 0)
            {
                Print("self-test routine is running in offline mode.");
                Print("Use '-self_test status' to query status of the self-test routine.");
            }
        }
        test->Execute();
        // DriveSelfTest::Execute sets SelfTestFailed only in a captive run, and by then it has
        // cached the non-zero byte that the table decodes. After other results there is no failure
        // to explain.
        if (test->GetStatus() == Status::SelfTestFailed)
            printTable();
        return test->GetStatus();
    }
    Log(__LINE__, "Runner", LogInfo, "Getting status of self-test routine.");
    TextTable table;
    // The read has to come before the report, which works from the cached byte. A byte of 0x70
    // still returns Success here: the status tells whether the read worked, and only the table
    // tells how the test ended.
    test->getSelfTestStatus();
    test->reportSelfTestStatus(table);
    Print(table.ToText());
    return test->GetStatus();
}

// ---- Command line ----

CLIParser* DriveSelfTest::GetCLI()
{
    auto* parser = new CLIParser();
    auto* parameter = new CLIParameter(
        OptionName, CLIType::Optional, CLIGroup::Feature,
        "Execute a drive self test routine on the selected drive. Note: self tests can take several minutes to "
        "complete.",
        std::string("-drive_index 1 ") + OptionName + " short");
    parameter->AddArgument("(action)", "(Required) Specify the type of self_test to run, or request status. "
                                       "Supported actions are: short, extended, conveyance, and status.");
    parameter->AddArgument("[mode]", "(Optional) Used to specify mode of the self_test. Available options are "
                                     "offline and captive. Default is offline.");
    parser->AddParameter(parameter);
    return parser;
}

int DriveSelfTest::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    Log(__LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr)
        return Status::InvalidArguments;
    if (!SelectedDrive::NamedByOption(cli, OptionName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    const std::vector<std::string> values = cli->GetValues(OptionName);
    // The first value is the action and the second the mode. An action alone passes an empty mode,
    // which Runner takes as offline.
    if (values.empty() || values.size() > 2)
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    RunnerContext context;
    return ZydCLI::PrintStatus(Runner(device, values[0], values.size() == 2 ? values[1] : "", cli, &context));
}

// ---- Message interface ----

XmlMessaging::Object* DriveSelfTest::GetMethodDescriptor(Device* device)
{
    std::unique_ptr<XmlMessaging::Object> descriptor(
        MessageInterface::NewMethodDescriptor("DriveSelfTest", "Drive Self Test", "advanced", "device"));
    MessageInterface::AddParameter(*descriptor, "SelfTest", "string", true);
    if (device != nullptr)
    {
        // This object exists only to run the eligibility checks; no self-test is started. A RAID
        // volume or a drive without the feature gets no descriptor, and the unique_ptr then frees
        // the one built above. Other failing checks still leave the method described.
        const DriveSelfTest probe(device, 0, nullptr);
        if (probe.GetStatus() == Status::RaidVolume || probe.GetStatus() == Status::FeatureNotSupported)
            return nullptr;
    }
    return descriptor.release();
}

FeatureStatus DriveSelfTest::HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                           std::vector<Device*>& devices, void* a, void* b, void* c)
{
    // The hook has to run before the device is picked: it gets the list by pointer and may narrow
    // it, and OnlyDevice looks at what is left.
    if (context != nullptr)
    {
        RunnerContext::EntryArguments arguments;
        arguments.devices = &devices;
        arguments.passedOn[0] = a;
        arguments.passedOn[1] = b;
        arguments.passedOn[2] = c;
        context->CallEntryHook(1, &arguments);
    }
    Device* device = SelectedDrive::OnlyDevice(devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    const std::string action = MessageInterface::GetParameterValue(request, "SelfTest", "extended");
    // The mode is fixed to captive, so the caller waits for the test's end and gets its outcome.
    // With no cli nothing is printed, and the action "status" comes back as InvalidSelfTest.
    return Runner(device, action, "captive", nullptr, context);
}
