#pragma once

#include <string>

#include "cli/StatusCodes.h"

class Feature;

namespace DeviceManagement
{
class Device;
}

// The steps every erasing feature's run shares: whether the status after construction lets the
// run go on, the prompt with its partition line, and the connection test that opens Execute.
class MaintenanceRun
{
public:
    // 1 (ready) and 13 (partitions) go on to the prompt; 10 (partition table unread) only when
    // the user forced the run.
    static bool MayProceed(FeatureStatus status, bool force);

    // Asks `question` after the warning `selected` ("WARNING! You have selected to ...!"), with
    // the partition line when `partitions`, the lines of `extra` between them. True for yes.
    static bool Confirmed(const std::string& selected, const std::string& extra, bool partitions,
                          const std::string& question);

    // The connection test at the start of Execute: logs the outcome under `source`; on failure
    // the feature's status becomes 4 and its state failed.
    static bool Connected(Feature& feature, DeviceManagement::Device* device, const char* source);
};
