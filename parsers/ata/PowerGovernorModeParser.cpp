/*
 * Shows or changes a drive's power governor mode over one of two paths, picked by whether the
 * device has an NVME command set. The constructor builds the query for that path and takes over
 * its status; Execute then runs it and turns the answer into table rows and valueText. Changes do
 * not go through a parser object: RunCLI and SetCimProperty check the value and hand it to
 * ChangeMode, which makes a separate setter. A non-null nvmeReader marks the NVMe path, so
 * Initialize has to run before Execute.
 */
#include "parsers/ata/PowerGovernorModeParser.h"

#include <iostream>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CSType.h"
#include "features/settings/NVMe_PowerGovernor.h"
#include "features/settings/SCT_Power_Governor_Mode.h"
#include "parsers/ata/OptionEntry.h"
#include "parsers/nvme/GetFeature_NVMe_PowerGovernor.h"
#include "products/Products.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{
// GetProperty takes a plain function to build the parser, since a constructor has no address to
// pass.
FeatureControlParser* NewParser(DeviceManagement::Device* device)
{
    return new PowerGovernorModeParser(device);
}
} // namespace

// Sets the mode through the path of the drive's command set; the final status. Only the SCT
// path on an ATA drive runs the saves check.
FeatureStatus PowerGovernorModeParser::ChangeMode(DeviceManagement::Device* device, uint16_t mode)
{
    // NVMe is tested first, so a device offering both command sets goes the NVMe way. Both callers
    // pass a mode of at most 2, which fits the narrowing to uint8_t.
    if (device->GetCommandSet(DeviceManagement::CSType::NVME) != nullptr)
        return ChangeModeNVMe(device, static_cast<uint8_t>(mode));
    // Here false asks for a change to the given mode, where Initialize passes true and a
    // placeholder 0 for a query. A device with neither command set also comes this way, but
    // without the saves check.
    return FeatureControlParser::Apply(new SCT_Power_Governor_Mode(device, false, mode, nullptr),
                                       device->GetCommandSet(DeviceManagement::CSType::ATA) != nullptr);
}

FeatureStatus PowerGovernorModeParser::ChangeModeNVMe(DeviceManagement::Device* device, uint8_t mode)
{
    NVMe_PowerGovernor setter(device, mode, nullptr);
    // A setter that is not Ready after construction is not run, and its status is returned as the
    // reason; otherwise the status is the outcome of the run.
    if (setter.GetStatus() == Status::Ready)
        setter.Execute();
    return setter.GetStatus();
}

PowerGovernorModeParser::PowerGovernorModeParser(DeviceManagement::Device* device) : FeatureControlParser(device)
{
    // Named with its class because a virtual call during construction would not reach a subclass's
    // override anyway.
    PowerGovernorModeParser::Initialize();
}

PowerGovernorModeParser::~PowerGovernorModeParser()
{
    // Null on the SCT path, where delete has no effect.
    delete nvmeReader;
}

void PowerGovernorModeParser::Initialize()
{
    table->SetColumnWidth(0, 20);
    table->SetColumnWidth(1, 20);
    fieldName = "Power Governor Mode";
    // A null device is not asked for its command set and goes on to the SCT query below.
    if (device != nullptr && device->GetCommandSet(DeviceManagement::CSType::NVME) != nullptr)
    {
        InitializeNVMe();
        return;
    }
    stateQuery = new SCT_Power_Governor_Mode(device, true, 0, nullptr);
    // Both pointers name the same object, so releasing each of them separately would free it
    // twice.
    optionFlagsQuery = stateQuery;
    TakeQueryStatus(SourceName);
}

// The NVMe side: a drive with an "NVME" command set keeps the power governor mode as the maker's
// feature C6h, read with the Get Features parser and set on every unit of the card.
void PowerGovernorModeParser::InitializeNVMe()
{
    nvmeReader = new GetFeature_NVMe_PowerGovernor(device);
    // Taking the reader's status lets a caller that tests this parser for Ready learn whether the
    // reader can run.
    SetStatus(nvmeReader->GetStatus());
    LogInitialized(SourceName);
}

bool PowerGovernorModeParser::Execute()
{
    // Has to come before the base class's Execute: on the NVMe path Initialize returns before it
    // makes stateQuery.
    if (nvmeReader != nullptr)
        return ExecuteNVMe();
    if (!FeatureControlParser::Execute())
        return false;
    // The state is compared as text. State "1" gives valueText "1 (Typical)" and the row "Power
    // Governor Mode,1 (Typical)", which is split at its comma, so a suffix must not contain one.
    const char* suffix = stateText == "0"   ? "(Unconstrained. Limited by maximum budget)"
                         : stateText == "1" ? "(Typical)"
                         : stateText == "2" ? "(Low)"
                                            : "(Unknown)";
    valueText = stateText + " " + suffix;
    table->AddRow(fieldName + "," + valueText, ",");
    return true;
}

bool PowerGovernorModeParser::ExecuteNVMe()
{
    const bool result = nvmeReader->Execute();
    // Rows, status, state and value are taken over whether or not the read passed, so a failure
    // shows through this parser with the reader's own status.
    table->AddRows(*nvmeReader->GetTable());
    SetStatus(nvmeReader->GetStatus());
    SetState(nvmeReader->GetState());
    valueText = nvmeReader->GetValueText();
    return result;
}

CLIParser* PowerGovernorModeParser::GetCLI()
{
    auto* parser = new CLIParser();
    CLIParameter* parameter = NewOption(OptionName, "Display the selected drive's power governor mode.");
    const std::string dual = DualVolumeName;
    const std::string lines[] = {"(Optional) Set the power governor mode. Valid mode values are: 0, 1, 2.",
                                 "0 - ",
                                 "ATA: Unconstrained. Power will be limited by maximum budget only.",
                                 "NVMe: 25W",
                                 dual + ": 40W for 8 Lane Slot power",
                                 "1 - ",
                                 "ATA: Typical (7W).",
                                 "NVMe: 20W",
                                 dual + ": 35W for 8 Lane Slot power",
                                 "2 - ",
                                 "ATA: Low (5W).",
                                 "NVMe: 10W",
                                 dual + ": 25W for 8 Lane Slot power"};
    for (const std::string& line : lines)
        parameter->AddArgument("[mode]", line);
    parameter->AddExample(ExamplePrefix(OptionName) + " 2");
    parser->AddParameter(parameter);
    return parser;
}

int PowerGovernorModeParser::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    std::vector<std::string> values;
    if (!OptionEntry::ReadValues(cli, OptionName, SourceName, values))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    if (values.size() > 1)
        return ZydCLI::PrintStatus(Status::InvalidPowerMode);
    uint64_t mode = 0;
    // ReadValue limits the mode to 0 to 2: "2" passes, while "3" or "abc" ends with
    // InvalidPowerMode. This happens before a drive is looked for, so a bad value is reported even
    // when no drive is selected.
    if (values.size() == 1 && (!IsNumeric(values.front()) || !ReadValue(values.front(), 0, 2, mode)))
        return ZydCLI::PrintStatus(Status::InvalidPowerMode);
    DeviceManagement::Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    // The empty list has to decide between showing and setting, because mode is still 0 here and 0
    // is itself a valid mode.
    if (values.empty())
        return ZydCLI::PrintStatus(Show(new PowerGovernorModeParser(device)));

    const FeatureStatus status = ChangeMode(device, static_cast<uint16_t>(mode));
    // ChangeMode was given one device only, so for this product the user is told to repeat the
    // change on the other volume.
    if (status == Status::Success && device->GetStringAttribute(DevAttr::Product) == PRODUCTS::Merrowick_X8)
        std::cout << "Note: be sure to set the same power mode on both volumes." << std::endl;
    return ZydCLI::PrintStatus(status);
}

XmlMessaging::Property* PowerGovernorModeParser::GetCimProperty(Attribute* attribute, DeviceManagement::Device* device)
{
    return GetProperty(attribute, device, &NewParser);
}

FeatureStatus PowerGovernorModeParser::SetCimProperty(XmlMessaging::Property* property,
                                                      DeviceManagement::Device* device)
{
    // The null checks must stand before the calls on property, and both number checks before
    // ToInteger. A wrong key or text such as "abc" gives InvalidArguments, while 3 passes here and
    // gives InvalidPowerMode below.
    if (property == nullptr || device == nullptr || property->GetProperty("name") != "PowerGovernorMode" ||
        !IsNumeric(property->Value) || !ReadsAsNumber(property->Value))
        return Status::InvalidArguments;
    const auto mode = static_cast<uint16_t>(ToInteger(property->Value));
    if (mode > 2)
        return Status::InvalidPowerMode;
    return ChangeMode(device, mode);
}
