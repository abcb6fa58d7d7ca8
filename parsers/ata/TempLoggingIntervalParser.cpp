/*
 * Supplies one setting's own parts to the shared SCT setting base: a static row of limits, texts
 * and function pointers, and the help text. The constructor only passes the device on. A read and
 * a change use the same feature class, built with different arguments by the two small factories
 * named in the row.
 */
#include "parsers/ata/TempLoggingIntervalParser.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "core/TextTable.h"
#include "features/settings/SCT_Temperature_Logging_Interval.h"

namespace
{
const char* const SourceName = "TempLoggingIntervalParser";

// One factory covers both the interval query and the option flags query, with optionFlags choosing
// between them. The volatile flag and the value are fixed at false and 0, as a query changes
// nothing.
SCT* NewQuery(DeviceManagement::Device* device, bool optionFlags)
{
    return new SCT_Temperature_Logging_Interval(device, true, optionFlags, false, 0, nullptr);
}

SCT* NewSetter(DeviceManagement::Device* device, uint16_t value, bool isVolatile)
{
    return new SCT_Temperature_Logging_Interval(device, false, true, isVolatile, value, nullptr);
}
} // namespace

TempLoggingIntervalParser::TempLoggingIntervalParser(DeviceManagement::Device* device) : SctSettingParser(device) {}

const FeatureControlParser::Setting& TempLoggingIntervalParser::GetSetting()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The limits span every nonzero uint16_t, so an interval within them, up to 65535
    // (FFFFh), reaches NewSetter without being cut.
    static const Setting setting{.option = OptionName,
                                 .sourceName = SourceName,
                                 .minimum = 1,
                                 .maximum = 65535,
                                 .invalidValue = Status::InvalidTemperatureLoggingInterval,
                                 .savesCheck = false,
                                 .makeParser = &NewParser,
                                 .makeSetter = &NewSetter,
                                 .fieldName = "Temperature Logging interval",
                                 .makeQuery = &NewQuery,
                                 .valueSuffix = " minute(s)",
                                 .propertyKey = "TempLoggingInterval"};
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
    // The argument name is repeated to give it a second help text.
    parameter->AddArgument("[time]", "Use -volatile to cause the temperature logging interval to revert to default "
                                     "value or to the last non-volatile setting after power cycle.");
    parameter->AddExample(ExamplePrefix(OptionName) + " 2");
    parameter->AddExample(ExamplePrefix(OptionName) + " 5 -volatile");
    parser->AddParameter(parameter);
    return parser;
}
