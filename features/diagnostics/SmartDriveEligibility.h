#pragma once

#include <span>

#include "cli/EligibilityCheck.h"

// The eligibility the SMART diagnostics (self-test, endurance analyzer, timed-workload reset)
// open with: the drive answers (else 4), its attributes were read (else 45: nothing is known of
// it), it is no RAID volume (97) and it is the maker's (45).
namespace SmartDriveEligibility
{

// The opening rows, then `own` in order: the status of the first row `device` fails, or 1.
FeatureStatus FirstFailing(DeviceManagement::Device* device, std::span<const EligibilityCheck> own);

} // namespace SmartDriveEligibility
