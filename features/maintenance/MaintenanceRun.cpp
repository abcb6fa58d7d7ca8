/*
 * Carries a destructive maintenance run from its eligibility status to its command. Erase sets the
 * order: the road's refusal step, which gates the status and asks the user, then a fresh check of
 * the drive that fills a disk claim, then the road's callbacks while that claim is still held.
 * DriveRoad prepares such a road for a whole drive and leaves the command to the caller. The other
 * helpers are steps for a feature's Execute and for the command line and message entries.
 */
#include "features/maintenance/MaintenanceRun.h"

#include <iostream>

#include "cli/Confirm.h"
#include "cli/EligibilityCheck.h"
#include "cli/Feature.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/XmlList.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/PartitionCheck.h"

using DeviceManagement::DiskClaim;
using DeviceManagement::PartitionCheck;

bool MaintenanceRun::MayProceed(FeatureStatus status, bool force)
{
    // PartitionsFound passes here because it is a matter for the user's consent; Refusal still
    // returns it when there is no command line to ask on and no force. FileReadFailed passes only
    // with force, and any other status stops the run even then.
    return status == Status::Ready || status == Status::PartitionsFound || (force && status == Status::FileReadFailed);
}

bool MaintenanceRun::Stopped(FeatureStatus status, bool force, bool onCommandLine, const char* unable)
{
    if (MayProceed(status, force))
        return false;
    if (onCommandLine && unable != nullptr)
        std::cout << unable << std::endl;
    return true;
}

bool MaintenanceRun::Confirmed(const std::string& selected, const std::string& extra, bool partitions,
                               const std::string& question)
{
    std::string warning = selected;
    if (!extra.empty())
        warning += "\n" + extra;
    warning += partitions ? "\nWARNING! Tool has detected a partition on the drive! " : " ";
    return Confirm(warning, question);
}

std::optional<FeatureStatus> MaintenanceRun::Refusal(FeatureStatus status, bool force, bool onCommandLine,
                                                     const char* unable, const std::function<bool()>& confirm)
{
    if (Stopped(status, force, onCommandLine, unable))
        return status;
    // Force is looked at only after Stopped, so it skips the question but does not override a
    // status that MayProceed rejects.
    if (force)
        return std::nullopt;
    // Nobody can be asked here, so PartitionsFound, which got past Stopped, becomes the refusal
    // and only Ready goes on.
    if (!onCommandLine)
        return status != Status::Ready ? std::optional<FeatureStatus>(status) : std::nullopt;
    if (!confirm())
        return Status::CanceledBeforeStart;
    return std::nullopt;
}

std::optional<FeatureStatus> MaintenanceRun::Refusal(FeatureStatus status, bool force, bool onCommandLine,
                                                     const char* unable, const std::string& selected,
                                                     const std::string& question)
{
    // Capturing by reference is fine because the question is asked before this call returns.
    return Refusal(status, force, onCommandLine, unable,
                   [&] { return Confirmed(selected, "", status == Status::PartitionsFound, question); });
}

bool MaintenanceRun::CommandLineReady(ZydCLI* cli, const char* option,
                                      const std::vector<DeviceManagement::Device*>& devices, const char* source,
                                      int32_t line)
{
    Logger::Log(source, line, "RunCLI", LogInfo, "Start");
    return SelectedDrive::NamedByOption(cli, option, devices);
}

bool MaintenanceRun::Connected(Feature& feature, DeviceManagement::Device* device, const char* source,
                               int32_t line)
{
    return feature.OpenRun(
        source, "Execute", [device] { return device != nullptr && device->TestDevice(); }, LogError, line);
}

bool MaintenanceRun::ConnectedWithoutPartitions(Feature& feature, DeviceManagement::Device* device,
                                                const char* source, bool skipPartitionCheck, int32_t line)
{
    if (!Connected(feature, device, source, line))
        return false;
    // Every answer but NoPartitions stops the run, so a check that could not be made counts like a
    // partition that was found.
    if (!skipPartitionCheck && PartitionCheck::ForDrive(device) != Status::NoPartitions)
    {
        feature.SetStatus(Status::CommunicationFailed);
        feature.SetState(FeatureState::Failed);
        return false;
    }
    return true;
}

MaintenanceRun::Check MaintenanceRun::DriveCheck(DeviceManagement::Device* device)
{
    // The closure keeps the bare device pointer, so the device must outlive every road that holds
    // this check.
    return [device](DiskClaim& claim, std::vector<std::string>& users, PartitionCheck::Mode mode)
    { return PartitionCheck::ForDrive(device, &claim, &users, mode); };
}

namespace
{
// The check again just before the command, for a run past its consent; the disks it finds free
// stay in `claim`. True when the command may be sent.
bool Rechecked(Feature& feature, const MaintenanceRun::Road& road, DiskClaim& claim)
{
    // Only a drive shown as Ready was free when the user agreed, so only then is a use found now
    // news to them. With force, or after a consent that already named a partition, the check runs
    // as HoldOnly and its answer is ignored.
    const bool checkUse = !road.force && road.shown == Status::Ready;
    std::vector<std::string> found;
    const int32_t answer =
        road.check(claim, found, checkUse ? PartitionCheck::Mode::Check : PartitionCheck::Mode::HoldOnly);
    if (!checkUse || answer == Status::NoPartitions)
        return true;
    // The run ends here, so the disks are let go before the reports are written.
    claim.Release();
    std::string users;
    // Two users "A" and "B" become "A; B"; an empty list leaves the text empty, and the messages
    // below then speak of a partition instead.
    for (const std::string& user : found)
        users += (users.empty() ? "" : "; ") + user;
    Logger::Log("MaintenanceRun", __LINE__, "Rechecked", LogError,
                answer == Status::PartitionsFound
                    ? "The drive came into use after the consent (" + (users.empty() ? "a partition" : users) +
                          "); nothing is erased."
                    : "Whether the drive is in use cannot be read just before the erase; nothing is erased.");
    if (road.onCommandLine && answer == Status::PartitionsFound)
        std::cout << "Stopped before erasing: the drive came into use after the question: "
                  << (users.empty() ? "it shows a partition" : users) << "." << std::endl;
    else if (road.onCommandLine && answer == Status::PartitionCheckFailed)
        std::cout << "Stopped before erasing: whether the drive is in use can no longer be read." << std::endl;
    // Erase returns the feature's status after a failed recheck, so it has to be set here or the
    // caller would see the earlier one.
    feature.SetStatus(Status::CommunicationFailed);
    feature.SetState(FeatureState::Failed);
    return false;
}
} // namespace

FeatureStatus MaintenanceRun::Erase(Feature& feature, const Road& road)
{
    if (road.refusal)
    {
        // A refusal returns before any disk is claimed and leaves the feature's own status as it
        // was; the caller learns the reason from the return value alone.
        if (const std::optional<FeatureStatus> refused = road.refusal())
            return *refused;
    }
    // The disks are held from their check on until the command and its polling have returned:
    // the claim lives in this scope, so no feature can let it go sooner.
    DiskClaim claim;
    if (!Rechecked(feature, road, claim))
        return feature.GetStatus();
    // Runs after the recheck has passed and before the command, with the claim already in place.
    if (road.checked)
        road.checked();
    if (road.command)
        road.command();
    return feature.GetStatus();
}

MaintenanceRun::Road MaintenanceRun::DriveRoad(DeviceManagement::Device* device, FeatureStatus status, bool force,
                                               bool onCommandLine, const char* unable, std::string selected,
                                               std::string question)
{
    Road road;
    road.shown = status;
    road.force = force;
    road.onCommandLine = onCommandLine;
    // Captured by value because the road is used after this function has returned. For unable only
    // the pointer is copied, so its text must live as long as the road; a string literal does.
    road.refusal = [=] { return Refusal(status, force, onCommandLine, unable, selected, question); };
    road.check = DriveCheck(device);
    return road;
}

FeatureStatus MaintenanceRun::PartitionGate(DeviceManagement::Device* device, bool skipPartitionCheck)
{
    // Skipping yields Ready without querying the drive at all.
    return skipPartitionCheck ? Status::Ready : EligibilityCheck::PartitionGate(PartitionCheck::ForDrive(device));
}

DeviceManagement::Device* MaintenanceRun::EnterMessage(RunnerContext* context,
                                                       const std::vector<DeviceManagement::Device*>& devices)
{
    if (context != nullptr)
        context->CallEntryHook(1);
    return SelectedDrive::OnlyDevice(devices);
}

void MaintenanceRun::AddStatusList(XmlMessaging::Object& descriptor, FeatureStatus status)
{
    auto* list = new XmlMessaging::List();
    list->SetProperty("type", "status");
    // The list is attached while still empty; the entry pushed into it below is seen through the
    // same pointer.
    descriptor.Lists.push_back(list);
    auto* entry = new XmlMessaging::Object();
    auto* value = new XmlMessaging::Property();
    value->SetProperty("type", "uint8");
    value->Value = std::to_string(status);
    entry->Properties.push_back(value);
    list->Objects.push_back(entry);
}
