#pragma once

#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Parser.h"

class Attribute;

// The "-error_recovery_control" option: shows the drive's read and write command timers (SCT
// error recovery control, 100 ms units) as a "Timer" / "Value (100ms units)" table, or sets one
// of them. The timer selection is "read", "write" or "both".
class ErrorRecoveryControl : public Parser
{
public:
    ErrorRecoveryControl(DeviceManagement::Device* device, const std::string& timerSelection);
    ~ErrorRecoveryControl() override;

    void Initialize() override;
    bool Execute() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (nothing on the command line calls it) ----
    // Serves ReadErrorRecoveryTimer and WriteErrorRecoveryTimer; another attribute gives the
    // property with an empty value and no status.
    static XmlMessaging::Property* GetCimProperty(Attribute* attribute, DeviceManagement::Device* device);
    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);

    static constexpr const char* OptionName = "-error_recovery_control";

private:
    std::string selection;
};
