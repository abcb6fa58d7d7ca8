/*
 * Reads the event log through a layout chosen for the drive's protocol and product line, then
 * saves it or answers with it. The constructor runs Initialize, so the reader has its status
 * before Runner passes it to ReadAndSave. With a front end the bytes need a file name; without one
 * an empty name puts them in the reply.
 */
#include "features/diagnostics/ReadLog_EventLog.h"

#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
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
} // namespace

ReadLog_EventLog::ReadLog_EventLog(Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : VendorLog(boundDevice, featureCallbacks, false, Status::ReadLogExtFailed)
{
    ReadLog_EventLog::Initialize();
}

void ReadLog_EventLog::Initialize()
{
    const std::string product = ClearLayoutAndReadProduct();
    // Stays 118 when neither branch finds its product line, or when NVMe sectors have 0 bytes.
    FeatureStatus status = Status::FeatureNotSupported;
    bool ata = false;
    if (nvmeCommandSet != nullptr)
    {
        if (IsNVMeProductLine(product))
        {
            // Any error text refuses an NVMe drive, but only within the product line: another
            // product with an error text still gets 118. The ATA branch makes no such test.
            if (!device->GetStringAttribute(DevAttr::ErrorString).empty())
                status = Status::DisableLogical;
            // Sectors of 0 bytes cannot size the read.
            else if (SectorBytes(device, false) != 0)
                layout = std::make_unique<EventLog_NVMe>(device);
        }
    }
    else if (ataCommandSet != nullptr)
    {
        if (IsSATAProductLine(product))
        {
            layout = std::make_unique<EventLog_ATA>(device);
            ata = true;
        }
    }
    status = ReadyChosenLayout({.ata = ata, .layoutPacing = true}, status);
    Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                "Initialized with status: " + ToSignedDecimalString(status) + ".");
}

FeatureStatus ReadLog_EventLog::Runner(Device* device, const std::string& fileName, ZydCLI* cli,
                                       RunnerContext* context)
{
    ReadLog_EventLog log(device, context != nullptr ? context->callbacks : nullptr);
    // Checked after construction, yet before the reader's status is looked at, so a missing name
    // is reported even for a refused drive.
    if (cli != nullptr && fileName.empty())
        return Status::InvalidArguments;
    // No ready test is needed first, since ReadAndSave returns a status other than 1 unchanged.
    return ReadAndSave(log, fileName, cli, context, "Event Log");
}

const VendorLogReader::EntryTexts ReadLog_EventLog::Entry = {
    .option = "-read_eventlog",
    .description = "Read the Event Log binary and save it to the given filename.",
    .argument = "(Required) Name of the file to save the Event Log binary data to.",
    .exampleFile = "eventlog_binary.bin",
    .method = "ReadEventLog",
    .displayName = "Read Event Log",
    .level = "standard",
    .methodDescription = "Read the device's event log binary and save it to a file.",
};

} // namespace ReadLog
