#pragma once

#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SCT_Feature_Control.h"

// Feature control of feature D800h: turns the drive's NCQ support on or off. Always a set:
// state 0 enables, 1 disables, option flags 0001h. The options "-enable_ncq_support" and
// "-disable_ncq_support" are hidden from "-help".
class SCT_NCQ_Supported : public SCT_Feature_Control
{
public:
    static constexpr uint16_t FeatureCode = 0xD800;

    SCT_NCQ_Supported(DeviceManagement::Device* device, bool enable, FeatureCallbacks* featureCallbacks);
    ~SCT_NCQ_Supported() override;

    static CLIParser* GetCLI();
    // Runs only when the device list holds exactly one device; enabling wins over disabling.
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
};
