/*
 * Erases a SATA drive with the ATA security commands, which work only once a password has been
 * set. Construction settles eligibility, and Runner passes the status to the shared maintenance
 * road, which leads to Execute. SecureEraseProcess then sets the tool's password, prepares, erases
 * and removes the password, in that fixed order. A guard object covers exceptions from the moment
 * before the password is set, and passwordMayRemain_ tells Runner whether the drive could still
 * hold it. The commands that carry a password share SendBlock, which builds and wipes the sector.
 */
#include "features/maintenance/SecureErase.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/Confirm.h"
#include "cli/EligibilityCheck.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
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
#include "features/maintenance/SecureEraseCleanUp.h"
#include "features/maintenance/SecureErasePassword.h"
#include "features/maintenance/SecureEraseSignalBlock.h"
#include "products/Products.h"

namespace
{
using DeviceManagement::CommandSet_ATA;
using DeviceManagement::DataBuffer;
using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "SecureErase";
const char* const OptionName = "-secure_erase";

enum Command
{
    SetPassword,
    Unlock,
    DisablePassword,
    EraseUnit,
};

// The default branch erases, so a command added to the enum needs its own case here; without one
// it would send ERASE UNIT.
int32_t SendCommand(CommandSet_ATA& ata, int command, DataBuffer block)
{
    switch (command)
    {
    case SetPassword:
        return ata.ataSecuritySetPassword(block);
    case Unlock:
        return ata.ataSecurityUnlock(block);
    case DisablePassword:
        return ata.ataSecurityDisablePassword(block);
    default:
        return ata.ataSecurityEraseUnit(block);
    }
}
} // namespace

// Eligibility is settled during construction, so GetStatus can be asked at once.
SecureErase::SecureErase(Device* device, bool force, bool enhanced, FeatureCallbacks* featureCallbacks)
    : Function(device, featureCallbacks), force_(force), enhanced_(enhanced)
{
    SecureErase::Initialize();
}

// Without an enhanced choice the feature runs the normal erase.
SecureErase::SecureErase(Device* device, bool force, FeatureCallbacks* featureCallbacks)
    : SecureErase(device, force, false, featureCallbacks)
{
}

SecureErase::~SecureErase() = default;

void SecureErase::Initialize()
{
    using Check = EligibilityCheck::Check;
    // Read ahead of the rows because one of them captures it by reference. The null test is needed
    // since NoDevice has not been evaluated yet. A state of "Unknown" is refused just like an
    // active one.
    const std::string opal = device != nullptr ? device->GetStringAttribute(DevAttr::OpalState) : "";
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        Check::RAID,
        Check::NotMakers,
        Check::RAIDMember,
        {[this] { return IsNVMeProductLine(device->GetStringAttribute(DevAttr::Product)); },
         Status::FeatureNotSupported},
        {[this] { return ataCommandSet == nullptr; }, Status::CannotCommunicate},
        Check::StorageSpaceMember,
        Check::Fault,
        {[&opal] { return opal == "Opal Activated" || opal == "Session Started" || opal == "Unknown"; },
         Status::OpalActive},
        {[this]
         {
             // Missing security support refuses only when the device carries no error string; with
             // one, this row passes and the later checks decide.
             return !device->GetBoolAttribute(DevAttr::SecuritySupported) &&
                    device->GetStringAttribute(DevAttr::ErrorString).empty();
         },
         Status::SecurityNotSupported},
        // Security enabled or frozen refuses whether or not partitions show: going on would
        // replace an owner's password or spend the drive's unlock attempts.
        {[this] { return device->GetBoolAttribute(DevAttr::SecurityEnabled); }, Status::EraseSecurityEnabled},
    };
    FeatureStatus result = EligibilityCheck::FirstFailing(device, rows);
    if (result == Status::Ready && IsSecurityFrozen())
    {
        // The early return keeps EraseStandbyFailed from being replaced below. A standby that went
        // through still ends as SecurityFrozen, because the frozen attribute is not read again
        // here.
        if (!SendStandbyImmediate())
        {
            SetStatus(Status::EraseStandbyFailed);
            return;
        }
        result = Status::SecurityFrozen;
    }
    else if (result == Status::Ready)
        result = MaintenanceRun::PartitionGate(device, force_);
    SetStatus(result);
    LogInitialized(SourceName);
}

bool SecureErase::IsSecurityFrozen() const
{
    return drive != nullptr && device->GetBoolAttribute(DevAttr::SecurityFrozen);
}

// SecureEraseProcess sets status and state itself on each of its endings, so nothing is translated
// here.
bool SecureErase::Execute()
{
    if (!MaintenanceRun::ConnectedWithoutPartitions(*this, device, SourceName, force_))
        return false;
    return SecureEraseProcess();
}

// A null message means the caller has already logged the reason. The status set here may still be
// replaced by a more specific one once the clean-up result is known.
void SecureErase::Fail(FeatureStatus code, const char* message)
{
    if (message != nullptr)
        Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogError, message);
    SetStatus(code);
    SetState(FeatureState::Failed);
}

// Speaks of the most recent command on the command set, so ask before sending another one.
bool SecureErase::LastMetUnitAttention() const
{
    return ataCommandSet != nullptr && ataCommandSet->LastMetUnitAttention();
}

bool SecureErase::LastTimedOut() const
{
    return ataCommandSet != nullptr && ataCommandSet->LastTimedOut();
}

// Returns whether DISABLE PASSWORD was accepted; a refused UNLOCK alone is no failure. Another try
// is made only after a unit attention, which signals an event such as a reset. With progress false
// the percentage is left alone, and guarded swallows exceptions from UNLOCK only.
bool SecureErase::RemovePassword(const std::string& password, bool progress, bool guarded)
{
    // The password is the tool's own, so sending the pair again cannot harm; after a reset the
    // drive is locked and only a new UNLOCK lets DISABLE PASSWORD take.
    for (int attempt = 1; attempt <= CleanUpTries; ++attempt)
    {
        bool unlocked = false;
        bool attention = false;
        const auto unlock = [&]
        {
            unlocked = SendUnlock(password);
            // Must be asked here, before DISABLE PASSWORD becomes the last command and hides what
            // happened to UNLOCK.
            attention = !unlocked && LastMetUnitAttention();
        };
        // On the way out nothing may escape before DISABLE PASSWORD has gone out.
        if (guarded)
        {
            // A throw leaves both flags false, so it is logged as a refused UNLOCK without
            // attention, and the loop goes on to DISABLE PASSWORD.
            try
            {
                unlock();
            }
            catch (...)
            {
            }
        }
        else
            unlock();
        if (progress)
            SetProgress(95);
        const bool disabled = SendDisablePassword(password);
        // Attention on either command justifies another try, so the earlier finding is kept rather
        // than overwritten.
        attention = attention || (!disabled && LastMetUnitAttention());
        Logger::Log(SourceName, __LINE__, "SecureEraseProcess", disabled ? LogInfo : LogWarning,
                    "Removing the tool's password, try " + std::to_string(attempt) + " of " +
                        std::to_string(CleanUpTries) + ": Unlock " + (unlocked ? "taken" : "refused") +
                        ", Disable Password " + (disabled ? "taken" : "refused") +
                        (attention ? " (the drive reported a unit attention)" : "") + ".");
        // A refusal without attention is final: sending the same pair again would only meet the
        // same answer. If UNLOCK met an attention and DISABLE PASSWORD was refused, the next try
        // starts with a new UNLOCK.
        if (disabled || !attention)
            return disabled;
    }
    // Reached when the last permitted try was refused and still showed a unit attention.
    return false;
}

// Raises passwordMayRemain_ on failure but never clears it, relying on SecureEraseProcess to have
// reset it at the start. The status is left alone, and progress reaches 100 whether or not the
// password came off.
void SecureErase::CleanUp(const std::string& password)
{
    if (!RemovePassword(password, true, false))
    {
        passwordMayRemain_ = true;
        Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogWarning,
                    "Disable Password was refused; the drive may still hold the tool's password.");
    }
    SetProgress(100);
}

void SecureErase::CleanUpOnTheWayOut(const std::string& password, int32_t timeout)
{
    // The exception may have come while the long erase time-out was in force, so the ordinary one
    // is restored before any removal command goes out.
    device->SetTimeout(timeout);
    // Set before the attempt so that an exception inside it leaves the cautious answer standing.
    passwordMayRemain_ = true;
    // DISABLE PASSWORD goes out whatever became of UNLOCK.
    if (RemovePassword(password, false, true))
        passwordMayRemain_ = false;
    Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogWarning,
                passwordMayRemain_ ? "The erase ended early and Disable Password was refused; the drive may still "
                                     "hold the tool's password."
                                   : "The erase ended early; the tool's password was removed.");
}

// Read once and kept, so the estimate Runner prints and the time-out given to ERASE UNIT rest on
// the same reading.
SecureEraseTime::Estimate SecureErase::EraseTime()
{
    if (!eraseTimeRead_)
    {
        eraseTime_ = SecureEraseTime::Read(device, enhanced_);
        eraseTimeRead_ = true;
    }
    return eraseTime_;
}

// Runs the whole sequence and returns true only after ERASE UNIT succeeded. Up to the guard below
// the drive's security state is untouched and a plain return is enough; after it each ending must
// remove the password and then disarm the guard.
bool SecureErase::SecureEraseProcess()
{
    const std::string password = SecureErasePassword::Get();
    // Both flags describe this run only, so they are cleared in case the object is executed again.
    passwordMayRemain_ = false;
    eraseTimedOut_ = false;
    if (IsSecurityFrozen())
    {
        Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogError, "Security freeze detected. Failing.");
        // The result is ignored because the run ends as SecurityFrozen either way.
        SendStandbyImmediate();
        Fail(Status::SecurityFrozen, nullptr);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogInfo, "Security freeze not detected.");
    SetProgress(1);
    // No password has been set yet, so this cancel has nothing to remove.
    if (IsCanceled())
    {
        Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogWarning, "Canceled");
        SetStatus(Status::Canceled);
        SetState(FeatureState::NotCompleted);
        return false;
    }
    // Read before SET PASSWORD: ERASE UNIT gets the drive's own time, never less.
    const int32_t eraseTimeout = SecureEraseTime::TimeoutSeconds(EraseTime());

    // From here every return has sent DISABLE PASSWORD; no interrupt may end the run before it.
    const SecureEraseSignalBlock interruptsHeld;
    // Armed before SET PASSWORD goes out, so an exception from here on still removes it. Every
    // ordinary ending below removes the password in its own order and then disarms it.
    const int32_t savedTimeout = device->GetTimeout();
    // Declared after interruptsHeld and therefore destroyed before it, so the clean-up on an
    // exception still runs with interrupts held. Swapping the two declarations would lose that.
    // The password is captured by reference and outlives the guard because it is declared earlier.
    SecureEraseCleanUp onTheWayOut([this, &password, savedTimeout] { CleanUpOnTheWayOut(password, savedTimeout); });
    // Removal is tried even after a failed SET PASSWORD, since a failed answer does not prove that
    // the drive kept no password.
    if (!SendSetPassword(password))
        return FailAndRemovePassword(password, onTheWayOut, Status::SecuritySetPasswordFailed, "Security enable failed.",
                                     Status::SetPasswordFailedPasswordMayRemain);
    Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogInfo, "ATA security is now enabled.");
    SetProgress(3);
    MaintenanceSleep::Sleep(1);
    SetProgress(10);
    SendStandbyImmediate();

    // ATA expects ERASE UNIT to follow ERASE PREPARE directly. Do not add another drive command
    // between here and SendEraseUnit; the standby command is sent beforehand for that reason.
    if (!SendErasePrepare())
        return FailAndRemovePassword(password, onTheWayOut, Status::SecureErasePrepareFailed, "Erase Prepare failed.",
                                     Status::ErasePrepareFailedPasswordMayRemain);
    Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogInfo, "Erase Prepare successful.");
    SetProgress(20);
    // Gives two chances to cancel around a single pause: the first pass checks, sleeps and moves
    // progress to 40, and the second only checks. After that the erase starts and is no longer
    // interrupted by a cancel.
    for (int pause = 0; pause < 2; ++pause)
    {
        if (IsCanceled())
        {
            Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogWarning, "Canceled");
            SetStatus(Status::Canceled);
            SetState(FeatureState::NotCompleted);
            // Called directly instead of through CleanUp so that a canceled run does not show
            // progress moving on to 95 and 100.
            if (!RemovePassword(password, false, false))
            {
                // The host that called it off must learn that the drive may lock at the next
                // power cycle: plain "Canceled." would not say so.
                passwordMayRemain_ = true;
                Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogWarning,
                            "Canceled, and Disable Password was refused; the drive may still hold the tool's "
                            "password.");
                SetStatus(Status::CanceledPasswordMayRemain);
            }
            onTheWayOut.Done();
            return false;
        }
        if (pause == 0)
        {
            MaintenanceSleep::Sleep(1);
            SetProgress(40);
        }
    }

    device->SetTimeout(eraseTimeout);
    const bool erased = SendEraseUnit(password);
    // Asked before any clean-up command is sent, since LastTimedOut concerns the latest command.
    eraseTimedOut_ = !erased && LastTimedOut();
    // Restored before the clean-up so that UNLOCK and DISABLE PASSWORD do not inherit the long
    // erase time-out. If the erase throws, CleanUpOnTheWayOut restores it instead.
    device->SetTimeout(savedTimeout);
    // A time-out keeps 327 whatever the clean-up finds: it already says the password may remain.
    if (eraseTimedOut_)
        return FailAndRemovePassword(password, onTheWayOut, Status::SecureEraseTimedOut,
                                     "Erase failed: no answer within " + std::to_string(eraseTimeout) +
                                         " s; the drive may still be erasing.",
                                     Status::SecureEraseTimedOut);
    if (!erased)
        return FailAndRemovePassword(password, onTheWayOut, Status::SecureEraseUnitFailed, "Erase failed.",
                                     Status::EraseUnitFailedPasswordMayRemain);
    Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogInfo, "Erased successfully.");
    SetProgress(90);
    SendStandbyImmediate();
    // Success stands even if DISABLE PASSWORD is refused afterwards, because CleanUp changes only
    // the flag and the progress.
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    Logger::Log(SourceName, __LINE__, "SecureEraseProcess", LogInfo, "Passed.");
    CleanUp(password);
    onTheWayOut.Done();
    // A drive that erased has dropped the password itself; only a failed run can leave it set.
    passwordMayRemain_ = false;
    return true;
}

// The shared ending for failures after the guard is armed; it returns false so callers can return
// it directly. The guard stays armed through CleanUp and is released only afterwards. For
// instance, SecureErasePrepareFailed becomes ErasePrepareFailedPasswordMayRemain when the password
// could not be removed, whereas equal codes leave the status as it was.
bool SecureErase::FailAndRemovePassword(const std::string& password, SecureEraseCleanUp& onTheWayOut,
                                        FeatureStatus code, const std::string& message, FeatureStatus remainsCode)
{
    Fail(code, message.c_str());
    CleanUp(password);
    onTheWayOut.Done();
    if (passwordMayRemain_ && remainsCode != code)
        SetStatus(remainsCode);
    return false;
}

void SecureErase::FillParameterBlock(uint8_t* block, uint32_t size, const std::string& password, bool enhancedBit)
{
    // 34 bytes cover the two bytes ahead of the password and a 32-byte password field. A null or
    // smaller block is left untouched.
    if (block == nullptr || size < 34)
        return;
    // Zeroing first pads a short password: five characters fill bytes 2 to 6 and the rest of the
    // field stays zero. The padding must be the same for every command, or the drive would see a
    // different password.
    std::memset(block, 0, size);
    if (enhancedBit)
        block[0] = 0x02;
    std::memcpy(block + 2, password.data(), std::min<size_t>(password.size(), SecureErasePassword::MaximumBytes));
}

// Reduces the result to accepted or not; the raw code goes only to the debug log. Without an ATA
// command set nothing is sent and the answer is false.
bool SecureErase::SendBlock(const char* name, int command, const std::string& password, bool enhancedBit)
{
    auto* ata = dynamic_cast<CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr)
        return false;
    MaintenanceSector block(device);
    FillParameterBlock(block.Data(), block.Size(), password, enhancedBit);
    const int32_t result = SendCommand(*ata, command, block.Buffer());
    // Wipes the password from the sector as soon as the command has returned.
    block.Clear();
    Logger::Log(SourceName, __LINE__, name, LogDebug, std::string(name) + " returned " + std::to_string(result));
    return result == Status::Success;
}

bool SecureErase::SendSetPassword(const std::string& password)
{
    return SendBlock("SendSetPassword", SetPassword, password, false);
}

bool SecureErase::SendUnlock(const std::string& password)
{
    return SendBlock("SendUnlock", Unlock, password, false);
}

bool SecureErase::SendDisablePassword(const std::string& password)
{
    return SendBlock("SendDisablePassword", DisablePassword, password, false);
}

bool SecureErase::SendEraseUnit(const std::string& password)
{
    // Only this command passes on the enhanced choice. The others send false, which leaves byte 0
    // at zero.
    return SendBlock("SendEraseUnit", EraseUnit, password, enhanced_);
}

bool SecureErase::SendErasePrepare()
{
    auto* ata = dynamic_cast<CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr)
        return false;
    // ERASE PREPARE transfers no data, so this sector only satisfies the call's buffer parameter
    // and needs no password.
    MaintenanceSector scratch(device);
    return ata->ataSecurityErasePrepare(scratch.Buffer()) == Status::Success;
}

CLIParser* SecureErase::GetCLI()
{
    auto* parser = new CLIParser();
    // A plain flag takes no value, so the command line has no way to ask for the enhanced erase.
    auto* parameter = new CLIParameter(
        OptionName, CLIType::Flag, CLIGroup::Feature,
        "Secure erase the selected drive. The Tool will prompt prior to issuing the secure erase.",
        std::string("-drive_index 1 ") + OptionName);
    parameter->AddDescription("WARNING! SECURE ERASE WILL ERASE ALL DATA ON THE DRIVE!");
    parser->AddParameter(parameter);
    return parser;
}

int SecureErase::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    if (!MaintenanceRun::CommandLineReady(cli, OptionName, devices, SourceName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    RunnerContext context;
    // The final false selects the normal erase; in this class only RunCIM passes an enhanced
    // choice on to Runner.
    return ZydCLI::PrintStatus(Runner(devices.front(), cli, &context, cli->IsPresent("-force"), false));
}

int SecureErase::Runner(Device* device, ZydCLI* cli, RunnerContext* context, bool force, bool enhanced)
{
    // Built unforced so that the status still reports partitions; the user's force is passed to
    // the road on its own.
    SecureErase feature(device, false, enhanced, context != nullptr ? context->callbacks : nullptr);
    const FeatureStatus status = feature.GetStatus();
    // The estimate is printed before the road is run, and only when the status and force allow the
    // run to go on.
    if (cli != nullptr && MaintenanceRun::MayProceed(status, force))
        std::cout << SecureEraseTime::Describe(feature.EraseTime()) << std::endl;
    const bool onCommandLine = cli != nullptr;
    MaintenanceRun::Road road = MaintenanceRun::DriveRoad(
        device, status, force, onCommandLine, "Unable to Secure Erase the selected drive.",
        "WARNING! You have selected to secure erase the drive!", "Proceed with the secure erase?");
    // Raises force after the road's checks so that the gate in Execute accepts a decision already
    // made. The callbacks hold references to locals and must be used before Runner returns.
    road.checked = [&] { feature.SetForce(true); };
    road.command = [&]
    {
        if (onCommandLine)
        {
            std::cout << "Secure Erasing the drive..." << std::endl;
            std::cout << InterruptsWaitLine << std::endl;
        }
        const bool erased = feature.Execute();
        if (onCommandLine)
        {
            // This is the status from construction, so the hint appears only when partitions were
            // found before the erase and the run went on regardless.
            if (erased && status == Status::PartitionsFound)
                std::cout << "Please power cycle the drive or system in order to update the partition list"
                          << std::endl;
            if (!erased && feature.PasswordMayRemain())
                std::cout << PasswordMayRemainWarning << std::endl;
        }
    };
    return MaintenanceRun::Erase(feature, road);
}

XmlMessaging::Object* SecureErase::GetCimMethod(Device* device)
{
    auto descriptor = std::make_unique<XmlMessaging::Object>();
    descriptor->SetProperty("type", "method");
    descriptor->SetProperty("name", "SecureErase");
    descriptor->SetProperty("description", "blah blah blah secure erase");
    descriptor->SetProperty("displayName", "Secure Erase");
    descriptor->SetProperty("prompt", "True");
    descriptor->SetProperty("category", "advanced");
    descriptor->SetProperty("targetType", "device");
    MessageInterface::AddParameter(*descriptor, "EnhancedErase", "boolean", false);
    MessageInterface::AddParameter(*descriptor, "force", "boolean", false);
    if (device == nullptr)
        return descriptor.release();
    // Unforced, so a partition finding stays in the status that is added to the descriptor below.
    // Building the probe runs Initialize, which sends a standby command to a drive whose security
    // is frozen.
    const SecureErase probe(device, false, false, nullptr);
    const FeatureStatus status = probe.GetStatus();
    // These statuses hide the method altogether. Other refusals, such as SecurityFrozen, still
    // list it together with the status.
    if (status == Status::CannotCommunicate || status == Status::NotVendorDrive || status == Status::RaidVolume)
        return nullptr;
    MaintenanceRun::AddStatusList(*descriptor, status);
    return descriptor.release();
}

FeatureStatus SecureErase::RunCIM(RunnerContext* context, XmlMessaging::Element* request,
                                  std::vector<Device*>& devices)
{
    Device* device = MaintenanceRun::EnterMessage(context, devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    // Both options need the exact text "True"; "true" leaves them off.
    const bool enhanced = MessageInterface::GetParameterValue(request, "EnhancedErase") == "True";
    const bool force = MessageInterface::GetParameterValue(request, "force") == "True";
    return Runner(device, nullptr, context, force, enhanced);
}
