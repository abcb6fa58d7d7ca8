#pragma once

#include <string>
#include <vector>

#include "parsers/ata/FeatureControlParser.h"

// The "-pli_test_time_interval" option: shows or sets the interval of the drive's power-loss capacitor test (SCT
// feature D000h), with its option flags; "-volatile" makes a change last only until the next power cycle.
class PLICapTestTimeIntervalParser : public FeatureControlParser
{
public:
    explicit PLICapTestTimeIntervalParser(DeviceManagement::Device* device);
    ~PLICapTestTimeIntervalParser() override;

    void Initialize() override;
    bool Execute() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (nothing on the command line calls it); key "PLITestTimeInterval" ----
    static XmlMessaging::Property* GetCimProperty(Attribute* attribute, DeviceManagement::Device* device);
    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);

    static constexpr const char* OptionName = "-pli_test_time_interval";

private:
    static const Setting& GetSetting();
};
