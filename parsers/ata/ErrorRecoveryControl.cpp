/*
 * Shows or sets a drive's two error recovery timers, leaving each exchange with the drive to a
 * SCT_Error_Recovery_Control object that handles one timer at a time. To show them, an
 * ErrorRecoveryControl checks its selection and the drive on construction, then Execute queries
 * one or both timers and fills the table. Setting a timer bypasses this class's objects: RunCLI
 * and SetCimProperty both go to SetTimer. The command line says "read_timer" and "write_timer",
 * which RunCLI maps to the "read" and "write" used inside.
 */
#include "parsers/ata/ErrorRecoveryControl.h"

#include <memory>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "features/settings/SCT_Error_Recovery_Control.h"
#include "parsers/ata/FeatureControlParser.h"
#include "parsers/ata/OptionEntry.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{
const char* const SourceName = "ErrorRecoveryControl";
const char* const ReadLabel = "Error Read Recovery Timer";
const char* const WriteLabel = "Error Write Recovery Timer";

// The second constructor argument is false to write a timer and true to query it; the third picks
// the read timer over the write timer. A setter that is not Ready is never executed, and its
// refusal is returned as it stands.
FeatureStatus SetTimer(DeviceManagement::Device* device, bool readTimer, uint16_t value)
{
    SCT_Error_Recovery_Control setter(device, false, readTimer, value, nullptr);
    if (setter.GetStatus() == Status::Ready)
        setter.Execute();
    return setter.GetStatus();
}
} // namespace

ErrorRecoveryControl::ErrorRecoveryControl(DeviceManagement::Device* device, const std::string& timerSelection)
    : Parser(device), selection(timerSelection)
{
    ErrorRecoveryControl::Initialize();
}

ErrorRecoveryControl::~ErrorRecoveryControl() = default;

void ErrorRecoveryControl::ToPropertyTree(boost::property_tree::ptree&) {}

void ErrorRecoveryControl::Initialize()
{
    table->AddHeader("Timer,Value (100ms units)", ",");
    // An unknown selection is settled here, before the drive is considered.
    if (selection != "read" && selection != "write" && selection != "both")
    {
        SetStatus(Status::InvalidErrorRecoveryOption);
    }
    else
    {
        // The probe is only constructed, never executed: its own eligibility checks supply this
        // object's status. Either timer would do, so the read timer stands for both.
        SCT_Error_Recovery_Control probe(device, true, true, 0, nullptr);
        SetStatus(probe.GetStatus());
    }
    LogInitialized(SourceName);
}

bool ErrorRecoveryControl::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    // Both "read" and "both" begin with the read timer.
    const bool readFirst = selection != "write";
    auto query = std::make_unique<SCT_Error_Recovery_Control>(device, true, readFirst, 0, nullptr);
    bool result = false;
    if (query->GetStatus() == Status::Ready && query->Execute())
    {
        const uint16_t value = query->GetReturnedValue();
        // With "both", this text stays that of the read timer, since the second query adds only a
        // row.
        valueText = ToDecimalString(value);
        table->AddRow(std::string(readFirst ? ReadLabel : WriteLabel) + "~" + ToDecimalString(value), "~");
        if (selection == "both")
        {
            // A query object is bound to one timer, so the write timer needs a new one.
            query = std::make_unique<SCT_Error_Recovery_Control>(device, true, false, 0, nullptr);
            if (query->GetStatus() == Status::Ready && query->Execute())
                table->AddRow(std::string(WriteLabel) + "~" + ToDecimalString(query->GetReturnedValue()), "~");
        }
        Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Filled structure with data.");
        result = true;
    }
    // The outcome comes from the last query made. With "both", the status is therefore that of the
    // write timer, even though the result is already true once the read timer has been shown.
    SetStatus(query->GetStatus());
    SetState(query->GetState());
    return result;
}

CLIParser* ErrorRecoveryControl::GetCLI()
{
    auto* parser = new CLIParser();
    CLIParameter* parameter = FeatureControlParser::NewOption(
        OptionName, "Display the selected drive's current error read and write recovery timers.");
    parameter->AddArgument("[timer]", "(Optional) Display the selected drive's current error recovery time value for "
                                      "the specified timer. Supported values are: read_timer and write_timer.");
    parameter->AddArgument("[value]", "(Optional) Write the given value to the selected drive's error recovery timer. "
                                      "Must specify a [timer]. Value must be a decimal integer literal and is in "
                                      "100ms units.");
    parameter->AddExample(FeatureControlParser::ExamplePrefix(OptionName) + " read_timer");
    parameter->AddExample(FeatureControlParser::ExamplePrefix(OptionName) + " write_timer 5");
    parser->AddParameter(parameter);
    return parser;
}

// No values shows both timers, one shows the named timer, and two set it. The values are checked
// before the device is looked up, so a bad value is reported even when there is no drive.
int ErrorRecoveryControl::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    std::vector<std::string> values;
    if (!OptionEntry::ReadValues(cli, OptionName, SourceName, values))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    std::string selection = "both";
    if (!values.empty())
    {
        if (values.size() > 2 || (values[0] != "read_timer" && values[0] != "write_timer"))
            return ZydCLI::PrintStatus(Status::InvalidErrorRecoveryOption);
        selection = values[0] == "read_timer" ? "read" : "write";
    }
    // A numeric text such as "1.5" is cut to its whole part; "-", "." or "" hold no number and
    // are refused like letters.
    uint64_t value = 0;
    // The size test comes first because values[1] exists only then. The 0 to 65535 limit lets the
    // later cast to 16 bits keep the number whole; "write_timer 5" sets 500 ms.
    if (values.size() == 2 && (!IsNumeric(values[1]) || !FeatureControlParser::ReadValue(values[1], 0, 65535, value)))
        return ZydCLI::PrintStatus(Status::InvalidErrorRecoveryOption);
    DeviceManagement::Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    if (values.size() == 2)
        return ZydCLI::PrintStatus(SetTimer(device, selection == "read", static_cast<uint16_t>(value)));

    return ZydCLI::PrintStatus(FeatureControlParser::Show(new ErrorRecoveryControl(device, selection)));
}

// Each supported attribute maps to a single timer, never to "both", because a property carries one
// value.
XmlMessaging::Property* ErrorRecoveryControl::GetCimProperty(Attribute* attribute, DeviceManagement::Device* device)
{
    XmlMessaging::Property* property = FeatureControlParser::EmptyProperty(attribute);
    if (property == nullptr || device == nullptr)
        return property;
    std::string selection;
    if (attribute->GetName() == DevAttr::ReadErrorRecoveryTimer.GetName())
        selection = "read";
    else if (attribute->GetName() == DevAttr::WriteErrorRecoveryTimer.GetName())
        selection = "write";
    else
        return property;
    return FeatureControlParser::ReadProperty(property, new ErrorRecoveryControl(device, selection));
}

FeatureStatus ErrorRecoveryControl::SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device)
{
    if (property == nullptr || device == nullptr || !IsNumeric(property->Value) || !ReadsAsNumber(property->Value))
        return Status::InvalidArguments;
    const std::string name = property->GetProperty("name");
    // Both names are checked here, so that below anything other than the read timer's name can
    // only mean the write timer.
    if (name != "ReadErrorRecoveryTimer" && name != "WriteErrorRecoveryTimer")
        return Status::InvalidArguments;
    return SetTimer(device, name == "ReadErrorRecoveryTimer", static_cast<uint16_t>(ToInteger(property->Value)));
}
