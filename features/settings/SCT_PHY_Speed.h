#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SCT.h"

class Attribute;

// The vendor SCT action C004h: sets the Serial ATA speed the drive negotiates, the speed code
// being the function code (0 1.5 Gb/s, 1 3.0 Gb/s, 2 6.0 Gb/s). A passing change is followed by
// COMINIT and takes effect after a power cycle. "-phy_speed" without a value shows the current
// speed from SCT data table C004h instead.
class SCT_PHY_Speed : public SCT
{
public:
    static constexpr uint16_t Action = 0xC004;

    SCT_PHY_Speed(DeviceManagement::Device* device, int32_t speedCode, FeatureCallbacks* featureCallbacks);
    ~SCT_PHY_Speed() override;

    // The C004h sector, then COMINIT when it passed; true when the C004h command passed.
    bool Execute() override;
    // SCT's checks, then 118 outside the SATA product line.
    void Initialize() override;

    // The speed code of a value as typed ("1.5", "3", "3.0", "6", "6.0"); -1 for any other text.
    static int32_t SpeedCode(const std::string& value);

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    // The drive's negotiated speed text with a "status" property; the bare element without a
    // device; null at 118. The caller owns the result.
    static XmlMessaging::Property* GetCimProperty(void* context, const Attribute& key,
                                                  DeviceManagement::Device* device);
    // "PhySpeed" with one of the speed texts: sets it as the command line does and marks the
    // element "powercycle" "True" on success.
    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);
};
