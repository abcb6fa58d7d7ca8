#pragma once

#include <cstdint>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SCT.h"

class Attribute;

// Spread-spectrum clocking on (function 0001h) or off (0000h) through a vendor SCT action: C003h
// on the SATA product line, followed by COMINIT; C60Eh on Azdrel drives from firmware "QVM" on,
// with nothing after it. The drive reports the state in IDENTIFY DEVICE word 129 bit 1 after a
// power cycle.
class SCT_SSC : public SCT
{
public:
    static constexpr uint16_t SataLineAction = 0xC003;
    static constexpr uint16_t AzdrelAction = 0xC60E;

    SCT_SSC(DeviceManagement::Device* device, bool enable, FeatureCallbacks* featureCallbacks);
    ~SCT_SSC() override;

    // The SSC sector, then COMINIT on the SATA product line; true when the SSC command passed.
    bool Execute() override;
    // SCT's checks, then the action code by product, or 118.
    void Initialize() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
    // The saves check on the SATA product line, then the command (see ExecuteAfterSavesCheck).
    FeatureStatus Run(bool& executed);

    // ---- Message interface (the command line never calls it) ----
    // "True" or "False" from the drive's attribute of the key's name, with a "status" property;
    // the bare element without a device; null at 118. The caller owns the result.
    static XmlMessaging::Property* GetCimProperty(void* context, const Attribute& key,
                                                  DeviceManagement::Device* device);
    // "SSCEnabled" with "true" or "false" (any letter case): switches SSC and marks the element
    // "powercycle" "True" on success.
    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);
};
