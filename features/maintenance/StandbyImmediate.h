#pragma once

#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Function.h"

// "-standby_immediate": STANDBY IMMEDIATE to the selected ATA drive, then CHECK POWER MODE to
// confirm the drive really is in the Standby mode.
class StandbyImmediate : public Function
{
public:
    StandbyImmediate(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);
    ~StandbyImmediate() override;

    bool Execute() override;
    void Initialize() override;

    // ---- Message interface (not used by the command line) ----
    static XmlMessaging::Object* GetCimMethod(DeviceManagement::Device* device);
    static FeatureStatus RunCIM(RunnerContext* context, XmlMessaging::Element* request,
                                std::vector<DeviceManagement::Device*>& devices);

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
    // Builds, checks and runs the feature on one device; prints only with a front end.
    static int Runner(DeviceManagement::Device* device, ZydCLI* cli, RunnerContext* context);
};
