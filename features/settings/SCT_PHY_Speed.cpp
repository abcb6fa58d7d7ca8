/*
 * Changes the Serial ATA speed a drive negotiates, or shows the current one. The command line and
 * the message interface both turn a speed text into a code with SpeedCode, build a command from it
 * and run it through ExecuteAfterSavesCheck. Showing the speed sends no C004h action: RunCLI reads
 * it with PhySpeedParser, while GetCimProperty takes it from a device attribute.
 */
#include "features/settings/SCT_PHY_Speed.h"

#include <iostream>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/settings/SCT_COMINIT.h"
#include "parsers/ata/PhySpeedParser.h"

namespace
{

using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "SCT_PHY_Speed";
const char* const OptionName = "-phy_speed";

// The value texts, compared letter for letter, and their speed codes.
struct Speed
{
    const char* text;
    int32_t code;
};
// Two spellings may share a code, so "3" and "3.0" both give 1, while "6.00" matches no entry.
const Speed Speeds[] = {
    {"1.5", 0}, {"3", 1}, {"3.0", 1}, {"6", 2}, {"6.0", 2},
};

} // namespace

SCT_PHY_Speed::SCT_PHY_Speed(Device* boundDevice, int32_t speedCode, FeatureCallbacks* featureCallbacks)
    : SCT(boundDevice, 0, featureCallbacks)
{
    sectorsPerRead = 0;
    actionCode = Action;
    // The cast keeps codes 0 to 2 as they are, but -1 would become FFFFh, so callers must refuse a
    // negative code before they build the command.
    functionCode = static_cast<uint16_t>(speedCode);
    SCT_PHY_Speed::Initialize();
}

SCT_PHY_Speed::~SCT_PHY_Speed() = default;

void SCT_PHY_Speed::Initialize()
{
    InitializeForSataLine();
    LogInitialized(SourceName);
}

bool SCT_PHY_Speed::Execute()
{
    // A failed command returns here, so COMINIT follows only a passing one. Follow has no say in
    // the result.
    if (!SCT::Execute())
        return false;
    SCT_COMINIT::Follow(device);
    return true;
}

int32_t SCT_PHY_Speed::SpeedCode(const std::string& value)
{
    for (const Speed& speed : Speeds)
        if (value == speed.text)
            return speed.code;
    // No entry has a negative code, so callers can test for a value below 0.
    return -1;
}

CLIParser* SCT_PHY_Speed::GetCLI()
{
    auto* parser = new CLIParser();
    auto* parameter = new CLIParameter(OptionName, CLIType::Optional, CLIGroup::Feature,
                                       "Set the drive's negotiated Serial ATA signal speed. For the setting to take "
                                       "effect the drive will need to be power cycled.",
                                       std::string("-drive_index 1 ") + OptionName + " 1.5");
    parameter->AddArgument("[speed]", "(Optional) Supported PHY speeds are: 1.5, 3, and 6.");
    parser->AddParameter(parameter);
    return parser;
}

int SCT_PHY_Speed::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    // The code below uses cli and devices.front() without checks of its own, so it relies on this
    // call to have settled both.
    if (!SelectedDrive::NamedByOption(cli, OptionName, devices))
        return ZydCLI::PrintStatus(Status::InvalidArguments);

    const std::vector<std::string> values = cli->GetValues(OptionName);
    FeatureStatus status = Status::InvalidPhySpeed;
    if (values.empty())
    {
        // Show: only the data table is read, nothing is changed.
        PhySpeedParser parser(devices.front());
        // The status is read twice: first to see whether the parser is ready to run, then to see
        // whether the run worked. Text is printed only after the second.
        status = parser.GetStatus();
        if (status == Status::Ready)
        {
            parser.Execute();
            status = parser.GetStatus();
            if (status == Status::Success)
            {
                WriteMarkupText(std::cout, parser.ToText());
                std::cout << std::endl;
            }
        }
        return ZydCLI::PrintStatus(status);
    }

    // Two or more values count as an invalid speed, just like an unknown text: "2" gives -1 and
    // ends here before a command is built.
    const int32_t speedCode = values.size() == 1 ? SpeedCode(values.front()) : -1;
    if (speedCode < 0)
        return ZydCLI::PrintStatus(Status::InvalidPhySpeed);
    const std::string& value = values.front();
    SCT_PHY_Speed command(devices.front(), speedCode, nullptr);
    // While this stays false neither result line is printed, and the status alone tells the user
    // what happened.
    bool executed = false;
    status = command.ExecuteAfterSavesCheck(true, executed);
    // The value is one of the speed texts, written plain.
    if (executed && status != Status::Success)
        std::cout << "Failed to set drive's PHY speed to " << value << std::endl;
    else if (executed)
        std::cout << "Successfully set drive's PHY Speed to " << value << std::endl
                  << "Please power cycle the drive." << std::endl;
    return ZydCLI::PrintStatus(status);
}

XmlMessaging::Property* SCT_PHY_Speed::GetCimProperty(void*, const Attribute& key, Device* device)
{
    // Speed code 0 only fills the constructor's parameter here; the text returned comes from the
    // device attribute, not from this object.
    return ReadinessProperty(
        key, device, [device] { return std::make_unique<SCT_PHY_Speed>(device, 0, nullptr); },
        [device] {
            const std::string speed = device->GetStringAttribute(DevAttr::SataNegotiatedSpeed);
            return speed.empty() ? std::string("Unknown") : speed;
        });
}

FeatureStatus SCT_PHY_Speed::SetCimProperty(XmlMessaging::Property* property, Device* device)
{
    // The null tests come first because the later ones use the property. Text that is no number
    // ends here as InvalidArguments, while a number that is no listed speed, such as "2", gets
    // InvalidPhySpeed below.
    if (property == nullptr || device == nullptr || property->GetProperty("name") != "PhySpeed" ||
        !IsNumeric(property->Value))
        return Status::InvalidArguments;
    const int32_t speedCode = SpeedCode(property->Value);
    if (speedCode < 0)
        return Status::InvalidPhySpeed;
    SCT_PHY_Speed command(device, speedCode, nullptr);
    bool executed = false;
    const FeatureStatus status = command.ExecuteAfterSavesCheck(true, executed);
    if (status == Status::Success)
        property->SetProperty("powercycle", "True");
    return status;
}
