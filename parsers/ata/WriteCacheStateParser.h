#pragma once

#include <string>
#include <vector>

#include "parsers/ata/FeatureControlParser.h"

// The "-wc_state" option: shows or sets the drive's write cache state (SCT feature 0001h), with its
// option flags; "-volatile" makes a change last only until the next power cycle.
class WriteCacheStateParser : public FeatureControlParser
{
public:
    explicit WriteCacheStateParser(DeviceManagement::Device* device);
    ~WriteCacheStateParser() override;

    void Initialize() override;
    bool Execute() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (nothing on the command line calls it); key "WriteCacheState" ----
    static XmlMessaging::Property* GetCimProperty(Attribute* attribute, DeviceManagement::Device* device);
    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);

    static constexpr const char* OptionName = "-wc_state";

private:
    static const Setting& GetSetting();
};
