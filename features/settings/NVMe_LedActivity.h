#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SetFeature.h"

// "-led_activity": shows or changes the activity-LED blink settings of the maker's NVMe drives,
// the vendor feature C9h. Command dword 11 selects the setting in bits 31:24 and carries its value
// in 23:0:
//   00h idle_state             1 "on", 0 "off"
//   01h duration_base          1 "25", 0 "50" (milliseconds)
//   02h io_off_multiplier      0-15
//   03h io_on_multiplier       0-15
//   04h format_off_multiplier  0-15
//   05h format_on_multiplier   0-15
// Reading goes through the six LED get-feature decoders; writing is this class.
class NVMe_LedActivity : public SetFeature
{
public:
    NVMe_LedActivity(DeviceManagement::Device* boundDevice, uint32_t cdw11,
                     FeatureCallbacks* featureCallbacks = nullptr);
    ~NVMe_LedActivity() override;

    // After the base checks: 118 outside the NVMe product lines.
    void Initialize() override;

    // Command dword 11 for a setting's command-line name and its value text; none when the name
    // is unknown or the value is not one the setting takes (compared exactly; a multiplier is a
    // number 0 to 15 that begins with a digit).
    static std::optional<uint32_t> PackSetting(const std::string& name, const std::string& value);

    static CLIParser* GetCLI();
    // 4 without a drive or without the option. No value: all six settings; a name: that one; a
    // name and a value: the change. Anything else: 313 on an NVMe product line, else 118.
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // Message interface: the property's "name" is the setting's attribute key (LedIdleState,
    // LedDurationBase, LedOnDurationFormatMultiplier, LedOffDurationFormatMultiplier,
    // LedOnDurationIoMultiplier, LedOffDurationIoMultiplier), its value the new value as the
    // command line takes it. The status; 1 without a property or a device.
    static FeatureStatus SetCimProperty(const XmlMessaging::Property* property, DeviceManagement::Device* device);
};
