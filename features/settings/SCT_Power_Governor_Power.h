#pragma once

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/FeatureEntryTypes.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "features/settings/SCT_Feature_Control.h"

class Attribute;

// A power setting of the power governor in milliwatts, always a query (function 0002h) of the
// setting's own feature code, printed by its own option. `Setting` names its `FeatureCode` and
// its texts (a static `Texts Entry`); the rest is the same for every power setting.
template <class Setting>
class SCT_Power_Governor_Power : public SCT_Feature_Control
{
public:
    // The log's source name, the option, and the setting's word in the texts ("burst").
    struct Texts
    {
        const char* sourceName;
        const char* option;
        const char* setting;
    };

    ~SCT_Power_Governor_Power() override = default;

    static CLIParser* GetCLI()
    {
        auto* parser = new CLIParser();
        parser->AddParameter(new CLIParameter(Setting::Entry.option, CLIType::Flag, CLIGroup::Feature,
                                              std::string("Display the selected drive's power governor ") +
                                                  Setting::Entry.setting +
                                                  " power setting. Value is returned in miliwatts.",
                                              std::string("-drive_index 1 ") + Setting::Entry.option));
        return parser;
    }

    // A setting's RunCLI, called from the setting's own file so that its record carries that line.
    static int RunPowerCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices,
                           int32_t line = __builtin_LINE())
    {
        Logger::Log(Setting::Entry.sourceName, line, "RunCLI", LogInfo, "Start");
        FeatureStatus status = Status::InvalidArguments;
        if (SelectedDrive::NamedByOption(cli, Setting::Entry.option, devices))
        {
            Setting query(devices.front(), nullptr);
            status = query.Run();
            if (status == Status::Success)
                std::cout << "Power governor " << Setting::Entry.setting << " power = " << query.GetReturnedValue()
                          << " Milliwatts" << std::endl;
        }
        return ZydCLI::PrintStatus(status);
    }

    // ---- Message interface (the command line never calls it) ----
    // The milliwatts as "N Milliwatts" with a "status" property; null at 118. The caller owns it.
    static XmlMessaging::Property* GetCimProperty(const Attribute& key, DeviceManagement::Device* device)
    {
        return QueryProperty(
            key, device, [](DeviceManagement::Device* d) { return std::make_unique<Setting>(d, nullptr); },
            [](uint16_t milliwatts) { return ToDecimalString(milliwatts) + " Milliwatts"; });
    }

protected:
    SCT_Power_Governor_Power(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks)
        : SCT_Feature_Control(boundDevice, featureCallbacks)
    {
        PrepareQuery(Setting::FeatureCode, FunctionReturnState);
    }
};
