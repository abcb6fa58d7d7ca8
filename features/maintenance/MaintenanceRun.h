#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/StatusCodes.h"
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

// The steps every erasing feature's run shares: the start of a command-line or message-path run,
// the partition gate that ends eligibility, whether the status after construction lets the run
// go on, the prompt with its partition line, and the tests that open Execute.
//
// An erasing feature calls them in this order. RunCLI starts with CommandLineReady (RunCIM with
// EnterMessage), and both hand over to the feature's Runner. The feature's Initialize ends its
// eligibility rows with PartitionGate (the in-use check, unless the user skipped it). The Runner
// then asks Refusal (Stopped and MayProceed inside it, Confirmed for the question; a feature with
// its own warning lines calls Confirmed itself from the callback it hands Refusal), then
// Rechecked, which checks again just before the command and keeps the disks held in a
// PartitionCheck::Hold that lives in the Runner until Execute returns. The Runner then tells the
// feature the check is done (its force flag) and calls Execute, which opens with Connected, or
// ConnectedWithoutPartitions, whose own re-check then is skipped: a check while the run holds the
// disks must not probe them again. GetCimMethod adds AddStatusList to the descriptor it builds.
class MaintenanceRun
{
public:
    // 1 (ready) and 13 (partitions) go on to the prompt; 10 (partition table unread) only when
    // the user forced the run.
    static bool MayProceed(FeatureStatus status, bool force);
    // True when the run stops at the status after construction (MayProceed refused it); then
    // `unable` ("Unable to ... the selected drive.") is printed when `onCommandLine`.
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
    static bool ConnectedWithoutPartitions(Feature& feature, DeviceManagement::Device* device, const char* source,
                                           bool skipPartitionCheck, int32_t line = __builtin_LINE());

    // The in-use check again, just before the erase, for a run past its consent. `check` is the
    // feature's own check of everything the command erases, filling the hold it is handed; the
    // disks it finds free stay held exclusively in `hold` until the caller lets it go after the
    // command (and its polling), so nothing can claim them meanwhile. The user's "y" accepts only
    // what the question showed: unless the user skipped the check (`force`, or a "y" to the
    // in-use warning: `status` is not 1), a disk in use now, or a check that cannot read now,
    // stops the run before any erasing command: status 4 and state failed, and on the command
    // line a line that names what came into use. A run whose user skipped the check goes on
    // whatever the disks show; they are held only where the kernel lets this process hold them.
    // True when the erase may be sent; the feature's own re-check in Execute is then skipped.
    static bool Rechecked(Feature& feature, FeatureStatus status, bool force, bool onCommandLine,
                          const std::function<int32_t(DeviceManagement::PartitionCheck::Hold&)>& check,
                          DeviceManagement::PartitionCheck::Hold& hold);
    // The same for a feature that erases the drive's own disks (PartitionCheck::ForDrive).
    static bool Rechecked(Feature& feature, DeviceManagement::Device* device, FeatureStatus status, bool force,
                          bool onCommandLine, DeviceManagement::PartitionCheck::Hold& hold);

    // The last step of an erasing feature's eligibility: 1 when the user skipped the partition
    // check, the gate status of the drive's partitions otherwise.
    static FeatureStatus PartitionGate(DeviceManagement::Device* device, bool skipPartitionCheck);

    // The start of an erasing feature's message handler: the host's entry hook, then the device
    // the request addresses (SelectedDrive::OnlyDevice; null, and the run answers 246, unless
    // exactly one is selected).
    static DeviceManagement::Device* EnterMessage(RunnerContext* context,
                                                  const std::vector<DeviceManagement::Device*>& devices);
};
