/*
 * Reads the assert log of a drive whose error text reports an assert and saves it to a file.
 * Construction runs Initialize, which chooses a layout by command set and product line and leaves
 * either the ready status or a refusal. Runner then reads that status and hands a ready reader to
 * ReadAndSave for the transfer and the file.
 */
#include "features/diagnostics/ReadLog_AssertLog.h"

#include <iostream>

#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/diagnostics/AssertLog_ATA.h"
#include "features/diagnostics/AssertLog_NVMe.h"
#include "products/Products.h"

namespace ReadLog
{

namespace
{
using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;
const char* const SourceName = "ReadLog_AssertLog";
} // namespace

ReadLog_AssertLog::ReadLog_AssertLog(Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : VendorLog(boundDevice, featureCallbacks, false, Status::ReadLogExtFailed)
{
    ReadLog_AssertLog::Initialize();
}

void ReadLog_AssertLog::Initialize()
{
    const std::string product = ClearLayoutAndReadProduct();
    // Without a device the text is empty, so the branch below ends with NotAsserted and no layout
    // is built on a null pointer.
    const std::string errorText = device != nullptr ? device->GetStringAttribute(DevAttr::ErrorString) : "";
    FeatureStatus status = Status::FeatureNotSupported;
    bool ata = false;
    if (!ContainsNoCase(errorText, "ASSERT"))
    {
        // Tested before the product line: a drive of another line without an assert gets 301, not
        // 118.
        status = Status::NotAsserted;
    }
    else if (nvmeCommandSet != nullptr)
    {
        // Sectors of 0 bytes cannot size the read.
        if (IsNVMeProductLine(product) && SectorBytes(device, false) != 0)
            layout = std::make_unique<AssertLog_NVMe>(device);
    }
    else if (ataCommandSet != nullptr)
    {
        if (IsSATAProductLine(product))
        {
            // The flag is set with the layout because it selects the command the layout's address
            // is read with. No sector size test is needed, as ATA log pages are 512 bytes.
            layout = std::make_unique<AssertLog_ATA>(device);
            ata = true;
        }
    }
    status = ReadyChosenLayout({.ata = ata, .layoutPacing = true}, status);
    Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                "Initialized with status: " + ToSignedDecimalString(status) + ".");
}

FeatureStatus ReadLog_AssertLog::Runner(Device* device, const std::string& fileName, ZydCLI* cli,
                                        RunnerContext* context)
{
    // Required even without a front end: the null key passed below leaves no reply entry to hold
    // the bytes.
    if (fileName.empty())
        return Status::InvalidArguments;
    ReadLog_AssertLog log(device, context != nullptr ? context->callbacks : nullptr);
    // Leaving here keeps the progress line from being printed for a refused drive.
    if (log.GetStatus() != Status::Ready)
        return log.GetStatus();
    if (cli != nullptr)
    {
        WriteMarkupText(std::cout, "Reading assert binary..");
        std::cout << "\n";
    }
    return ReadAndSave(log, fileName, cli, context, nullptr);
}

const VendorLogReader::EntryTexts ReadLog_AssertLog::Entry = {
    .option = "-read_assertlog",
    .description = "Read the Assert Log binary and save it to the given filename.",
    .argument = "(Required) Name of the file to save the Assert Log binary data to.",
    .exampleFile = "assertlog_binary.bin",
    .method = "ReadAssertLog",
    .displayName = "Read Assert Log",
    .level = "advanced",
    .methodDescription = nullptr,
};

} // namespace ReadLog
