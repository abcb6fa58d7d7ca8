/*
 * Describes the write cache state to the shared SCT setting base as a row of limits, texts and
 * function pointers, and adds the help text. The numbers a user types are the drive's own state
 * numbers, so no words are translated on the way to the set command.
 */
#include "parsers/ata/WriteCacheStateParser.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "core/TextTable.h"
#include "features/settings/SCT_Write_Cache_State.h"

namespace
{
const char* const SourceName = "WriteCacheStateParser";

SCT* NewQuery(DeviceManagement::Device* device, bool optionFlags)
{
    return new SCT_Write_Cache_State(device, true, optionFlags, false, 0, nullptr);
}

// Value and volatile flag go to the feature object unchanged, so the value must already lie within
// the row's limits.
SCT* NewSetter(DeviceManagement::Device* device, uint16_t value, bool isVolatile)
{
    return new SCT_Write_Cache_State(device, false, false, isVolatile, value, nullptr);
}
} // namespace

WriteCacheStateParser::WriteCacheStateParser(DeviceManagement::Device* device) : SctSettingParser(device) {}

const FeatureControlParser::Setting& WriteCacheStateParser::GetSetting()
{
    // Created once, on the first call, and shared by later ones. valueSuffix is not named here and
    // so keeps its default, and savesCheck is turned on for this setting.
    static const Setting setting{.option = OptionName,
                                 .sourceName = SourceName,
                                 .minimum = 1,
                                 .maximum = 3,
                                 .invalidValue = Status::InvalidWriteCacheState,
                                 .savesCheck = true,
                                 .makeParser = &NewParser,
                                 .makeSetter = &NewSetter,
                                 .fieldName = "Write Cache State",
                                 .makeQuery = &NewQuery,
                                 .propertyKey = "WriteCacheState"};
    return setting;
}

CLIParser* WriteCacheStateParser::GetCLI()
{
    auto* parser = new CLIParser();
    CLIParameter* parameter = NewOption(OptionName, "Display the selected drive's write cache state, and option flag.");
    // One argument name is added three times, giving each accepted state its own help line.
    parameter->AddArgument("[state]", "1 - write cache state is determined by Set Features.");
    parameter->AddArgument("[state]", "2 - write cache state is enabled.");
    parameter->AddArgument("[state]", "3 - write cache state is disabled.");
    parameter->AddExample(ExamplePrefix(OptionName) + " 3");
    parameter->AddExample(ExamplePrefix(OptionName) + " 1 -volatile");
    parser->AddParameter(parameter);
    return parser;
}
