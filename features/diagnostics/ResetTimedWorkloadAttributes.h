#pragma once

#include "cli/EligibilityCheck.h"
#include "cli/Function.h"

// Restarts the drive's timed-workload SMART measurement (attributes E2h, E3h and E4h) that the
// endurance analyzer reads; one class per protocol supplies the reset command.
class ResetTimedWorkloadAttributes : public Function
{
public:
    ~ResetTimedWorkloadAttributes() override;

    // The reset; 0 when the drive took it, 4 when it does not answer (nothing sent), else the
    // protocol's failure status (set by reset).
    bool Execute() override;
    // 4, 45, 97, 45, 256, 189, 113 (generations without the measurement), 114 (Galdrin before
    // firmware 02M0), 253, else 1.
    void Initialize() override;

    // The Galdrin firmware the measurement needs at least.
    static constexpr const char* GaldrinMinimumRevision = "02M0";
    // 113 for the generations that keep no timed-workload attributes, 114 for a Galdrin drive
    // without a revision or older than 02M0, else 1.
    static FeatureStatus GenerationStatus(const DeviceManagement::Device* device);
    // The eligibility row that fails when GenerationStatus answers `status` for the device; one
    // row for each of its two refusals keeps the order they are checked in.
    static EligibilityCheck GenerationCheck(const DeviceManagement::Device* device, FeatureStatus status);

protected:
    ResetTimedWorkloadAttributes(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);

    // The protocol's reset command; sets status and state on failure.
    virtual bool reset() = 0;
    // The base checks, and the record under the given source name.
    void CheckDrive(const char* sourceName);
};
