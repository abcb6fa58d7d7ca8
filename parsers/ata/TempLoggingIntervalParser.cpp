#include "parsers/ata/TempLoggingIntervalParser.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "core/TextTable.h"
#include "features/settings/SCT_Temperature_Logging_Interval.h"

namespace
{
const char* const SourceName = "TempLoggingIntervalParser";

FeatureControlParser* NewParser(DeviceManagement::Device* device)
{
    return new TempLoggingIntervalParser(device);
}

SCT* NewSetter(DeviceManagement::Device* device, uint16_t value, bool isVolatile)
{
    return new SCT_Temperature_Logging_Interval(device, false, true, isVolatile, value, nullptr);
}
} // namespace

TempLoggingIntervalParser::TempLoggingIntervalParser(DeviceManagement::Device* device) : FeatureControlParser(device)
{
    TempLoggingIntervalParser::Initialize();
}

TempLoggingIntervalParser::~TempLoggingIntervalParser() = default;

void TempLoggingIntervalParser::Initialize()
{
    fieldName = "Temperature Logging interval";
    stateQuery = new SCT_Temperature_Logging_Interval(device, true, false, false, 0, nullptr);
    optionFlagsQuery = new SCT_Temperature_Logging_Interval(device, true, true, false, 0, nullptr);
    TakeQueryStatus(SourceName);
}

bool TempLoggingIntervalParser::Execute()
{
    if (!FeatureControlParser::Execute())
        return false;
    valueText = stateText + " minute(s)";
    AddSettingRows(valueText);
    return true;
}

const FeatureControlParser::Setting& TempLoggingIntervalParser::GetSetting()
{
    static const Setting setting{OptionName, SourceName, 1, 65535, Status::InvalidTemperatureLoggingInterval, false, &NewParser, &NewSetter};
    return setting;
}

CLIParser* TempLoggingIntervalParser::GetCLI()
{
    auto* parser = new CLIParser();
    CLIParameter* parameter =
        NewOption(OptionName, "Display the selected drive's temperature logging interval time,  and option flag.");
    parameter->AddArgument(
        "[time]",
        "(Optional) Set the selected drives temperature logging interval time in minutes. 1 <= time <= 65535.");
    parameter->AddArgument("[time]", "Use -volatile to cause the temperature logging interval to revert to default "
                                     "value or to the last non-volatile setting after power cycle.");
    parameter->AddExample(ExamplePrefix(OptionName) + " 2");
    parameter->AddExample(ExamplePrefix(OptionName) + " 5 -volatile");
    parser->AddParameter(parameter);
    return parser;
}

int TempLoggingIntervalParser::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    return RunSetting(cli, devices, GetSetting());
}

XmlMessaging::Property* TempLoggingIntervalParser::GetCimProperty(Attribute* attribute,
                                                                  DeviceManagement::Device* device)
{
    return GetProperty(attribute, device, &NewParser);
}

FeatureStatus TempLoggingIntervalParser::SetCimProperty(XmlMessaging::Property* property,
                                                        DeviceManagement::Device* device)
{
    return SetProperty(property, device, "TempLoggingInterval", GetSetting());
}
