/*
 * Shows or sets the physical sector size a drive reports. Each request builds its own command
 * object: the constructor prepares a query or a set, Initialize may still refuse the drive, and
 * Run sends it. The command line works with the state itself, 0 or 1, whereas the message
 * interface works with sizes in bytes and converts them to and from the state.
 */
#include "features/settings/SCT_Physical_Sector_Size.h"

#include <iostream>
#include <string>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/StringConversions.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "products/Products.h"

namespace
{
const char* const SourceName = "SCT_Physical_Sector_Size";
const char* const OptionName = "-physical_sector_size";

// What the query's returned value means.
const char* SizeLine(uint16_t state)
{
    switch (state)
    {
    case 0:
        return "Physical Sector Size = 512 Bytes";
    case 1:
        return "Physical Sector Size = 4K Bytes";
    // Takes in states 2 to 65535, so an unexpected answer is still printed rather than passed off
    // as one of the two sizes.
    default:
        return "Physical Sector Size is unknown!";
    }
}
} // namespace

SCT_Physical_Sector_Size::SCT_Physical_Sector_Size(DeviceManagement::Device* boundDevice, bool query, uint8_t state,
                                                   FeatureCallbacks* featureCallbacks)
    : SCT_Feature_Control(boundDevice, featureCallbacks)
{
    PrepareQueryOrSet(FeatureCode, query, state, NonVolatile);
    // Comes after the preparation, so the product check has the last word on the status.
    SCT_Physical_Sector_Size::Initialize();
}

SCT_Physical_Sector_Size::~SCT_Physical_Sector_Size() = default;

void SCT_Physical_Sector_Size::Initialize()
{
    // Only a Ready status can change here, so a refusal made earlier keeps its own status. It also
    // means the device is asked for its product only when the earlier checks have passed.
    if (GetStatus() == Status::Ready &&
        device->GetStringAttribute(DeviceManagement::DevAttr::Product) == PRODUCTS::Polvary)
        SetStatus(Status::FeatureNotSupported);
    LogInitialized(SourceName);
}

CLIParser* SCT_Physical_Sector_Size::GetCLI()
{
    auto* parser = new CLIParser();
    auto* parameter = new CLIParameter(OptionName, CLIType::Optional, CLIGroup::Feature,
                                       "Display the selected drives physical sector size to the screen.",
                                       std::string("-drive_index 1 ") + OptionName + " 1");
    parameter->AddArgument("[state]", "(Optional) Set the selected drive's physical sector size. Supported values are:");
    parameter->AddArgument("[state]", "0 = 512Byte physical sector size.");
    parameter->AddArgument("[state]", "1 = 4KByte physical sector size.");
    parser->AddParameter(parameter);
    return parser;
}

int SCT_Physical_Sector_Size::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (!SelectedDrive::NamedByOption(cli, OptionName, devices))
        return ZydCLI::PrintStatus(Status::InvalidArguments);

    const std::vector<std::string> values = cli->GetValues(OptionName);
    // Stays in force for more than one value, for text that is no number and for a state out of
    // range; in these cases no command is built.
    FeatureStatus status = Status::InvalidArguments;
    if (values.empty())
    {
        SCT_Physical_Sector_Size query(devices.front(), true, 0, nullptr);
        // The returned value is read only after Success; a failed query prints just its status.
        status = query.Run();
        if (status == Status::Success)
            std::cout << SizeLine(query.GetReturnedValue()) << std::endl;
    }
    else if (values.size() == 1)
    {
        const std::string& text = values.front();
        // A value that reads as no number ("", ".", "-") would set state 0: refused like any other
        // text that is no number.
        if (IsNumeric(text) && ReadsAsNumber(text))
        {
            // Kept in 64 bits until the range test is done. Cast to uint8_t first, 256 would turn
            // into 0 and pass as the 512-byte state.
            const int64_t state = ToInteger(text);
            if (state != 0 && state != 1)
            {
                std::cout << "Error: Invalid state value provided. The value can be either 0 or 1." << std::endl;
            }
            else
            {
                status = SCT_Physical_Sector_Size(devices.front(), false, static_cast<uint8_t>(state), nullptr).Run();
            }
        }
    }
    return ZydCLI::PrintStatus(status);
}

FeatureStatus SCT_Physical_Sector_Size::SetCimProperty(XmlMessaging::Property* property,
                                                       DeviceManagement::Device* device)
{
    // The null tests must come first, as the rest uses the property. Both number tests are needed
    // for the same reason as in RunCLI: ToInteger should only see text that really reads as a
    // number.
    if (property == nullptr || device == nullptr || property->GetProperty("name") != "PhysicalSectorSize" ||
        !IsNumeric(property->Value) || !ReadsAsNumber(property->Value))
        return Status::InvalidArguments;
    const int64_t bytes = ToInteger(property->Value);
    if (bytes != 512 && bytes != 4096)
        return Status::InvalidArguments;
    // Only 512 and 4096 get this far, so anything other than 512 is 4096 and maps to state 1.
    SCT_Physical_Sector_Size set(device, false, bytes == 512 ? 0 : 1, nullptr);
    return set.Run();
}

XmlMessaging::Property* SCT_Physical_Sector_Size::GetCimProperty(const Attribute& key,
                                                                  DeviceManagement::Device* device)
{
    // The first function builds the query, whose 0 is only a filler since a query writes no state.
    // The second turns the returned state into text: 1 gives "4096" and 2 gives "Unknown".
    return QueryProperty(
        key, device,
        [](DeviceManagement::Device* d) { return std::make_unique<SCT_Physical_Sector_Size>(d, true, 0, nullptr); },
        [](uint16_t state) -> std::string { return state == 0 ? "512" : state == 1 ? "4096" : "Unknown"; });
}
