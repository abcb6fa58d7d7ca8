#include "features/diagnostics/ReadLog_EventLog.h"

#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/XmlObject.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/diagnostics/EventLog_ATA.h"
#include "features/diagnostics/EventLog_NVMe.h"
#include "products/Products.h"

namespace ReadLog
{

namespace
{
using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;
const char* const SourceName = "ReadLog_EventLog";
const char* const OptionName = "-read_eventlog";
} // namespace

ReadLog_EventLog::ReadLog_EventLog(Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : ReadLog(boundDevice, 0, 0, featureCallbacks)
{
    ReadLog_EventLog::Initialize();
}

ReadLog_EventLog::~ReadLog_EventLog()
{
    delete layout;
}

void ReadLog_EventLog::Initialize()
{
    delete layout;
    layout = nullptr;
    const std::string product = device != nullptr ? device->GetStringAttribute(DevAttr::Product) : "";
    FeatureStatus status = 118;
    bool ata = false;
    if (nvmeCommandSet != nullptr)
    {
        if (IsNVMeProductLine(product))
        {
            if (!device->GetStringAttribute(DevAttr::ErrorString).empty())
                status = 253;
            // Sectors of 0 bytes cannot size the read.
            else if (SectorBytes(device, false) != 0)
                layout = new EventLog_NVMe(device);
        }
    }
    else if (ataCommandSet != nullptr)
    {
        if (IsSATAProductLine(product))
        {
            layout = new EventLog_ATA(device);
            ata = true;
        }
    }
    if (layout != nullptr)
        status = ReadyVendorRead(*layout, ata, true);
    SetStatus(status);
    Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                "Initialized with status: " + ToSignedDecimalString(status) + ".");
}

bool ReadLog_EventLog::Execute()
{
    if (layout == nullptr)
        return false;
    return ReadWholeLog(*layout, false, 119);
}

FeatureStatus ReadLog_EventLog::Runner(Device* device, const std::string& fileName, ZydCLI* cli,
                                       RunnerContext* context)
{
    ReadLog_EventLog log(device, context != nullptr ? context->callbacks : nullptr);
    if (cli != nullptr && fileName.empty())
        return 73;
    return ReadAndSave(log, fileName, cli, context, "Event Log");
}

CLIParser* ReadLog_EventLog::GetCLI()
{
    return VendorLogCLI(OptionName, "Read the Event Log binary and save it to the given filename.",
                        "(Required) Name of the file to save the Event Log binary data to.", "eventlog_binary.bin");
}

int ReadLog_EventLog::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    return RunVendorLogCLI(cli, devices, OptionName, &ReadLog_EventLog::Runner);
}

XmlMessaging::Object* ReadLog_EventLog::GetMethodDescriptor(Device* device)
{
    XmlMessaging::Object* descriptor =
        MessageInterface::NewMethodDescriptor("ReadEventLog", "Read Event Log", "standard", "device");
    descriptor->SetProperty("description", "Read the device's event log binary and save it to a file.");
    MessageInterface::AddParameter(*descriptor, "file", "string", true);
    if (device != nullptr)
    {
        const ReadLog_EventLog probe(device, nullptr);
        if (probe.GetStatus() == 97 || probe.GetStatus() == 118)
        {
            delete descriptor;
            return nullptr;
        }
    }
    return descriptor;
}

FeatureStatus ReadLog_EventLog::HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                               std::vector<Device*>& devices)
{
    if (devices.size() != 1 || devices.front() == nullptr)
        return 246;
    return Runner(devices.front(), MessageInterface::GetParameterValue(request, "file", ""), nullptr, context);
}

} // namespace ReadLog
