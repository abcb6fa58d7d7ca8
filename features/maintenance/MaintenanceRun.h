#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/StatusCodes.h"
#include "core/Status.h"
#include "devicemanagement/DiskClaim.h"
#include "devicemanagement/PartitionCheck.h"

class Feature;
struct RunnerContext;
class ZydCLI;

namespace DeviceManagement
{
class Device;
}

namespace XmlMessaging
{
class Object;
}

// The steps every erasing feature's run shares, and the one road from the user's answer to the
// command that every erasing feature takes.
//
// RunCLI starts with CommandLineReady (RunCIM with EnterMessage), and both hand over to the
// feature's Runner. The feature's Initialize ends its eligibility rows with PartitionGate (the
// in-use check, unless the user skipped it). The Runner then hands Erase its Road: its own
// consent (usually Refusal, with Stopped and MayProceed inside it and Confirmed for the
// question), its own check of what the command erases, and its own command. Erase takes them in
// one order that no feature writes itself: the consent; the check again just before the command,
// holding the disks it finds free in a claim that lives in Erase alone; the feature told that the
// check is made; the command and its polling; and only then the disks let go. Secure erase,
// sanitize, trim, format (ATA and NVMe, and set max address through it), write same, delete
// namespace and detach namespace all take it. Execute opens with Connected, or
// ConnectedWithoutPartitions. GetCimMethod adds AddStatusList to the descriptor it builds.
class MaintenanceRun
{
public:
    // 1 (ready) and 13 (partitions) go on to the prompt; 10 (partition table unread) only when
    // the user forced the run.
    static bool MayProceed(FeatureStatus status, bool force);
    // True when the run stops at the status after construction (MayProceed refused it); then
    // `unable` ("Unable to ... the selected drive.") is printed when `onCommandLine` and given.
    static bool Stopped(FeatureStatus status, bool force, bool onCommandLine, const char* unable);

    // Asks `question` after the warning `selected` ("WARNING! You have selected to ...!"), with
    // the partition line when `partitions`, the lines of `extra` between them. True for yes.
    static bool Confirmed(const std::string& selected, const std::string& extra, bool partitions,
                          const std::string& question);

    // The consent between construction and Execute: the run stops where Stopped says so; on the
    // command line an unforced run asks `confirm` (81 when the user says no); on the message path
    // an unforced run goes on only from 1. The status the run stops with, or none when Execute
    // may follow.
    static std::optional<FeatureStatus> Refusal(FeatureStatus status, bool force, bool onCommandLine,
                                                const char* unable, const std::function<bool()>& confirm);
    // The same with the usual prompt: `selected`, the partition line when the status is 13, then
    // `question`.
    static std::optional<FeatureStatus> Refusal(FeatureStatus status, bool force, bool onCommandLine,
                                                const char* unable, const std::string& selected,
                                                const std::string& question);

    // The start of an erasing feature's command-line run: logs its start under `source` at the
    // caller's line; true when a drive is selected, the feature's option is given and there is a
    // device to run on (the run answers 73 otherwise).
    static bool CommandLineReady(ZydCLI* cli, const char* option,
                                 const std::vector<DeviceManagement::Device*>& devices, const char* source,
                                 int32_t line = __builtin_LINE());

    // Appends a method descriptor's "status" list with one entry: the probe's status as a
    // "uint8" value.
    static void AddStatusList(XmlMessaging::Object& descriptor, FeatureStatus status);

    // The connection test at the start of Execute: logs the outcome under `source` at the
    // caller's line; on failure the feature's status becomes 4 and its state failed.
    static bool Connected(Feature& feature, DeviceManagement::Device* device, const char* source,
                          int32_t line = __builtin_LINE());
    // Connected, then, unless the user skipped the partition check, the drive must still show no
    // partitions (a table that appeared, or cannot be read now, fails it with 4 like a lost
    // connection). True when the erase may be sent.
    //
    // Why Execute still checks: no road of the tool reaches an erasing Execute with this check
    // still to make. The command line and the message path both run the feature's Runner, whose
    // Erase has checked, holds the disks and sets the skip flag before Execute; the ATA format runs
    // the secure erase or sanitize it builds with the format's flag, which that road set; set max
    // address formats through the format's Runner. The check stays for a caller that builds an
    // erasing feature and runs Execute itself, without Erase: with the skip flag unset, it cannot
    // erase a drive in use by leaving the road out. SendFormat_NVMe::Execute checks its own gate
    // for the same reason.
    static bool ConnectedWithoutPartitions(Feature& feature, DeviceManagement::Device* device, const char* source,
                                           bool skipPartitionCheck, int32_t line = __builtin_LINE());

    // The check of everything a command erases (PartitionCheck, with the claim, the list of users
    // and the mode handed on): Status::NoPartitions when it may be erased.
    using Check = std::function<int32_t(DeviceManagement::DiskClaim& claim, std::vector<std::string>& users,
                                        DeviceManagement::PartitionCheck::Mode mode)>;
    // The check of the drive's own disks (PartitionCheck::ForDrive).
    static Check DriveCheck(DeviceManagement::Device* device);

    // One feature's road from its question to its command.
    struct Road
    {
        // The status the question was asked on. The user's "y" accepts only what it showed:
        // Status::Ready (a free drive) is checked again just before the command; any other (13
        // after a "y" to the in-use warning, 10 when forced past an unread check), or `force`,
        // skips that check, and the disks are then only held where the kernel lets this process
        // hold them.
        FeatureStatus shown = Status::Ready;
        bool force = false;
        bool onCommandLine = false;
        // The consent (usually Refusal): the status the run stops with, none when the command may
        // follow.
        std::function<std::optional<FeatureStatus>()> refusal;
        // Everything the command erases.
        Check check;
        // Tells the feature that the check is made (its force flag), so its Execute does not check
        // again; may be empty.
        std::function<void()> checked;
        // The command and its polling, and what the run prints around them.
        std::function<void()> command;
    };
    // Takes the road: the consent; then the check again, the disks found free held from their
    // probe on. A disk in use now, or a check that cannot read now, stops the run before the
    // command: status 4 and state failed, and on the command line a line that names what came
    // into use. Otherwise the feature is told the check is made and the command runs while the
    // disks are held; they are let go when it returns. Answers the status the run ends with: the
    // consent's, or else the feature's.
    static FeatureStatus Erase(Feature& feature, const Road& road);
    // The road of a feature that erases the drive's own disks after the usual prompt (Refusal
    // with `unable`, `selected` and `question`), checked with DriveCheck; the feature adds its
    // own `checked` and `command`.
    static Road DriveRoad(DeviceManagement::Device* device, FeatureStatus status, bool force, bool onCommandLine,
                          const char* unable, std::string selected, std::string question);

    // The last step of an erasing feature's eligibility: 1 when the user skipped the partition
    // check, the gate status of the drive's partitions otherwise.
    static FeatureStatus PartitionGate(DeviceManagement::Device* device, bool skipPartitionCheck);

    // The start of an erasing feature's message handler: the host's entry hook, then the device
    // the request addresses (SelectedDrive::OnlyDevice; null, and the run answers 246, unless
    // exactly one is selected).
    static DeviceManagement::Device* EnterMessage(RunnerContext* context,
                                                  const std::vector<DeviceManagement::Device*>& devices);
};
