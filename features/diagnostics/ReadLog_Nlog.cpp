/*
 * Reads the Nlog through an ATA or NVMe layout and saves it or answers with it. Initialize, run by
 * the constructor, chooses the layout and the reader's status; Runner checks the arguments and
 * leaves the two-pass read to ReadAndSave.
 */
#include "features/diagnostics/ReadLog_Nlog.h"

#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "devicemanagement/Device.h"
#include "features/diagnostics/Nlog_ATA.h"
#include "features/diagnostics/Nlog_NVMe.h"
#include "products/Products.h"

namespace ReadLog
{

namespace
{
using DeviceManagement::Device;
} // namespace

ReadLog_Nlog::ReadLog_Nlog(Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : VendorLog(boundDevice, featureCallbacks, true, Status::NlogReadFailed)
{
    ReadLog_Nlog::Initialize();
}

void ReadLog_Nlog::Initialize()
{
    const std::string product = ClearLayoutAndReadProduct();
    FeatureStatus status = Status::FeatureNotSupported;
    bool ata = false;
    // ATA is asked first here, while the assert and event logs ask NVMe first. The choice is
    // final: a device with both command sets whose product is not in the SATA line gets 118
    // without the NVMe line being tried.
    if (ataCommandSet != nullptr)
    {
        if (IsSATAProductLine(product))
        {
            layout = std::make_unique<Nlog_ATA>(device);
            ata = true;
        }
    }
    else if (nvmeCommandSet != nullptr)
    {
        // Sectors of 0 bytes cannot size the read.
        if (IsNVMeProductLine(product) && SectorBytes(device, false) != 0)
            layout = std::make_unique<Nlog_NVMe>(device);
    }
    // The ATA reader keeps its own 255 pages a command here.
    ReadyChosenLayout({.ata = ata, .layoutPacing = false}, status);
}

FeatureStatus ReadLog_Nlog::Runner(Device* device, const std::string& fileName, ZydCLI* cli,
                                       RunnerContext* context)
{
    ReadLog_Nlog log(device, context != nullptr ? context->callbacks : nullptr);
    // Only a front end needs the name; without one, an empty name has the bytes answered under
    // "Read NLog".
    if (cli != nullptr && fileName.empty())
        return Status::InvalidArguments;
    return ReadAndSave(log, fileName, cli, context, "Read NLog");
}

const VendorLogReader::EntryTexts ReadLog_Nlog::Entry = {
    .option = "-read_nlog",
    .description = "Read the NLog binary and save it to the given filename.",
    .argument = "(Required) Name of the file to save the NLog binary data to.",
    .exampleFile = "nlog_binary.bin",
    .method = "ReadNlog",
    .displayName = "Read NLog",
    .level = "standard",
    .methodDescription = "Read the device's nlog binary and save it to a file.",
};

} // namespace ReadLog
