/*
 * Shows or changes one on/off state through a single SCT feature class. The command line takes a
 * switch word and the message interface a number; each checks its own form, then both meet in
 * ChangeState with 0 or 1. Showing goes through a parser object instead: its constructor creates
 * the query, and Execute turns the answer into a table row.
 */
#include "parsers/ata/Word47ToggleParser.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlProperty.h"
#include "features/settings/SCT_Word47_Toggle.h"
#include "parsers/ata/OptionEntry.h"

namespace
{
const char* const SourceName = "Word47ToggleParser";

FeatureControlParser* NewParser(DeviceManagement::Device* device)
{
    return new Word47ToggleParser(device);
}

// Does not check the state itself, so a caller must have narrowed it to 0 or 1 first.
FeatureStatus ChangeState(DeviceManagement::Device* device, uint32_t state)
{
    return FeatureControlParser::Apply(new SCT_Word47_Toggle(device, false, state, nullptr), true);
}
} // namespace

Word47ToggleParser::Word47ToggleParser(DeviceManagement::Device* device) : FeatureControlParser(device)
{
    // Named with its class because a virtual call made in a constructor would not reach a further
    // derived override anyway.
    Word47ToggleParser::Initialize();
}

Word47ToggleParser::~Word47ToggleParser() = default;

void Word47ToggleParser::Initialize()
{
    fieldName = "Word 47";
    stateQuery = new SCT_Word47_Toggle(device, true, 0, nullptr);
    // Two pointers now lead to one object, so cleanup must free it once, not once for each
    // pointer.
    optionFlagsQuery = stateQuery;
    TakeQueryStatus(SourceName);
}

bool Word47ToggleParser::Execute()
{
    if (!FeatureControlParser::Execute())
        return false;
    // The base Execute has to run first, as it provides stateText. A state other than 0 or 1
    // leaves valueText as it was.
    if (stateText == "0")
        valueText = "Disabled";
    else if (stateText == "1")
        valueText = "Enabled";
    // The comma separates the cells, so state 1 gives the row "Word 47,Enabled".
    table->AddRow(fieldName + "," + valueText, ",");
    return true;
}

CLIParser* Word47ToggleParser::GetCLI()
{
    auto* parser = new CLIParser();
    CLIParameter* parameter = NewOption(OptionName, "Display the selected drive's status of Identify Device Word 47.");
    parameter->AddArgument("[disable | enable]", "(Optional) Enable or Disable Word 47");
    parameter->AddExample(ExamplePrefix(OptionName) + " enable");
    parameter->AddExample(ExamplePrefix(OptionName) + " disable");
    parser->AddParameter(parameter);
    return parser;
}

int Word47ToggleParser::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    std::vector<std::string> values;
    if (!OptionEntry::ReadValues(cli, OptionName, SourceName, values))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo,
                "Number CLI Options provided = " + std::to_string(values.size()));
    // Counted before the device lookup, so surplus values are reported as such even when no drive
    // is found.
    if (values.size() > 1)
        return ZydCLI::PrintStatus(Status::InvalidFeatureControlOption);
    DeviceManagement::Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    // The bare option means show; returning here also guarantees that values.front() below has an
    // element to read.
    if (values.empty())
        return ZydCLI::PrintStatus(Show(new Word47ToggleParser(device)));

    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "CLI Option Provided: " + values.front());
    bool enable = false;
    if (!ReadSwitch(values.front(), enable))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    return ZydCLI::PrintStatus(ChangeState(device, enable ? 1 : 0));
}

XmlMessaging::Property* Word47ToggleParser::GetCimProperty(Attribute* attribute, DeviceManagement::Device* device)
{
    return GetProperty(attribute, device, &NewParser);
}

FeatureStatus Word47ToggleParser::SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device)
{
    // The null tests stand first because the later operands dereference property.
    if (property == nullptr || device == nullptr || property->GetProperty("name") != "Word47" ||
        !IsNumeric(property->Value) || !ReadsAsNumber(property->Value))
        return Status::InvalidArguments;
    const auto state = static_cast<uint16_t>(ToInteger(property->Value));
    if (state > 1)
        return Status::InvalidArguments;
    return ChangeState(device, state);
}
