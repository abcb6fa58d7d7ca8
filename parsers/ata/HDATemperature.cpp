/*
 * Reads SCT data table 2 and shows its header fields as a two-column table. The constructor hands
 * the table number and the field list to SctTableDisplay, which does the reading; this class adds
 * the heading, the option and the message entry points. RunCLI and RunCIM both go through
 * TableOptionRun with Runner as the callback, so console, file and reply output share one path.
 */
#include "parsers/ata/HDATemperature.h"

#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "core/TextTable.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "parsers/ata/TableOptionRun.h"

namespace
{
const char* const SourceName = "HDATemperature";
const char* const OptionName = "-hda_temp";

// Each row gives a label, a byte offset and a width in bytes: the buffer size takes bytes 30 and
// 31, the index bytes 32 and 33. The label's closing comma separates the two columns.
const SctDataTableParser::Field Fields[] = {
    {"Format Version,", 0, 2, -1},
    {"Sampling Period,", 2, 2, -1},
    {"Interval,", 4, 2, -1},
    {"Maximum recommended continuous operating temperature,", 6, 1, -1},
    {"Maximum Temperature Limit,", 7, 1, -1},
    {"Minimum recommended continuous operating temperature,", 8, 1, -1},
    {"Minimum Temperature Limit,", 9, 1, -1},
    {"Circular buffer size,", 30, 2, -1},
    {"Circular buffer index,", 32, 2, -1},
};
} // namespace

HDATemperature::HDATemperature(DeviceManagement::Device* boundDevice)
    : SctTableDisplay(boundDevice, TableId, SourceName, Fields)
{
}

bool HDATemperature::Execute()
{
    // Resetting first keeps a repeated run from piling up rows; the header has to be added again
    // before the base class appends the fields.
    ResetTable();
    table->AddHeader("Field,Value", ",");
    return SctTableDisplay::Execute();
}

CLIParser* HDATemperature::GetCLI()
{
    return NewOptionParser(OptionName, "Display selected drive's HDA Temperature data.");
}

int HDATemperature::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    return TableOptionRun::RunCLI(cli, devices, OptionName, SourceName, &Runner);
}

FeatureStatus HDATemperature::Runner(std::vector<DeviceManagement::Device*>& devices, const std::string& fileName,
                                     ZydCLI* cli, RunnerContext* context, bool driveSelected)
{
    DeviceManagement::Device* device = SelectedDrive::FirstDevice(devices);
    if (!driveSelected || device == nullptr)
        return Status::DriveNotFound;
    HDATemperature display(device);
    bool toReply = false;
    // The presence of a front end is passed as a flag, and toReply comes back true when the table
    // is meant for the reply.
    const FeatureStatus result = display.RunAndShow(fileName, cli != nullptr, toReply);
    if (toReply && context != nullptr && context->reply != nullptr)
    {
        XmlMessaging::List* list = display.GetPropertiesList(true);
        // The list can be null, in which case the reply gets nothing and the result is unchanged.
        if (list != nullptr)
        {
            list->SetProperty("name", "HDATemperature");
            context->reply->Lists.push_back(list);
        }
    }
    return result;
}

XmlMessaging::Object* HDATemperature::DescribeMethod(DeviceManagement::Device* device)
{
    if (device != nullptr)
    {
        // Building the object is enough to learn whether the drive qualifies; the table is not
        // read. Other statuses still give a descriptor, as does a null device, which skips the
        // probe.
        const HDATemperature probe(device);
        const FeatureStatus status = probe.GetStatus();
        if (status == Status::NotVendorDrive || status == Status::RaidVolume || status == Status::FeatureNotSupported)
            return nullptr;
    }
    XmlMessaging::Object* descriptor =
        MessageInterface::NewMethodDescriptor("HDATemperature", "HDA Temperature", "advanced", "device");
    MessageInterface::AddParameter(*descriptor, "file", "string", true);
    MessageInterface::AddOutputList(*descriptor, "table");
    return descriptor;
}

FeatureStatus HDATemperature::RunCIM(RunnerContext* context, XmlMessaging::Element* request,
                                     std::vector<DeviceManagement::Device*>& devices)
{
    return TableOptionRun::RunMessage(context, request, devices, &Runner);
}
