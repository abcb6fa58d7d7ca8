/*
 * Erases a SATA drive through the ATA sanitize commands and follows the work by polling.
 * Construction settles eligibility and leaves a status; Runner hands that status and the user's
 * force choice to the shared maintenance road, whose callbacks set force and call Execute. Execute
 * passes a gate, SanitizeProcess sends the command, and GetSanitizeResult polls for the outcome.
 * The drive's answers are read from the device's last response, so each read must follow the
 * command it concerns. The command line and the message interface both end in Runner.
 */
#include "features/maintenance/Sanitize.h"

#include <iostream>
#include <memory>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/Confirm.h"
#include "cli/EligibilityCheck.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/Status.h"
#include "core/XmlList.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "features/maintenance/MaintenanceRun.h"
#include "features/maintenance/MaintenanceSector.h"
#include "features/maintenance/MaintenanceSleep.h"
#include "products/Products.h"

namespace
{
using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "Sanitize";
const char* const OptionName = "-sanitize";

// SANITIZE STATUS EXT output: Count 15:8 (previous image byte 1) and the progress indicator in
// LBA 15:0 of the current image.
constexpr size_t CountHighByte = 9;
// After a successful status command bytes 2 and 3 hold the progress indicator; after an ATA error
// byte 2 holds the failure reason instead.
constexpr size_t LbaLowByte = 2;
constexpr size_t LbaMidByte = 3;
constexpr uint8_t InProgressBit = 0x40; // Count bit 14
constexpr uint8_t FrozenBit = 0x20;     // Count bit 13

// An ATA error completion: the drive answered, so its returned registers are its own.
bool IsAtaError(int32_t result)
{
    return result == Status::AtaFailed || result == Status::LsiAtaFailed;
}

// A missing image or an index past its end reads as 0, so callers need no bounds check of their
// own. For example, index 9 of an 8-byte image gives 0.
uint8_t ResponseByte(const Device* device, size_t index)
{
    uint32_t size = 0;
    const uint8_t* image = device->GetLastResponse(&size);
    return image != nullptr && index < size ? image[index] : 0;
}

struct ReasonRow
{
    uint8_t reason;
    FeatureStatus status;
};
constexpr ReasonRow ReasonTable[] = {
    {0, Status::SanitizeReasonNotReported}, // reason not reported
    {1, Status::SanitizeUnsuccessful}, // sanitize command unsuccessful
    {2, Status::SanitizeUnsupported}, // invalid or unsupported feature value
    {3, Status::SanitizeFrozen}, // device in frozen state
};
} // namespace

// Eligibility is settled before the caller gets the object, so GetStatus is meaningful straight
// after construction. The qualified call reflects that no override in a derived class could run at
// this point.
Sanitize::Sanitize(Device* device, bool force, bool crypto, FeatureCallbacks* featureCallbacks)
    : Function(device, featureCallbacks), force_(force), crypto_(crypto)
{
    Sanitize::Initialize();
}

// Without a crypto choice the feature uses block erase.
Sanitize::Sanitize(Device* device, bool force, FeatureCallbacks* featureCallbacks)
    : Sanitize(device, force, false, featureCallbacks)
{
}

Sanitize::~Sanitize() = default;

// A reason outside the table, such as 4, falls through to SanitizeUnknownFailure.
FeatureStatus Sanitize::ReasonStatus(uint8_t reason)
{
    for (const ReasonRow& row : ReasonTable)
    {
        if (row.reason == reason)
            return row.status;
    }
    return Status::SanitizeUnknownFailure;
}

void Sanitize::Initialize()
{
    using Check = EligibilityCheck::Check;
    // Row order matters: NoDevice stands ahead of the lambdas that dereference device. Sanitize
    // support is asked before the chosen mode, so a drive with neither is reported as
    // SanitizeUnsupported rather than SanitizeModeUnsupported.
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        Check::RAID,
        Check::NotMakers,
        Check::RAIDMember,
        {[this] { return IsNVMeProductLine(device->GetStringAttribute(DevAttr::Product)); },
         Status::FeatureNotSupported},
        {[this] { return ataCommandSet == nullptr; }, Status::CannotCommunicate},
        {[this] { return !device->GetBoolAttribute(DevAttr::SanitizeSupported); }, Status::SanitizeUnsupported},
        {[this]
         {
             return crypto_ ? !device->GetBoolAttribute(DevAttr::SanitizeCryptoScrambleSupported)
                            : !device->GetBoolAttribute(DevAttr::SanitizeBlockEraseSupported);
         },
         Status::SanitizeModeUnsupported},
        Check::StorageSpaceMember,
        Check::Fault,
        Check::ErrorText,
    };
    FeatureStatus result = EligibilityCheck::FirstFailing(device, rows);
    // The frozen probe sends a command to the drive, so it waits until the rows have passed.
    // Partitions are asked about last, for a drive that is otherwise ready.
    if (result == Status::Ready && IsSanitizeFrozen())
    {
        if (!SendStandbyImmediate())
            SetStatus(Status::StandbyImmediateFailed);
        result = Status::SanitizeFrozen;
    }
    else if (result == Status::Ready)
        result = MaintenanceRun::PartitionGate(device, force_);
    SetStatus(result);
    LogInitialized(SourceName);
}

bool Sanitize::IsSanitizeFrozen()
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr)
        return false;
    MaintenanceSector scratch(device);
    const int32_t result = ata->ataSanitize(scratch.Buffer(), 0);
    // Registers that did not come back from the drive say nothing about it.
    if (result != Status::Success && !IsAtaError(result))
        return false;
    // An ATA error completion still counts here because its registers came from the drive. A high
    // count byte of 0xA0 has bit 0x20 set and means frozen; 0x80 does not.
    return (ResponseByte(device, CountHighByte) & FrozenBit) != 0;
}

bool Sanitize::Execute()
{
    // The gate uses the current force_, which Runner's checked callback may have raised since
    // construction.
    if (!MaintenanceRun::ConnectedWithoutPartitions(*this, device, SourceName, force_))
        return false;
    const FeatureStatus result = SanitizeProcess();
    SetStatus(result);
    // State follows status: Success becomes Passed and every other result, including a cancel or a
    // poll that gave up, becomes Failed.
    SetState(result == Status::Success ? FeatureState::Passed : FeatureState::Failed);
    return result == Status::Success;
}

// An accepted command only starts the erase, so success here is decided by the polling in
// GetSanitizeResult and not by the send.
FeatureStatus Sanitize::SanitizeProcess()
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr)
        return Status::CannotCommunicate;
    MaintenanceSector scratch(device);
    int32_t result = Status::Success;
    if (crypto_)
    {
        Logger::Log(SourceName, __LINE__, "SanitizeProcess", LogInfo, "Sending Sanitize Crypto Scramble.");
        result = ata->ataSanitizeCryptoScramble(scratch.Buffer(), false);
    }
    else
    {
        Logger::Log(SourceName, __LINE__, "SanitizeProcess", LogInfo, "Sending Sanitize Block Erase.");
        result = ata->ataSanitizeBlockErase(scratch.Buffer(), false);
    }
    // A refused command skips the polling. The raw code survives only in the log, since callers
    // get SanitizeUnsuccessful for each such failure.
    if (result != Status::Success)
    {
        Logger::Log(SourceName, __LINE__, "SanitizeProcess", LogError,
                    "Sanitize command failed with error: " + std::to_string(result));
        return Status::SanitizeUnsuccessful;
    }
    return GetSanitizeResult();
}

// Repeats the status command until the drive stops reporting work, the status command fails, the
// user cancels, or the poll limit is reached. The erase itself runs in the drive, so leaving this
// loop does not stop it.
FeatureStatus Sanitize::GetSanitizeResult()
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr)
        return Status::CannotCommunicate;
    MaintenanceSector scratch(device);
    int32_t polls = 0;
    while (true)
    {
        // One sector buffer serves every poll and is zeroed before reuse. The figures below come
        // from the device's last response, not from this buffer.
        scratch.Clear();
        const int32_t result = ata->ataSanitize(scratch.Buffer(), 0);
        if (result != Status::Success)
        {
            if (!IsAtaError(result))
            {
                // No registers came back: whatever the image holds is not this command's reason,
                // and nothing says the drive stopped. It carries on with an accepted sanitize
                // whatever the host does, so the user is told to check before using it.
                Logger::Log(SourceName, __LINE__, "GetSanitizeResult", LogError,
                            "Sanitize Status command failed to reach the drive: " + std::to_string(result) +
                                "; the drive may still be sanitizing.");
                return Status::SanitizePollLost;
            }
            const uint8_t reason = ResponseByte(device, LbaLowByte);
            Logger::Log(SourceName, __LINE__, "GetSanitizeResult", LogError,
                        "Sanitize Status command failed. Getting result for Sanitize Command. Sanitize error code = " +
                            std::to_string(reason));
            return ReasonStatus(reason);
        }

        // The mid byte supplies the upper half: a low byte of 0x34 and a mid byte of 0x12 give
        // 0x1234.
        const uint32_t indicator = ResponseByte(device, LbaLowByte) |
                                   (static_cast<uint32_t>(ResponseByte(device, LbaMidByte)) << 8);
        const uint8_t countHigh = ResponseByte(device, CountHighByte);
        Logger::Log(SourceName, __LINE__, "GetSanitizeResult", LogInfo,
                    "Sanitize Progress Indicator = " + std::to_string(indicator));
        Logger::Log(SourceName, __LINE__, "GetSanitizeResult", LogInfo,
                    "Sanitize Count field = " + std::to_string(countHigh));

        bool running = false;
        // The drive counts as busy only with the in-progress bit set and an indicator other than
        // 0xFFFF. A full indicator therefore ends the wait even while the bit is still set.
        if (indicator != 0xFFFF && (countHigh & InProgressBit) != 0)
        {
            running = true;
            // The percentage shown is not derived from the indicator. Each busy poll adds one
            // until it reaches 80: 79 moves to 80 and 80 stays, leaving the jump to 100 for the
            // end.
            if (GetProgress() <= 79)
                SetProgress(GetProgress() + 1);
        }
        else
            SetProgress(100);

        // A cancel stops only the polling. While the drive is busy it returns SanitizeTimedOut,
        // the status for which Runner prints the warning that sanitizing may go on; Canceled is
        // kept for a drive that no longer reports work.
        if (IsCanceled())
        {
            Logger::Log(SourceName, __LINE__, "GetSanitizeResult", LogWarning, "Canceled");
            return running ? Status::SanitizeTimedOut : Status::Canceled;
        }
        MaintenanceSleep::Sleep(1);
        if (!running)
            return Status::Success;
        // The counter rises before the comparison, so the 300th busy answer gives up. With a
        // one-second pause per poll that is about five minutes, plus the time the commands take.
        if (++polls >= MaximumPolls)
            return Status::SanitizeTimedOut;
    }
}

// The parser is allocated here and handed to the caller. The option is of type Text because RunCLI
// reads the erase type from its value.
CLIParser* Sanitize::GetCLI()
{
    auto* parser = new CLIParser();
    auto* parameter = new CLIParameter(OptionName, CLIType::Text, CLIGroup::Feature,
                                       "Issue an ATA Sanitize command to the selected drive. The Tool will prompt "
                                       "prior to issuing the command.",
                                       std::string("-drive_index 1 ") + OptionName + " block");
    parameter->AddDescription("WARNING! SANITIZE WILL ERASE ALL DATA ON THE DRIVE!");
    parameter->AddArgument("(type)",
                           "(Required) Specify the type of Sanitize erase. Supported values are 'block' and 'crypto'.");
    parameter->AddExample(std::string("-drive_index 1 ") + OptionName + " crypto");
    parser->AddParameter(parameter);
    return parser;
}

// Only the first device is used. front() needs a non-empty list, so the readiness gate must stay
// ahead of it.
int Sanitize::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    if (!MaintenanceRun::CommandLineReady(cli, OptionName, devices, SourceName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    RunnerContext context;
    return ZydCLI::PrintStatus(
        Runner(devices.front(), cli, &context, cli->IsPresent("-force"), cli->GetValue(OptionName)));
}

int Sanitize::Runner(Device* device, ZydCLI* cli, RunnerContext* context, bool force, const std::string& type)
{
    // The match is exact, so "Block" or an empty type is turned away before the feature is built
    // and before any command goes to the drive.
    if (type != "block" && type != "crypto")
        return Status::SanitizeModeUnsupported;
    // Built unforced so that the status still shows what the partition gate found. The user's
    // force goes to the road separately, which can then weigh it against that status.
    Sanitize feature(device, false, type == "crypto", context != nullptr ? context->callbacks : nullptr);
    const FeatureStatus status = feature.GetStatus();
    // An unreadable partition table stops the run unless the user forced it.
    const bool onCommandLine = cli != nullptr;
    MaintenanceRun::Road road = MaintenanceRun::DriveRoad(
        device, status, force, onCommandLine, "Unable to issue sanitize on the selected drive.",
        "WARNING! You have selected to issue Sanatize command!", "Proceed with the sanitize?");
    // Once the road's checks are done, force is raised so that the gate in Execute does not raise
    // the partition question again. This and the command callback capture locals by reference, so
    // the road must not outlive Runner.
    road.checked = [&] { feature.SetForce(true); };
    road.command = [&]
    {
        if (onCommandLine)
        {
            std::cout << "Issuing sanitize..." << std::endl;
            std::cout << "WARNING! Do not power off the drive while sanitize is executing." << std::endl;
        }
        // The return value is not needed because the outcome stays in the feature's status. The
        // warning below also covers a cancel made while the drive was busy, since that shares
        // SanitizeTimedOut.
        feature.Execute();
        if (onCommandLine && feature.GetStatus() == Status::SanitizeTimedOut)
            std::cout << MayStillBeSanitizingWarning << std::endl;
    };
    return MaintenanceRun::Erase(feature, road);
}

// Returns a descriptor the caller must own, or null when the method should not be offered for this
// device. Without a device the general descriptor is returned.
XmlMessaging::Object* Sanitize::GetCimMethod(Device* device)
{
    std::unique_ptr<XmlMessaging::Object> descriptor(MessageInterface::NewMethodDescriptor("Sanitize", "Sanitize"));
    descriptor->SetProperty("prompt", "True");
    descriptor->SetProperty("category", "advanced");
    descriptor->SetProperty("targetType", "device");
    MessageInterface::AddParameter(*descriptor, "SanitizeType", "string", true);
    MessageInterface::AddParameter(*descriptor, "force", "boolean", false);
    if (device == nullptr)
        return descriptor.release();
    // Forced so that partitions do not affect the listing. Building the probe is not passive:
    // Initialize may send the sanitize status command and, on a frozen drive, a standby command.
    const Sanitize probe(device, true, false, nullptr);
    const FeatureStatus status = probe.GetStatus();
    // Only these statuses hide the method; a frozen drive, for example, still lists it. The
    // unique_ptr frees the descriptor on the null return.
    if (status == Status::CannotCommunicate || status == Status::NotVendorDrive || status == Status::RaidVolume ||
        status == Status::FeatureNotSupported)
        return nullptr;
    return descriptor.release();
}

FeatureStatus Sanitize::RunCIM(RunnerContext* context, XmlMessaging::Element* request, std::vector<Device*>& devices)
{
    Device* device = MaintenanceRun::EnterMessage(context, devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    const std::string type = MessageInterface::GetParameterValue(request, "SanitizeType");
    // Only the exact text "True" forces the run; "true" does not.
    const bool force = MessageInterface::GetParameterValue(request, "force") == "True";
    // The null command line tells Runner to print nothing to the console.
    return Runner(device, nullptr, context, force, type);
}
