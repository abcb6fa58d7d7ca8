#include "parsers/ata/PLICapTestTimeIntervalParser.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "core/TextTable.h"
#include "features/settings/SCT_PLI_Cap_Test_Time_Interval.h"

namespace
{
const char* const SourceName = "PLICapTestTimeIntervalParser";

FeatureControlParser* NewParser(DeviceManagement::Device* device)
{
    return new PLICapTestTimeIntervalParser(device);
}

SCT* NewSetter(DeviceManagement::Device* device, uint16_t value, bool isVolatile)
{
    return new SCT_PLI_Cap_Test_Time_Interval(device, false, false, isVolatile, value, nullptr);
}
} // namespace

PLICapTestTimeIntervalParser::PLICapTestTimeIntervalParser(DeviceManagement::Device* device)
    : FeatureControlParser(device)
{
    PLICapTestTimeIntervalParser::Initialize();
}

PLICapTestTimeIntervalParser::~PLICapTestTimeIntervalParser() = default;

void PLICapTestTimeIntervalParser::Initialize()
{
    fieldName = "PLI Cap Test Time Interval";
    stateQuery = new SCT_PLI_Cap_Test_Time_Interval(device, true, false, false, 0, nullptr);
    optionFlagsQuery = new SCT_PLI_Cap_Test_Time_Interval(device, true, true, false, 0, nullptr);
    TakeQueryStatus(SourceName);
}

bool PLICapTestTimeIntervalParser::Execute()
{
    if (!FeatureControlParser::Execute())
        return false;
    valueText = stateText + " minute(s)";
    AddSettingRows(valueText);
    return true;
}

const FeatureControlParser::Setting& PLICapTestTimeIntervalParser::GetSetting()
{
    static const Setting setting{OptionName, SourceName, 0, 6, Status::InvalidPliTestInterval, false, &NewParser, &NewSetter};
    return setting;
}

CLIParser* PLICapTestTimeIntervalParser::GetCLI()
{
    auto* parser = new CLIParser();
    CLIParameter* parameter =
        NewOption(OptionName, "Display the selected drive's PLI test time interval,  and option flag.");
    parameter->AddArgument("[test_time_interval]", "0: stop interval testing, no immediate test");
    parameter->AddArgument("[test_time_interval]", "1: stop interval testing, do immediate test");
    parameter->AddArgument("[test_time_interval]", "2: test every hour (60 minutes), do immediate test");
    parameter->AddArgument("[test_time_interval]", "3: test every day (1440 minutes), do immediate test");
    parameter->AddArgument("[test_time_interval]", "4: test every 3 days (4320 minutes), do immediate test");
    parameter->AddArgument("[test_time_interval]", "5: test every 7 days (10080 minutes), do immediate test");
    parameter->AddArgument("[test_time_interval]", "6: test every 14 days (20160 minutes), do immediate test");
    parameter->AddExample(ExamplePrefix(OptionName) + " 2");
    parameter->AddExample(ExamplePrefix(OptionName) + " 5 -volatile");
    parser->AddParameter(parameter);
    return parser;
}

int PLICapTestTimeIntervalParser::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    return RunSetting(cli, devices, GetSetting());
}

XmlMessaging::Property* PLICapTestTimeIntervalParser::GetCimProperty(Attribute* attribute,
                                                                     DeviceManagement::Device* device)
{
    return GetProperty(attribute, device, &NewParser);
}

FeatureStatus PLICapTestTimeIntervalParser::SetCimProperty(XmlMessaging::Property* property,
                                                           DeviceManagement::Device* device)
{
    return SetProperty(property, device, "PLITestTimeInterval", GetSetting());
}
