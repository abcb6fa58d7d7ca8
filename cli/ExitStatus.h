#pragma once

#include "cli/StatusCodes.h"

// The process exit status of a run's status. The system passes on only the low eight bits, so
// a failure whose low byte is 0 (256, "cannot run on a RAID member") would read as success to a
// script: such a status exits 255. Every other status is its low byte (0 to 255 unchanged,
// negative codes as the system reduces them).
int ToExitStatus(FeatureStatus status);
