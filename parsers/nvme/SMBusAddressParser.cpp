/*
 * Shows or changes the SM Bus address through two helpers: a Get Features reader owned by the
 * parser object, and a setter built on the stack for each change. The command line and the message
 * interface both validate text with ReadAddress and write through ChangeAddress, so they accept
 * the same range. Reading always goes through an SMBusAddressParser: its constructor creates the
 * reader and takes over its status, and Execute then fills the table and the value text.
 */
#include "parsers/nvme/SMBusAddressParser.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/Platform.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlProperty.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CSType.h"
#include "features/settings/NVMe_SMBus.h"
#include "parsers/ata/OptionEntry.h"
#include "parsers/nvme/GetFeature_NVMe_SMBus.h"

namespace
{
const char* const SourceName = "SMBusAddressParser";

// A typed address: numeric, starting with a number, 1 to 255. Hexadecimal is not taken.
bool ReadAddress(const std::string& text, uint64_t& address)
{
    // The numeric test comes first, so other text never reaches ReadValue. 106 passes; 0 and 256
    // fail the range.
    return IsNumeric(text) && FeatureControlParser::ReadValue(text, 1, 255, address);
}

FeatureStatus ChangeAddress(DeviceManagement::Device* device, uint8_t address)
{
    // Checked before the setter is built, so a device without this command set gets the
    // unsupported status and no command.
    if (device->GetCommandSet(DeviceManagement::CSType::NVME) == nullptr)
        return Status::FeatureNotSupported;
    NVMe_SMBus setter(device, address, nullptr);
    // Unless construction left the setter ready, nothing is executed and the construction status
    // is returned as the reason.
    if (setter.GetStatus() == Status::Ready)
        setter.Execute();
    return setter.GetStatus();
}
} // namespace

SMBusAddressParser::SMBusAddressParser(DeviceManagement::Device* device) : FeatureControlParser(device)
{
    SMBusAddressParser::Initialize();
}

SMBusAddressParser::~SMBusAddressParser()
{
    // Deleting is harmless if the reader is still null.
    delete reader;
}

void SMBusAddressParser::Initialize()
{
    table->SetColumnWidth(0, 20);
    table->SetColumnWidth(1, 20);
    fieldName = "SM Bus Address";
    reader = new GetFeature_NVMe_SMBus(device);
    // The reader's status becomes this parser's own, so callers can test for Ready before they
    // call Execute.
    SetStatus(reader->GetStatus());
    LogInitialized(SourceName);
}

bool SMBusAddressParser::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Entering");
    bool result = false;
    if (reader != nullptr)
    {
        result = reader->Execute();
        // Status, state and value are copied even when the read failed, so the caller sees the
        // reader's error code here.
        SetStatus(reader->GetStatus());
        SetState(reader->GetState());
        valueText = reader->GetValueText();
        int32_t size = 0;
        const uint8_t* completion = reader->GetCompletion(size);
        // Four bytes are needed because dword 0 is read whole. After a failed read or with a
        // shorter completion, the reader's own rows and value text are used instead.
        if (result && completion != nullptr && size >= 4)
        {
            // This option shows the whole of dword 0: the Get Features decoder keeps only its low
            // byte, which would show a drive's 510 as 254.
            valueText = ToDecimalString(ReadUInt32LE(completion, 0), 2);
            table->AddRow("SM Bus Address," + valueText, ",");
        }
        else
        {
            table->AddRows(*reader->GetTable());
        }
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Exiting");
    return result;
}

CLIParser* SMBusAddressParser::GetCLI()
{
    auto* parser = new CLIParser();
    CLIParameter* parameter = NewOption(OptionName, "Display the selected drive's SM bus address.");
    parameter->AddArgument("[address]",
                           "(Optional) Set the SM Bus Address. Address is an 8-bit value. Range: 0x01, 0xFF");
    parameter->AddArgument("[address]", "0xFF - ");
    parameter->AddArgument("[address]", "An address of 0xFF (255) disables the SM Bus ASIC access.");
    parameter->AddExample(ExamplePrefix(OptionName) + " 106");
    parser->AddParameter(parameter);
    return parser;
}

int SMBusAddressParser::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    std::vector<std::string> values;
    if (!OptionEntry::ReadValues(cli, OptionName, SourceName, values))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    // The number and range of values are checked before a drive is chosen, so a bad address is
    // reported even when no drive is present.
    if (values.size() > 1)
        return ZydCLI::PrintStatus(Status::InvalidSmBusAddress);
    // Stays 0 when no value was typed; that case ends in the display branch below, so the 0 is
    // never written to a drive.
    uint64_t address = 0;
    if (values.size() == 1 && !ReadAddress(values.front(), address))
        return ZydCLI::PrintStatus(Status::InvalidSmBusAddress);
    DeviceManagement::Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    if (values.empty())
        return ZydCLI::PrintStatus(Show(new SMBusAddressParser(device)));
    // The cast loses nothing, as ReadAddress has limited the value to 1 to 255.
    return ZydCLI::PrintStatus(ChangeAddress(device, static_cast<uint8_t>(address)));
}

XmlMessaging::Property* SMBusAddressParser::GetCimProperty(Attribute* attribute, DeviceManagement::Device* device)
{
    XmlMessaging::Property* property = EmptyProperty(attribute);
    // Without a device the property goes back as created, with no value or status set here.
    if (property == nullptr || device == nullptr)
        return property;
    SMBusAddressParser parser(device);
    // A drive the reader cannot run on says why (45, 253), except one without the feature (118).
    if (parser.GetStatus() == Status::FeatureNotSupported)
    {
        // The property is still owned here, so it must be deleted before null is returned in its
        // place.
        delete property;
        return nullptr;
    }
    if (parser.GetStatus() != Status::Ready)
    {
        // Here the property is kept, carrying the status code but no address, so the requester
        // learns why there is none.
        property->SetProperty("status", std::to_string(parser.GetStatus()));
        return property;
    }
    parser.Execute();
    if (parser.GetStatus() != Status::Success)
    {
        Logger::Log(SourceName, __LINE__, "GetCimProperty", LogInfo,
                    "Failed to read SMBus value. Status code = " + std::to_string(parser.GetStatus()));
        // A read that fails after a ready start drops the property, unlike the not-ready case
        // above; the code goes only to the log.
        delete property;
        return nullptr;
    }
    property->Value = parser.GetValueText();
    property->SetProperty("status", "0");
    return property;
}

FeatureStatus SMBusAddressParser::SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device)
{
    Logger::Log(SourceName, __LINE__, "SetCimProperty", LogDebug, "Entering");
    // This status remains for a null argument, another property name or non-numeric text. Numeric
    // text outside the range, such as 300, gives InvalidSmBusAddress instead.
    FeatureStatus status = Status::InvalidArguments;
    uint64_t address = 0;
    if (property != nullptr && device != nullptr && property->GetProperty("name") == "SMBusAddress" &&
        IsNumeric(property->Value))
        status = ReadAddress(property->Value, address) ? ChangeAddress(device, static_cast<uint8_t>(address)) : Status::InvalidSmBusAddress;
    Logger::Log(SourceName, __LINE__, "SetCimProperty", LogDebug, "Exiting");
    return status;
}
