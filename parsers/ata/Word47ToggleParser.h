#pragma once

#include <string>
#include <vector>

#include "parsers/ata/FeatureControlParser.h"

// The "-word47" option: shows whether the drive's IDENTIFY DEVICE word 47 toggle (SCT feature
// D803h) is enabled, or sets it with "enable" or "disable". One query object stands in both
// query pointers; a change always persists and runs the SCT saves check first.
class Word47ToggleParser : public FeatureControlParser
{
public:
    explicit Word47ToggleParser(DeviceManagement::Device* device);
    ~Word47ToggleParser() override;

    void Initialize() override;
    bool Execute() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (nothing on the command line calls it); key "Word47" ----
    static XmlMessaging::Property* GetCimProperty(Attribute* attribute, DeviceManagement::Device* device);
    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);

    static constexpr const char* OptionName = "-word47";
};
