/*
 * Reads the SATA PHY event counters log and turns its packed descriptors into table rows.
 * Construction probes the drive and sets the status without filling the table; Execute then reads
 * the log, keeps a copy of the raw bytes and decodes it. Runner joins the two steps for both the
 * command line and the message interface, and sends the table to the console, a file or the reply.
 */
#include "parsers/ata/PhyCountersParser.h"

#include <cstring>
#include <iostream>
#include <memory>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/diagnostics/ReadLog.h"
#include "parsers/ata/TableOptionRun.h"
#include "products/Products.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{
const char* const SourceName = "PhyCountersParser";

struct CounterText
{
    uint16_t identifier;
    const char* text;
};

// The counters the SATA PHY event counters log defines; 96h is the en dash of Windows-1252.
const CounterText CounterTexts[] = {
    {0x000, "No Counter value."},
    {0x001, "Command failed and ICRC error bit set to one in Error register"},
    {0x002, "R_ERRP response for Data FIS"},
    {0x003, "R_ERRP response for Device-to-Host Data FIS"},
    {0x004, "R_ERRP response for Host-to-Device Data FIS"},
    {0x005, "R_ERRP response for non-Data FIS"},
    {0x006, "R_ERRP response for Device-to-Host non-Data FIS"},
    {0x007, "R_ERRP response for Host-to-Device non-Data FIS"},
    {0x008, "Device-to-Host non-Data FIS retries"},
    {0x009, "Transitions from drive PHYRDY to drive PHYRDYn"},
    {0x00A, "Signature Device-to-Host Register FISes sent due to a COMRESET"},
    {0x00B, "CRC errors within a Host-to-Device FIS"},
    {0x00D, "Non-CRC errors within a Host-to-Device FIS"},
    {0x00F, "R_ERRP response for Host-to-Device Data FIS due to CRC errors"},
    {0x010, "R_ERRP response for Host-to-Device Data FIS due to non-CRC errors"},
    {0x012, "R_ERRP response for Host-to-Device non-Data FIS due to CRC errors"},
    {0x013, "R_ERRP response for Host-to-Device non-Data FIS due to non-CRC errors"},
    {0xC00, "(Port Multiplier) Host-to-Device non-Data FIS R_ERRP ending status due to collision"},
    {0xC01, "(Port Multiplier) Signature Register \x96 Device-to-Host FISes"},
    {0xC02, "(Port Multiplier) Corrupt CRC propagation of Device-to-Host FISes"},
};

// Bytes of a counter value by its size code (bits 14:12); codes without a size read 2 bytes.
uint32_t ValueBytes(uint16_t sizeCode)
{
    // Code 1 is the two-byte size and shares the default branch. The result is never 0, so the
    // walk in Execute moves forward even on an unknown code.
    switch (sizeCode)
    {
    case 2:
        return 4;
    case 3:
        return 6;
    case 4:
        return 8;
    default:
        return 2;
    }
}

} // namespace

PhyCountersParser::PhyCountersParser(DeviceManagement::Device* device) : Parser(device)
{
    PhyCountersParser::Initialize();
}

PhyCountersParser::~PhyCountersParser()
{
    delete[] logBytes;
}

void PhyCountersParser::ToPropertyTree(boost::property_tree::ptree&) {}

std::string PhyCountersParser::GetCounterDescription(uint16_t identifier)
{
    // An identifier missing from the list, such as 0x00C, gives "Unknown", and its row is still
    // shown with the value. The entry for 0x000 never reaches the table because Execute stops at
    // that identifier.
    for (const CounterText& counter : CounterTexts)
    {
        if (counter.identifier == identifier)
            return counter.text;
    }
    return "Unknown";
}

void PhyCountersParser::Initialize()
{
    table->AddHeader("Counter ID,Description,Counter Value", ",");
    table->SetKeyColumn(0);
    // This reader only supplies a status; nothing is executed on it.
    ReadLog::ReadLog probe(device, LogAddress, 1, nullptr);
    SetStatus(probe.GetStatus());
    // The product and error tests can only narrow a ready status. A refusal from the probe is
    // kept, so the caller sees the first reason.
    if (GetStatus() == Status::Ready)
    {
        const std::string product = device != nullptr ? device->GetStringAttribute(DevAttr::Product) : "";
        if (!IsSATAProductLine(product))
            SetStatus(Status::FeatureNotSupported);
        else if (!device->GetStringAttribute(DevAttr::ErrorString).empty())
            SetStatus(Status::DisableLogical);
    }
    LogInitialized(SourceName);
}

bool PhyCountersParser::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    // The previous copy is dropped and the pointer cleared before the read, so a failed run leaves
    // no stale bytes and the destructor cannot free them twice.
    delete[] logBytes;
    logBytes = nullptr;
    logLength = 0;

    ReadLog::ReadLog reader(device, LogAddress, 1, nullptr);
    bool result = false;
    if (reader.GetStatus() == Status::Ready && reader.Execute() && reader.GetStatus() == Status::Success)
    {
        uint32_t length = 0;
        const uint8_t* data = reader.GetData(length);
        if (data == nullptr)
            length = 0;
        logLength = length;
        // At least one byte is allocated, so the pointer is valid even for an empty log. The bytes
        // are copied because the reader is local and ends with this call.
        logBytes = new uint8_t[length == 0 ? 1 : length]();
        if (length != 0)
            std::memcpy(logBytes, data, length);
        Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Raw Buffer Data: \n" + HexDump(logBytes, logLength, 16));

        // Each descriptor is an identifier word and its value; the walk ends at identifier 0 or
        // where the next word or value would run past the bytes read, keeping the rows made.
        uint32_t offset = 4;
        // The first four bytes precede the descriptors and are skipped. A log shorter than six
        // bytes has no room for an identifier word, so it gives no rows but still counts as read.
        while (offset + 2 <= logLength)
        {
            const uint16_t word = ReadUInt16LE(logBytes, offset);
            // The low 12 bits name the counter and bits 12 to 14 give the size code. Bytes 01 20
            // at offset 4 form 0x2001: counter 1 with size code 2, so a four-byte value at offsets
            // 6 to 9 and the next word at 10.
            const uint16_t identifier = word & 0x0FFF;
            if (identifier == 0)
                break;
            const uint16_t sizeCode = (word >> 12) & 0x7;
            offset += 2;
            Logger::Log(SourceName, __LINE__, "Execute", LogInfo,
                        "PHY Event identtifier found: " + std::to_string(identifier));
            Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "PHY Counter size: " + std::to_string(sizeCode));
            const uint32_t size = ValueBytes(sizeCode);
            // The whole value must fit before it is read. With 8 bytes in the log, the counter
            // above would need 10, so the walk stops without a row for it.
            if (offset + size > logLength)
            {
                Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Counter value runs past the log; walk ends.");
                break;
            }
            const uint64_t value = ReadUIntLE(logBytes, offset, size);
            offset += size;
            Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "PHY Counter Value: " + ToDecimalString(value));
            // A tilde separates the cells because no description contains one. Three hex digits
            // hold any 12-bit identifier, so counter 1 appears as 0x001.
            table->AddRow("0x" + ToHexString(identifier, 3) + "~" + GetCounterDescription(identifier) + "~" +
                              ToDecimalString(value),
                          "~");
        }
        result = true;
    }
    // The reader's outcome replaces the status set by Initialize. A walk cut short does not change
    // it, since the log itself was read.
    SetStatus(reader.GetStatus());
    SetState(reader.GetState());
    return result;
}

CLIParser* PhyCountersParser::GetCLI()
{
    auto* parser = new CLIParser();
    parser->AddParameter(new CLIParameter(OptionName, CLIType::Flag, CLIGroup::Feature,
                                          "Display the PHY Counters data to the screen.",
                                          std::string("-drive_index 1 ") + OptionName));
    return parser;
}

int PhyCountersParser::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    return TableOptionRun::RunCLI(cli, devices, OptionName, SourceName, &Runner);
}

FeatureStatus PhyCountersParser::Runner(std::vector<DeviceManagement::Device*>& devices, const std::string& fileName,
                                        ZydCLI* cli, RunnerContext* context, bool driveSelected)
{
    DeviceManagement::Device* device = SelectedDrive::FirstDevice(devices);
    // Both tests come before the parser is built, so no drive is probed without a selection.
    if (!driveSelected || device == nullptr)
        return Status::DriveNotFound;
    PhyCountersParser parser(device);
    bool toReply = false;
    const FeatureStatus result = parser.RunAndShow(fileName, cli != nullptr, toReply);
    // The reply is used only when RunAndShow asks for it and the context has one; the result is
    // the same either way.
    if (toReply && context != nullptr && context->reply != nullptr)
    {
        XmlMessaging::List* list = parser.GetTableList();
        list->SetProperty("name", "PhyCounters");
        context->reply->Lists.push_back(list);
    }
    return result;
}

XmlMessaging::Object* PhyCountersParser::GetMethodDescriptor(DeviceManagement::Device* device)
{
    XmlMessaging::Object* descriptor =
        MessageInterface::NewMethodDescriptor("PhyCounters", "Phy Counters", "advanced", "device");
    MessageInterface::AddParameter(*descriptor, "file", "string", true);
    MessageInterface::AddOutputList(*descriptor, "table");
    if (device != nullptr)
    {
        const PhyCountersParser probe(device);
        const FeatureStatus status = probe.GetStatus();
        if (status == Status::NotVendorDrive || status == Status::RaidVolume || status == Status::FeatureNotSupported)
        {
            // The descriptor is made before the drive is probed, so it has to be freed when the
            // drive cannot offer the method. A null device skips the probe and gets the general
            // description.
            delete descriptor;
            return nullptr;
        }
    }
    return descriptor;
}

FeatureStatus PhyCountersParser::HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                               std::vector<DeviceManagement::Device*>& devices)
{
    return TableOptionRun::RunMessage(context, request, devices, &Runner);
}
