#pragma once

#include <cstdint>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SCT_Feature_Control.h"

class Attribute;

// Feature control of feature D801h: the physical sector size the drive reports (state 0: 512
// bytes, 1: 4K bytes). A query returns the state; a set writes the state's low byte with option
// flags 0001h. "-physical_sector_size" shows it, or sets it with a value.
class SCT_Physical_Sector_Size : public SCT_Feature_Control
{
public:
    static constexpr uint16_t FeatureCode = 0xD801;

    SCT_Physical_Sector_Size(DeviceManagement::Device* device, bool query, uint8_t state,
                             FeatureCallbacks* featureCallbacks);
    ~SCT_Physical_Sector_Size() override;

    // SCT_Feature_Control's checks, then 118 for the Polvary product.
    void Initialize() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    // "PhysicalSectorSize" with 512 or 4096 sets state 0 or 1; any other value, a missing
    // property or device 73.
    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);
    // The size as "512", "4096" or "Unknown" with a "status" property; null at 118. The caller
    // owns the result.
    static XmlMessaging::Property* GetCimProperty(const Attribute& key, DeviceManagement::Device* device);
};
