/*
 * Changes or reports the drive's PHY configuration, for the command line and for the message
 * interface. Both change paths check the number first, build the command object on the stack and
 * hand it to ExecuteAfterSavesCheck, which reaches the Execute defined here: custom values go into
 * the sector, the sector is sent, and COMINIT follows. The constructor has to store the function
 * code before its readiness check, because that check depends on the configuration. A report takes
 * its text from the device's attributes, matched against the same table that validates a typed
 * number.
 */
#include "features/settings/SCT_Custom_PHY.h"

#include <iostream>
#include <string>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/StringConversions.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/settings/SCT_COMINIT.h"

namespace
{

using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "SCT_Custom_PHY";
const char* const OptionName = "-set_phy_config";

// The configurations, their help lines (6 has none: the help lists 0 to 3) and how the message
// interface names them.
struct Configuration
{
    int32_t number;
    const char* helpLine;
    const char* messageText;
};
const Configuration Configurations[] = {
    {0, "0 = Default enterprise settings.", "0 (Default Enterprise Settings)"},
    {1, "1 = Client settings.", "1 (Client Settings)"},
    {2, "2 = Alternate Enterprise settings.", "2 (Alternate Enterprise Settings)"},
    {3, "3 = Server usage settings.", "3 (Server Usage)"},
    {6, nullptr, "6 (Custom Settings)"},
};

// Null for a number outside the table, such as 4 or 5. The 64-bit parameter lets a typed number be
// compared before it is narrowed: 65536 cut to 16 bits would pass as configuration 0.
const Configuration* FindConfiguration(int64_t number)
{
    for (const Configuration& configuration : Configurations)
        if (configuration.number == number)
            return &configuration;
    return nullptr;
}

// Configuration 3 needs a Drisdel drive whose firmware from its fifth character reads above 42.
constexpr int32_t ServerConfiguration = 3;
// The offset counts from 0, so a firmware "ABCD43" is read as 43 and qualifies, while "ABCD42"
// does not, the level itself being excluded.
constexpr size_t ServerFirmwareOffset = 4;
constexpr int64_t ServerFirmwareLevel = 42;

} // namespace

SCT_Custom_PHY::SCT_Custom_PHY(Device* boundDevice, int32_t configuration, std::vector<uint16_t> customValues,
                               FeatureCallbacks* featureCallbacks)
    : SCT(boundDevice, 0, featureCallbacks), customValues_(std::move(customValues))
{
    sectorsPerRead = 0;
    functionCode = static_cast<uint16_t>(configuration);
    actionCode = Action;
    // The base constructor could only run SCT's own Initialize, as this class was not yet
    // constructed. This second run adds the checks below and needs the function code and the
    // custom values in place.
    SCT_Custom_PHY::Initialize();
}

SCT_Custom_PHY::~SCT_Custom_PHY() = default;

void SCT_Custom_PHY::Initialize()
{
    InitializeForSataLine();
    // Both tests below run only at ready, so an earlier failure keeps its status. Configuration 6
    // with five values, or with none, ends here as 198.
    if (GetStatus() == Status::Ready && functionCode == CustomConfiguration && customValues_.size() != CustomValueCount)
        SetStatus(Status::InvalidCustomPhy);
    if (GetStatus() == Status::Ready && functionCode == ServerConfiguration)
    {
        const std::string firmware = device->GetStringAttribute(DevAttr::Firmware);
        // The length test has to stay ahead of substr, which throws when the offset lies beyond
        // the end of the text; a firmware of three characters or fewer simply does not qualify.
        const bool qualifies = ContainsNoCase(device->GetStringAttribute(DevAttr::Product), "Drisdel") &&
                               firmware.size() > 3 &&
                               ToInteger(firmware.substr(ServerFirmwareOffset)) > ServerFirmwareLevel;
        if (!qualifies)
            SetStatus(Status::PhyConfigNotSupported);
    }
    LogInitialized(SourceName);
}

bool SCT_Custom_PHY::Execute()
{
    if (functionCode == CustomConfiguration && customValues_.size() == CustomValueCount)
    {
        // The values must be in the sector before SCT::Execute sends it. The first goes to word 2
        // and the sixth to word 7.
        for (size_t i = 0; i < CustomValueCount; ++i)
            commandBlock.SetWord(2 + i, customValues_[i]);
    }
    if (!SCT::Execute())
        return false;
    SCT_COMINIT::Follow(device);
    return true;
}

CLIParser* SCT_Custom_PHY::GetCLI()
{
    auto* parser = new CLIParser();
    auto* parameter = new CLIParameter(
        OptionName, CLIType::Optional, CLIGroup::Feature,
        "Set the drive's PHY settings. For the setting to take effect the drive will need to be power cycled.",
        std::string("-drive_index 1 ") + OptionName + " 1");
    parameter->AddArgument("(config)", "(Required) Supported values are:");
    for (const Configuration& configuration : Configurations)
        if (configuration.helpLine != nullptr)
            parameter->AddArgument("(config)", configuration.helpLine);
    parser->AddParameter(parameter);
    return parser;
}

int SCT_Custom_PHY::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (!SelectedDrive::NamedByOption(cli, OptionName, devices))
        return ZydCLI::PrintStatus(Status::InvalidArguments);

    std::vector<std::string> values = cli->GetValues(OptionName);
    if (values.empty())
        return ZydCLI::PrintStatus(Status::InvalidPhyConfig);
    const std::string configurationText = values.front();
    // What remains after the number is the list of custom values, which is looked at for
    // configuration 6 only.
    values.erase(values.begin());
    // A text that reads as no number ("abc", ".") would pick configuration 0.
    if (!ReadsAsNumber(configurationText))
        return ZydCLI::PrintStatus(Status::InvalidPhyConfig);
    const int64_t number = ToInteger(configurationText);
    if (FindConfiguration(number) == nullptr)
        return ZydCLI::PrintStatus(Status::InvalidPhyConfig);

    std::vector<uint16_t> customValues;
    if (number == CustomConfiguration)
    {
        for (const std::string& value : values)
        {
            // "0x" alone holds no value and would be sent as 0.
            if (!IsHexNumber(value))
            {
                // Written as typed, plain: a user's text never drives the console markup.
                std::cout << "Invalid parameter value given: " << value << std::endl;
                return ZydCLI::PrintStatus(Status::InvalidCustomPhy);
            }
            const int64_t customValue = HexToInteger(value);
            // The range is tested before the cast to 16 bits, so FF goes on as 255 and 1FF (511)
            // is refused instead of being sent. The number of values is not tested here; the
            // constructor turns a count other than six into 198.
            if (customValue < 0 || customValue > 0xFF)
                return ZydCLI::PrintStatus(Status::InvalidCustomPhy);
            customValues.push_back(static_cast<uint16_t>(customValue));
        }
    }

    SCT_Custom_PHY command(devices.front(), static_cast<int32_t>(number), customValues, nullptr);
    bool executed = false;
    const FeatureStatus status = command.ExecuteAfterSavesCheck(true, executed);
    // Nothing was sent when the object was not ready or the saves check stopped the change.
    // Neither message fits then, and only the status is printed.
    if (executed && status != Status::Success)
        std::cout << "Failed to set drive's PHY Config to " << configurationText << std::endl;
    else if (executed)
        std::cout << "Successfully set drive's PHY Config to " << configurationText << std::endl
                  << "Please power cycle the drive." << std::endl;
    return ZydCLI::PrintStatus(status);
}

XmlMessaging::Property* SCT_Custom_PHY::GetCimProperty(void*, const Attribute& key, Device* device)
{
    // The probe uses configuration 0 because it meets neither the firmware condition of 3 nor the
    // value count of 6, so readiness depends on the drive's general support alone.
    return ReadinessProperty(
        key, device, [device] { return std::make_unique<SCT_Custom_PHY>(device, 0, std::vector<uint16_t>{}, nullptr); },
        [device] {
            const Configuration* configuration = nullptr;
            // An attribute of -1 leaves the pointer null and gives "Unknown", as does a number
            // missing from the table. The test reads it as signed 32-bit because the 16-bit
            // unsigned read cannot return -1.
            if (device->GetInt32Attribute(DevAttr::PhyConfig) != -1)
                configuration = FindConfiguration(device->GetUInt16Attribute(DevAttr::PhyConfig));
            return std::string(configuration != nullptr ? configuration->messageText : "Unknown");
        });
}

FeatureStatus SCT_Custom_PHY::SetCimProperty(XmlMessaging::Property* property, Device* device)
{
    if (property == nullptr || device == nullptr || property->GetProperty("name") != "PhyConfig" ||
        !IsNumeric(property->Value) || !ReadsAsNumber(property->Value))
        return Status::InvalidArguments;
    const int64_t number = ToInteger(property->Value);
    // Configuration 6 is refused along with 4 and 5, as no custom values are passed on this path.
    // Configuration 3 gets through here but can still end as 183 when the constructor checks the
    // drive.
    if (number < 0 || number > ServerConfiguration)
        return Status::InvalidPhyConfig;
    SCT_Custom_PHY command(device, static_cast<int32_t>(number), {}, nullptr);
    bool executed = false;
    const FeatureStatus status = command.ExecuteAfterSavesCheck(true, executed);
    if (status == Status::Success)
        property->SetProperty("powercycle", "True");
    return status;
}
