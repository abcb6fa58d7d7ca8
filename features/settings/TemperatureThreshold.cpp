/*
 * Checks a temperature given in degrees Celsius, turns it into Kelvin and sends it to the drive as
 * a feature setting. RunCLI takes it from the command line and SetCimProperty from a message; each
 * does its own parsing and refuses a bad value before any feature object exists. Both then go
 * through RunOnDevice, which builds a TemperatureThreshold and runs it. The constructor makes the
 * eligibility checks, so the object already has its status when Run starts.
 */
#include "features/settings/TemperatureThreshold.h"

#include <iostream>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/StringConversions.h"
#include "core/XmlProperty.h"

namespace
{
const char* const SourceName = "TemperatureThreshold";
const char* const OptionName = "-set_temp_threshold";
const char* const PropertyName = "TempThreshold";
constexpr uint8_t FeatureId = 0x04;

// Expects Kelvin, already range-checked by the caller. The feature object lives for this one
// statement, so only the status outlasts the call.
FeatureStatus RunOnDevice(DeviceManagement::Device* device, uint32_t kelvin)
{
    return TemperatureThreshold(device, kelvin).Run();
}
} // namespace

// The mask keeps an oversized number out of the selector fields above bit 15 of cdw11.
TemperatureThreshold::TemperatureThreshold(DeviceManagement::Device* boundDevice, uint32_t kelvin,
                                           FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, FeatureId, kelvin & 0xFFFFu, 0, featureCallbacks)
{
    // The threshold belongs to the controller, whatever namespace the drive was found as.
    controllerFeature = true;
    TemperatureThreshold::Initialize();
}

TemperatureThreshold::~TemperatureThreshold() = default;

void TemperatureThreshold::Initialize()
{
    InitializeWithOptionChecks(SourceName, {NeedsNvmeCommandSet()});
}

CLIParser* TemperatureThreshold::GetCLI()
{
    auto* parser = new CLIParser();
    auto* parameter = new CLIParameter(OptionName, CLIType::Numeric, CLIGroup::Feature,
                                       "Set the drives temperature threshold value.",
                                       std::string("-drive_index 1 ") + OptionName + " 65");
    parameter->AddArgument("(value)", "(Required) Temperature threshold value in Degrees Celsius. Max allowed value "
                                      "is 75. Value must be given as a decimal integer literal.");
    parser->AddParameter(parameter);
    return parser;
}

int TemperatureThreshold::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr)
        return Status::InvalidArguments;
    if (!SelectedDrive::NamedByOption(cli, OptionName, devices))
        return ZydCLI::PrintStatus(Status::InvalidArguments);

    // A value that is no number must not become 0 degrees: it is refused like one out of range.
    const std::string text = cli->GetValue(OptionName);
    // The -1 lies below the accepted range, so text that is no number fails the same test as a
    // real value out of range.
    const double celsius = ReadsAsNumber(text) ? cli->GetValueAsDouble(OptionName) : -1.0;
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(celsius >= 0.0 && celsius <= HighestCelsius))
    {
        std::cout << "Invalid value for threshold. Value must be between 0 and 75.\n";
        std::cout.flush();
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    }
    // The fraction is cut, not rounded: 65 becomes 338, and 74.9 gives 347.9 and is sent as 347.
    const auto kelvin = static_cast<uint16_t>(static_cast<int32_t>(celsius + KelvinOffset));
    return ZydCLI::PrintStatus(RunOnDevice(devices.front(), kelvin));
}

FeatureStatus TemperatureThreshold::SetCimProperty(const XmlMessaging::Property* property,
                                                   DeviceManagement::Device* device)
{
    if (property == nullptr || device == nullptr || property->GetProperty("name") != PropertyName)
        return Status::InvalidArguments;
    const std::string text = property->Value;
    if (!IsNumeric(text) || !ReadsAsNumber(text))
        return Status::InvalidArguments;
    const auto celsius = static_cast<uint16_t>(ToInteger(text));
    if (celsius > static_cast<uint16_t>(HighestCelsius))
        return Status::InvalidArguments;
    // Same offset as on the command line, but added in whole degrees: 75 becomes 348.
    return RunOnDevice(device, static_cast<uint32_t>(celsius) + static_cast<uint32_t>(KelvinOffset));
}
