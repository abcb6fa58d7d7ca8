#pragma once

#include "features/settings/SCT_Power_Governor_Power.h"

// Feature control of feature D004h: the power governor's average power setting in milliwatts,
// always a query (function 0002h). "-pg_average" prints it.
class SCT_Power_Governor_Avg_Power : public SCT_Power_Governor_Power<SCT_Power_Governor_Avg_Power>
{
public:
    static constexpr uint16_t FeatureCode = 0xD004;
    static const Texts Entry;

    SCT_Power_Governor_Avg_Power(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);
    ~SCT_Power_Governor_Avg_Power() override;

    // The query's run (RunPowerCLI), from this file so that the log names its line.
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
};
