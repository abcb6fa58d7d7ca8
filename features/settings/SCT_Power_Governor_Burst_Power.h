#pragma once

#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SCT_Feature_Control.h"

class Attribute;

// Feature control of feature D003h: the power governor's burst power setting in milliwatts,
// always a query (function 0002h). "-pg_burst" prints it.
class SCT_Power_Governor_Burst_Power : public SCT_Feature_Control
{
public:
    static constexpr uint16_t FeatureCode = 0xD003;

    SCT_Power_Governor_Burst_Power(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);
    ~SCT_Power_Governor_Burst_Power() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    // The milliwatts as "N Milliwatts" with a "status" property; null at 118. The caller owns it.
    static XmlMessaging::Property* GetCimProperty(const Attribute& key, DeviceManagement::Device* device);
};
