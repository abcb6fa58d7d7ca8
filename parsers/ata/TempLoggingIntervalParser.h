#pragma once

#include <string>
#include <vector>

#include "parsers/ata/FeatureControlParser.h"

// The "-temp_logging_interval" option: shows or sets the interval in minutes at which the drive logs its temperature
// (SCT feature 0003h), with its option flags; "-volatile" makes a change last only until the next power cycle.
class TempLoggingIntervalParser : public FeatureControlParser
{
public:
    explicit TempLoggingIntervalParser(DeviceManagement::Device* device);
    ~TempLoggingIntervalParser() override;

    void Initialize() override;
    bool Execute() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (nothing on the command line calls it); key "TempLoggingInterval" ----
    static XmlMessaging::Property* GetCimProperty(Attribute* attribute, DeviceManagement::Device* device);
    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);

    static constexpr const char* OptionName = "-temp_logging_interval";

private:
    static const Setting& GetSetting();
};
