/*
 * Shows or changes one drive setting through SCT query and setter objects. A read runs both
 * queries in Execute, keeps their answers as text and ends in Show, which prints the table, or in
 * ReadProperty, which fills a message property. A change passes the range test of RunSetting or
 * SetProperty and then goes to Apply, which sends it. Show, Apply and ReadProperty delete the
 * object they are given, so a caller must not touch it afterwards.
 */
#include "parsers/ata/FeatureControlParser.h"

#include <iostream>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlProperty.h"
#include "features/settings/SCT.h"
#include "parsers/ata/OptionEntry.h"

namespace
{
// Execute logs under this name whichever subclass is running; the other log lines take the
// subclass's own name as a parameter.
const char* const SourceName = "FeatureControlParser";
}

FeatureControlParser::FeatureControlParser(DeviceManagement::Device* device) : Parser(device)
{
    // Virtual calls do not reach a subclass from a base constructor, so the qualified name spells
    // out which Initialize runs here.
    FeatureControlParser::Initialize();
}

FeatureControlParser::~FeatureControlParser()
{
    // Both pointers may hold the same object, which must be deleted only once. Null pointers need
    // no test, since deleting null does nothing.
    if (optionFlagsQuery != stateQuery)
        delete optionFlagsQuery;
    delete stateQuery;
}

void FeatureControlParser::Initialize()
{
    table->AddHeader("Field,Value", ",");
}

void FeatureControlParser::ToPropertyTree(boost::property_tree::ptree&) {}

void FeatureControlParser::TakeQueryStatus(const char* sourceName)
{
    // A parser left without a state query reports FeatureNotSupported, which keeps Show from
    // running it.
    SetStatus(stateQuery != nullptr ? stateQuery->GetStatus() : Status::FeatureNotSupported);
    LogInitialized(sourceName);
}

void FeatureControlParser::MakeQueries(const char* name, MakeQuery makeQuery, const char* sourceName)
{
    fieldName = name;
    // The flag picks the query: false reads the setting, true its option flags. The status is
    // taken last because it comes from the state query made here.
    stateQuery = makeQuery(device, false);
    optionFlagsQuery = makeQuery(device, true);
    TakeQueryStatus(sourceName);
}

void FeatureControlParser::AddSettingRows(const std::string& value)
{
    table->AddRow(fieldName + "," + value, ",");
    table->AddRow("Option Flag: Non-volatile bit," + optionFlagsText, ",");
}

bool FeatureControlParser::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    if (stateQuery == nullptr || optionFlagsQuery == nullptr)
        return false;
    bool result = false;
    // Nothing is sent unless both queries are ready, so a setting is not read when its option
    // flags cannot be asked for.
    if (stateQuery->GetStatus() == Status::Ready && optionFlagsQuery->GetStatus() == Status::Ready)
    {
        if (stateQuery->Execute())
        {
            stateText = ToDecimalString(stateQuery->GetReturnedValue());
            // Only the state query decides the result. If the option-flags query fails, its text
            // keeps the value it had, "Unknown" on a first run, and the state is still reported.
            result = true;
        }
        // Where one object stands in both pointers it is simply sent twice.
        if (optionFlagsQuery->Execute())
            optionFlagsText = ToDecimalString(optionFlagsQuery->GetReturnedValue());
    }
    SetStatus(stateQuery->GetStatus());
    SetState(stateQuery->GetState());
    return result;
}

bool FeatureControlParser::ReadValue(const std::string& text, uint64_t minimum, uint64_t maximum, uint64_t& value)
{
    if (!ReadsAsNumber(text))
        return false;
    // The value is written before the range test, so the caller may use it only when the result is
    // true. With a range of 0 to 6, "7" leaves 7 in value and returns false.
    value = static_cast<uint64_t>(ToInteger(text));
    return value >= minimum && value <= maximum;
}

bool FeatureControlParser::ReadSwitch(const std::string& text, bool& enable)
{
    // Unrecognised text also leaves enable false; only the return value tells it apart from
    // "disable".
    enable = EqualsNoCase(text, "enable");
    return enable || EqualsNoCase(text, "disable");
}

FeatureStatus FeatureControlParser::Show(Parser* parser)
{
    // A parser that is not ready is not executed, and its status goes back to the caller with
    // nothing printed.
    if (parser->GetStatus() == Status::Ready)
        parser->Execute();
    const FeatureStatus status = parser->GetStatus();
    if (status == Status::Success)
    {
        WriteMarkupText(std::cout, parser->ToText());
        std::cout << "\n";
        std::cout.flush();
    }
    delete parser;
    return status;
}

FeatureStatus FeatureControlParser::Apply(SCT* setter, bool savesCheck)
{
    FeatureStatus status = setter->GetStatus();
    if (status == Status::Ready)
    {
        // 1 means the change may go ahead, so it also stands in when no check is wanted. Another
        // result becomes the returned status and the setter is never executed.
        const int32_t saves = savesCheck ? setter->CheckSctSavesRemaining(false) : 1;
        if (saves != 1)
        {
            status = saves;
        }
        else
        {
            setter->Execute();
            status = setter->GetStatus();
        }
    }
    delete setter;
    return status;
}

int FeatureControlParser::RunSetting(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices,
                                     const Setting& setting)
{
    std::vector<std::string> values;
    if (!OptionEntry::ReadValues(cli, setting.option, setting.sourceName, values))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    const bool isVolatile = cli->IsPresent("-volatile");
    // The values are checked before a drive is looked up, so a bad value is reported even when no
    // drive is found. Two values are refused outright, not cut to the first.
    if (values.size() > 1)
        return ZydCLI::PrintStatus(Status::InvalidFeatureControlOption);
    uint64_t value = 0;
    if (values.size() == 1 && !ReadValue(values.front(), setting.minimum, setting.maximum, value))
        return ZydCLI::PrintStatus(setting.invalidValue);
    DeviceManagement::Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    if (values.empty())
        return ZydCLI::PrintStatus(Show(setting.makeParser(device)));
    // The range test has already passed, so the cast loses nothing as long as the setting's
    // maximum fits in 16 bits.
    return ZydCLI::PrintStatus(
        Apply(setting.makeSetter(device, static_cast<uint16_t>(value), isVolatile), setting.savesCheck));
}

std::string FeatureControlParser::ExamplePrefix(const std::string& name)
{
    return "-drive_index 1 " + name;
}

CLIParameter* FeatureControlParser::NewOption(const std::string& name, const std::string& description)
{
    return new CLIParameter(name, CLIType::Optional, CLIGroup::Feature, description, ExamplePrefix(name));
}

XmlMessaging::Property* FeatureControlParser::EmptyProperty(Attribute* attribute)
{
    if (attribute == nullptr)
        return nullptr;
    XmlMessaging::Property* property = Attribute::ToProperty(*attribute);
    property->Value.clear();
    return property;
}

XmlMessaging::Property* FeatureControlParser::GetProperty(Attribute* attribute, DeviceManagement::Device* device,
                                                          MakeParser makeParser)
{
    XmlMessaging::Property* property = EmptyProperty(attribute);
    // Without a device the property goes back empty and this code adds no "status" to it.
    if (property == nullptr || device == nullptr)
        return property;
    return ReadProperty(property, makeParser(device));
}

XmlMessaging::Property* FeatureControlParser::ReadProperty(XmlMessaging::Property* property, Parser* parser)
{
    // An unsupported feature yields no property at all, so both objects are released here. Other
    // failures keep the property, with an empty value and the status that explains it.
    if (parser->GetStatus() == Status::FeatureNotSupported)
    {
        delete parser;
        delete property;
        return nullptr;
    }
    if (parser->GetStatus() == Status::Ready)
    {
        parser->Execute();
        if (parser->GetStatus() == Status::Success)
            property->Value = parser->GetValueText();
    }
    // The status is read after Execute so that it tells how the run ended, not that the parser was
    // ready.
    property->SetProperty("status", std::to_string(parser->GetStatus()));
    delete parser;
    return property;
}

FeatureStatus FeatureControlParser::SetProperty(XmlMessaging::Property* property, DeviceManagement::Device* device,
                                                const std::string& key, const Setting& setting)
{
    // The null tests come first because the later conditions dereference the property.
    if (property == nullptr || device == nullptr || property->GetProperty("name") != key ||
        !IsNumeric(property->Value) || !ReadsAsNumber(property->Value))
        return Status::InvalidArguments;
    const auto value = static_cast<uint16_t>(ToInteger(property->Value));
    if (value < setting.minimum || value > setting.maximum)
        return setting.invalidValue;
    return Apply(setting.makeSetter(device, value, false), setting.savesCheck);
}
