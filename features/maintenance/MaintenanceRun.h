#pragma once

#include <string>

#include "cli/StatusCodes.h"

class Feature;

namespace DeviceManagement
{
class Device;
}

namespace XmlMessaging
{
class List;
}

// The steps every erasing feature's run shares: whether the status after construction lets the
// run go on, the prompt with its partition line, and the connection test that opens Execute.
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

    // The entry of a method descriptor's "status" list: the probe's status as a "uint8" value.
    static void AddStatusEntry(XmlMessaging::List& list, FeatureStatus status);

    // The connection test at the start of Execute: logs the outcome under `source`; on failure
    // the feature's status becomes 4 and its state failed.
    static bool Connected(Feature& feature, DeviceManagement::Device* device, const char* source);
};
