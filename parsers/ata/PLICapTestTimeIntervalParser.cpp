/*
 * Describes the PLI capacitor test interval option to the shared setting code. GetSetting supplies
 * the range, texts and factory functions, and the base classes use them to read, show and change
 * the value; GetCLI supplies the help.
 */
#include "parsers/ata/PLICapTestTimeIntervalParser.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "core/TextTable.h"
#include "features/settings/SCT_PLI_Cap_Test_Time_Interval.h"

namespace
{
const char* const SourceName = "PLICapTestTimeIntervalParser";

SCT* NewQuery(DeviceManagement::Device* device, bool optionFlags)
{
    // The second argument separates a query (true) from a change (false). A query passes 0 and a
    // clear volatile flag as fillers.
    return new SCT_PLI_Cap_Test_Time_Interval(device, true, optionFlags, false, 0, nullptr);
}

SCT* NewSetter(DeviceManagement::Device* device, uint16_t value, bool isVolatile)
{
    return new SCT_PLI_Cap_Test_Time_Interval(device, false, false, isVolatile, value, nullptr);
}
} // namespace

PLICapTestTimeIntervalParser::PLICapTestTimeIntervalParser(DeviceManagement::Device* device)
    : SctSettingParser(device)
{
}

const FeatureControlParser::Setting& PLICapTestTimeIntervalParser::GetSetting()
{
    // The static object is built on the first call and lives until the program ends, so the
    // returned reference stays valid.
    static const Setting setting{.option = OptionName,
                                 .sourceName = SourceName,
                                 .minimum = 0,
                                 .maximum = 6,
                                 .invalidValue = Status::InvalidPliTestInterval,
                                 .savesCheck = false,
                                 .makeParser = &NewParser,
                                 .makeSetter = &NewSetter,
                                 .fieldName = "PLI Cap Test Time Interval",
                                 .makeQuery = &NewQuery,
                                 .valueSuffix = " minute(s)",
                                 .propertyKey = "PLITestTimeInterval"};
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
    // NewOption has already added the example without a value; these two show a lasting and a
    // volatile change.
    parameter->AddExample(ExamplePrefix(OptionName) + " 2");
    parameter->AddExample(ExamplePrefix(OptionName) + " 5 -volatile");
    parser->AddParameter(parameter);
    return parser;
}
