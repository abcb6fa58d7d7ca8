#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SetFeature.h"

// "-set_temp_threshold": the NVMe Temperature Threshold feature (04h) with the over-temperature
// threshold of the composite temperature, given in degrees Celsius (0 to 75) and sent in Kelvin:
// cdw11 15:0 = Kelvin, TMPSEL and THSEL 0, the Save bit clear, NSID 0 (the feature is the
// controller's). ATA drives are refused.
class TemperatureThreshold : public SetFeature
{
public:
    static constexpr double HighestCelsius = 75.0;
    static constexpr double KelvinOffset = 273.0;

    // Only the low 16 bits of the threshold are kept.
    TemperatureThreshold(DeviceManagement::Device* boundDevice, uint32_t kelvin,
                         FeatureCallbacks* featureCallbacks = nullptr);
    ~TemperatureThreshold() override;

    // After the base checks: 118 without an "NVME" command set.
    void Initialize() override;

    static CLIParser* GetCLI();
    // 73 without a drive or the option, and, after the range line, for a value that is no number
    // or lies outside 0 to 75.
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // Message interface: the property "TempThreshold" with a number of degrees 0 to 75 sets the
    // threshold and returns the status; anything else is 73.
    static FeatureStatus SetCimProperty(const XmlMessaging::Property* property, DeviceManagement::Device* device);
};
