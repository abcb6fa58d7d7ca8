#pragma once

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/FeatureEntryTypes.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "features/settings/SetFeature.h"

// An ATA setting switched on and off by a pair of SET FEATURES sub-commands under an enable and a
// disable option, and confirmed by identifying the drive again: the switch's flag must then show
// the state asked for. `Switch` names its texts, sub-commands and flag (a static `Texts Entry`)
// and keeps its own eligibility (its Initialize).
template <class Switch>
class SetFeatureSwitch : public SetFeature
{
public:
    struct Texts
    {
        const char* sourceName;
        const char* enableOption;
        const char* enableHelp;
        const char* disableOption;
        const char* disableHelp;
        const char* name; // in "Enable <name> succeeded."
        uint8_t enableId;
        uint8_t disableId;
        const Attribute* flag; // the identify flag that shows the state
    };

    ~SetFeatureSwitch() override = default;

    // The command, then the read-back of the switch's flag.
    bool Execute() override
    {
        if (!SetFeature::Execute())
            return false;
        return ConfirmFlag(*Switch::Entry.flag, featureId == Switch::Entry.enableId);
    }

    static CLIParser* GetCLI()
    {
        const Texts& entry = Switch::Entry;
        auto* parser = new CLIParser();
        parser->AddParameter(new CLIParameter(entry.enableOption, CLIType::Flag, CLIGroup::Feature, entry.enableHelp,
                                              std::string("-drive_index 1 ") + entry.enableOption));
        parser->AddParameter(new CLIParameter(entry.disableOption, CLIType::Flag, CLIGroup::Feature,
                                              entry.disableHelp, std::string("-drive_index 1 ") + entry.disableOption));
        return parser;
    }

    // A switch's RunCLI, called from the switch's own file so that its records carry that line:
    // 73 without a drive or without either option; the enable option wins when both are given.
    static int RunSwitchCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices,
                            int32_t line = __builtin_LINE())
    {
        const Texts& entry = Switch::Entry;
        Logger::Log(entry.sourceName, line, "RunCLI", LogInfo, "Start");
        if (cli == nullptr)
            return Status::InvalidArguments;
        const bool enable = cli->IsPresent(entry.enableOption);
        const char* given = enable ? entry.enableOption : entry.disableOption;
        if (!SelectedDrive::NamedByOption(cli, given, devices))
            return ZydCLI::PrintStatus(Status::InvalidArguments);
        Logger::Log(entry.sourceName, line, "RunCLI", LogInfo, std::string(given) + " option given.");

        FeatureStatus status = Status::Success;
        {
            Switch feature(devices.front(), enable);
            status = feature.GetStatus();
            if (status == Status::Ready)
            {
                feature.Execute();
                status = feature.GetStatus();
                std::cout << (enable ? "Enable " : "Disable ") << entry.name
                          << (status == Status::Success ? " succeeded." : " failed!") << "\n";
                std::cout.flush();
            }
        }
        return ZydCLI::PrintStatus(status);
    }

protected:
    // `value` is the Count the sub-command carries.
    SetFeatureSwitch(DeviceManagement::Device* boundDevice, bool enable, uint32_t value,
                     FeatureCallbacks* featureCallbacks)
        : SetFeature(boundDevice, 0, value, 0, featureCallbacks)
    {
        featureId = enable ? Switch::Entry.enableId : Switch::Entry.disableId;
    }
};
