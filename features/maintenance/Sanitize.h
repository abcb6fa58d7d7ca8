#pragma once

#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Function.h"

// "-sanitize": erases one of the maker's SATA drives with SANITIZE DEVICE (BLOCK ERASE EXT or
// CRYPTO SCRAMBLE EXT) and polls SANITIZE STATUS EXT once a second until the drive no longer
// reports the operation in progress. The ATA format command runs it too.
class Sanitize : public Function
{
public:
    Sanitize(DeviceManagement::Device* device, bool force, bool crypto, FeatureCallbacks* featureCallbacks);
    Sanitize(DeviceManagement::Device* device, bool force, FeatureCallbacks* featureCallbacks);
    ~Sanitize() override;

    bool Execute() override;
    void Initialize() override;

    FeatureStatus SanitizeProcess();
    FeatureStatus GetSanitizeResult();
    bool IsSanitizeFrozen();
    void SetForce(bool value) { force_ = value; }

    // The status of an error completion's SANITIZE DEVICE ERROR REASON (LBA 7:0).
    static FeatureStatus ReasonStatus(uint8_t reason);

    // In-progress polls before the run gives up with 298.
    static constexpr int32_t MaximumPolls = 300;
    // What every road that sanitizes prints before the status of a run that gave up polling
    // (298): the drive goes on sanitizing on its own, and the hold on its disks has ended.
    static constexpr const char* MayStillBeSanitizingWarning =
        "WARNING! The drive may still be sanitizing: it takes no reads or writes until the sanitize is done. Do not "
        "power it off. Its progress is in its answer to SANITIZE STATUS EXT (for example \"hdparm "
        "--sanitize-status\" on its disk); use the drive only once that no longer reports a sanitize in progress.";

    // ---- Message interface (not used by the command line) ----
    static XmlMessaging::Object* GetCimMethod(DeviceManagement::Device* device);
    static FeatureStatus RunCIM(RunnerContext* context, XmlMessaging::Element* request,
                                std::vector<DeviceManagement::Device*>& devices);

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
    static int Runner(DeviceManagement::Device* device, ZydCLI* cli, RunnerContext* context, bool force,
                      const std::string& type);

private:
    bool force_ = false;
    bool crypto_ = false;
};
