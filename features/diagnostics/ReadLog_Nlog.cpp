#include "features/diagnostics/ReadLog_Nlog.h"

#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/diagnostics/Nlog_ATA.h"
#include "features/diagnostics/Nlog_NVMe.h"
#include "products/Products.h"

namespace ReadLog
{

namespace
{
using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;
const char* const OptionName = "-read_nlog";
} // namespace

ReadLog_Nlog::ReadLog_Nlog(Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : VendorLogReader(boundDevice, featureCallbacks, true, Status::NlogReadFailed)
{
    ReadLog_Nlog::Initialize();
}

void ReadLog_Nlog::Initialize()
{
    delete layout;
    layout = nullptr;
    const std::string product = device != nullptr ? device->GetStringAttribute(DevAttr::Product) : "";
    FeatureStatus status = Status::FeatureNotSupported;
    bool ata = false;
    if (ataCommandSet != nullptr)
    {
        if (IsSATAProductLine(product))
        {
            layout = new Nlog_ATA(device);
            ata = true;
        }
    }
    else if (nvmeCommandSet != nullptr)
    {
        // Sectors of 0 bytes cannot size the read.
        if (IsNVMeProductLine(product) && SectorBytes(device, false) != 0)
            layout = new Nlog_NVMe(device);
    }
    // The ATA reader keeps its own 255 pages a command here.
    if (layout != nullptr)
        status = ReadyVendorRead(*layout, ata, false);
    SetStatus(status);
}

FeatureStatus ReadLog_Nlog::Runner(Device* device, const std::string& fileName, ZydCLI* cli,
                                       RunnerContext* context)
{
    ReadLog_Nlog log(device, context != nullptr ? context->callbacks : nullptr);
    if (cli != nullptr && fileName.empty())
        return Status::InvalidArguments;
    return ReadAndSave(log, fileName, cli, context, "Read NLog");
}

CLIParser* ReadLog_Nlog::GetCLI()
{
    return VendorLogCLI(OptionName, "Read the NLog binary and save it to the given filename.",
                        "(Required) Name of the file to save the NLog binary data to.", "nlog_binary.bin");
}

int ReadLog_Nlog::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    return RunVendorLogCLI(cli, devices, OptionName, &ReadLog_Nlog::Runner);
}

XmlMessaging::Object* ReadLog_Nlog::GetMethodDescriptor(Device* device)
{
    return VendorMethodDescriptor<ReadLog_Nlog>(device, "ReadNlog", "Read NLog", "standard",
                                                   "Read the device's nlog binary and save it to a file.");
}

FeatureStatus ReadLog_Nlog::HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                          std::vector<Device*>& devices)
{
    return HandleVendorMessage(context, request, devices, &ReadLog_Nlog::Runner);
}

} // namespace ReadLog
