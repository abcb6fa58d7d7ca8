#pragma once

#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SCT_Feature_Control.h"

class Attribute;

// Feature control of feature D004h: the power governor's average power setting in milliwatts,
// always a query (function 0002h). "-pg_average" prints it.
class SCT_Power_Governor_Avg_Power : public SCT_Feature_Control
{
public:
    static constexpr uint16_t FeatureCode = 0xD004;

    SCT_Power_Governor_Avg_Power(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);
    ~SCT_Power_Governor_Avg_Power() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    // The milliwatts as "N Milliwatts" with a "status" property; null at 118. The caller owns it.
    static XmlMessaging::Property* GetCimProperty(const Attribute& key, DeviceManagement::Device* device);
};
