#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parsers/ata/FeatureControlParser.h"

class GetFeature_NVMe_PowerGovernor;

// The "-pg_mode" option: shows or sets the power governor mode (0, 1, 2). An ATA drive keeps it
// as SCT feature D001h, read and set with one SCT_Power_Governor_Mode; a drive with an "NVME"
// command set as feature C6h, read with the Get Features parser and set on every unit of the
// card. A change on an ATA drive runs the SCT saves check first.
class PowerGovernorModeParser : public FeatureControlParser
{
public:
    explicit PowerGovernorModeParser(DeviceManagement::Device* device);
    ~PowerGovernorModeParser() override;

    void Initialize() override;
    bool Execute() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (nothing on the command line calls it); key "PowerGovernorMode" ----
    static XmlMessaging::Property* GetCimProperty(Attribute* attribute, DeviceManagement::Device* device);
    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);

    static constexpr const char* OptionName = "-pg_mode";
    // The name the help gives the dual-volume model.
    static constexpr const char* DualVolumeName = "Vexel SSD Merrowick X8";

private:
    static constexpr const char* SourceName = "PowerGovernorModeParser";

    // Sets the mode through the path of the drive's command set; the final status.
    static FeatureStatus ChangeMode(DeviceManagement::Device* device, uint16_t mode);

    // The NVMe side: the reader of feature C6h, its rows and value, and the change on every unit.
    void InitializeNVMe();
    bool ExecuteNVMe();
    static FeatureStatus ChangeModeNVMe(DeviceManagement::Device* device, uint8_t mode);

    GetFeature_NVMe_PowerGovernor* nvmeReader = nullptr;
};
