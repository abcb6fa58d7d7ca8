#include "parsers/ata/WriteCacheStateParser.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "core/TextTable.h"
#include "features/settings/SCT_Write_Cache_State.h"

namespace
{
const char* const SourceName = "WriteCacheStateParser";

FeatureControlParser* NewParser(DeviceManagement::Device* device)
{
    return new WriteCacheStateParser(device);
}

SCT* NewSetter(DeviceManagement::Device* device, uint16_t value, bool isVolatile)
{
    return new SCT_Write_Cache_State(device, false, false, isVolatile, value, nullptr);
}
} // namespace

WriteCacheStateParser::WriteCacheStateParser(DeviceManagement::Device* device) : FeatureControlParser(device)
{
    WriteCacheStateParser::Initialize();
}

WriteCacheStateParser::~WriteCacheStateParser() = default;

void WriteCacheStateParser::Initialize()
{
    fieldName = "Write Cache State";
    stateQuery = new SCT_Write_Cache_State(device, true, false, false, 0, nullptr);
    optionFlagsQuery = new SCT_Write_Cache_State(device, true, true, false, 0, nullptr);
    TakeQueryStatus(SourceName);
}

bool WriteCacheStateParser::Execute()
{
    if (!FeatureControlParser::Execute())
        return false;
    valueText = stateText;
    AddSettingRows(stateText);
    return true;
}

const FeatureControlParser::Setting& WriteCacheStateParser::GetSetting()
{
    static const Setting setting{OptionName, SourceName, 1, 3, Status::InvalidWriteCacheState, true, &NewParser, &NewSetter};
    return setting;
}

CLIParser* WriteCacheStateParser::GetCLI()
{
    auto* parser = new CLIParser();
    CLIParameter* parameter = NewOption(OptionName, "Display the selected drive's write cache state, and option flag.");
    parameter->AddArgument("[state]", "1 - write cache state is determined by Set Features.");
    parameter->AddArgument("[state]", "2 - write cache state is enabled.");
    parameter->AddArgument("[state]", "3 - write cache state is disabled.");
    parameter->AddExample(ExamplePrefix(OptionName) + " 3");
    parameter->AddExample(ExamplePrefix(OptionName) + " 1 -volatile");
    parser->AddParameter(parameter);
    return parser;
}

int WriteCacheStateParser::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    return RunSetting(cli, devices, GetSetting());
}

XmlMessaging::Property* WriteCacheStateParser::GetCimProperty(Attribute* attribute, DeviceManagement::Device* device)
{
    return GetProperty(attribute, device, &NewParser);
}

FeatureStatus WriteCacheStateParser::SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device)
{
    return SetProperty(property, device, "WriteCacheState", GetSetting());
}
