#pragma once

#include <cstdint>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SCT.h"

class Attribute;

// The vendor SCT action C002h: selects one of the drive's SATA PHY configurations, the number
// being the function code. 0 to 3 are predefined; 6 is a custom one made of six byte values in
// words 2 to 7. A passing change is followed by COMINIT; it takes effect after a power cycle.
class SCT_Custom_PHY : public SCT
{
public:
    static constexpr uint16_t Action = 0xC002;
    static constexpr int32_t CustomConfiguration = 6;
    static constexpr size_t CustomValueCount = 6;

    SCT_Custom_PHY(DeviceManagement::Device* device, int32_t configuration, std::vector<uint16_t> customValues,
                   FeatureCallbacks* featureCallbacks);
    ~SCT_Custom_PHY() override;

    // The C002h sector (with the custom values for configuration 6), then COMINIT when it
    // passed; true when the C002h command passed. The status is SCT::Execute's.
    bool Execute() override;
    // SCT's checks, then 118 outside the SATA product line, 198 for configuration 6 without
    // exactly six values, 183 for configuration 3 on a drive that does not qualify.
    void Initialize() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    // The drive's PhyConfig as "0 (Default Enterprise Settings)" and the like, with a "status"
    // property; the bare element without a device; null when the drive cannot take the
    // feature (118). The caller owns the result.
    static XmlMessaging::Property* GetCimProperty(void* context, const Attribute& key,
                                                  DeviceManagement::Device* device);
    // "PhyConfig" with 0 to 3: changes the configuration as the command line does and marks the
    // element "powercycle" "True" on success.
    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);

private:
    std::vector<uint16_t> customValues_;
};
