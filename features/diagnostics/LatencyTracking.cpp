/*
 * Serves latency tracking to the command line and the message interface through one short-lived
 * object per request. Construction checks the drive and picks an ATA or NVMe back end; the entry
 * points go on to a device operation only when the status is then Ready. The operations forward to
 * the back end and overwrite the status with its result, so Ready tells of the setup and Success
 * of a finished operation. Statistics rows gather in the inherited table, from which the text, the
 * reply list and the delimited file are made.
 */
#include "features/diagnostics/LatencyTracking.h"

#include <iostream>
#include <memory>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/EligibilityCheck.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CSType.h"
#include "features/diagnostics/LatencyTrackingStatistics.h"
#include "features/diagnostics/LatencyTrackingStatistics_ATA.h"
#include "features/diagnostics/LatencyTrackingStatistics_NVME.h"

namespace
{

using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "LatencyTracking";
const char* const OptionName = "-latency_tracking";

void Log(int line, const char* function, int32_t level, const std::string& message)
{
    Logger::Log(SourceName, line, function, level, message);
}

const char* const ArgumentLines[] = {
    "(Optional)",
    "enable - Turn on latency tracking capability.",
    "",
    "disable - Turn off latency tracking capability.",
    "",
    "reads - Parse the latency tracking log for read commands. Log is reset once parsed.",
    "",
    "writes - Parse the latency tracking log for write commands. Log is reset once parsed.",
};

} // namespace

LatencyTracking::LatencyTracking(Device* boundDevice) : Parser(boundDevice)
{
    // The qualified call states what holds in a constructor anyway: an override in a derived class
    // would not run here.
    LatencyTracking::Initialize();
}

LatencyTracking::~LatencyTracking() = default;

void LatencyTracking::Initialize()
{
    Log(__LINE__, "Initialize", LogDebug, "Entering");
    // Dropped first, so that a repeated call that fails the checks can't leave an earlier back end
    // behind; the operations test only this pointer.
    backEnd.reset();
    using Check = EligibilityCheck::Check;
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        Check::RAID,
        Check::NotMakers,
    };
    // The order of the rows decides which failure is reported when several apply. The device is
    // used below only after Ready, which relies on the NoDevice row.
    FeatureStatus status = EligibilityCheck::FirstFailing(device, rows);
    if (status == Status::Ready)
    {
        Log(__LINE__, "Initialize", LogInfo, "Checking command sets");
        // ATA is asked first, so a device reporting both command sets gets the ATA back end.
        if (device->HasCommandSet(DeviceManagement::CSType::ATA))
            backEnd = std::make_unique<LatencyTrackingStatistics_ATA>(device);
        else if (device->HasCommandSet(DeviceManagement::CSType::NVME))
            backEnd = std::make_unique<LatencyTrackingStatistics_NVME>(device);
        // A back end can exist and still report a failure, such as 118 for a drive it doesn't
        // serve. A non-null pointer is therefore not enough, and callers have to check for Ready.
        status = backEnd != nullptr ? backEnd->GetStatus() : Status::CommunicationFailed;
    }
    SetStatus(status);
    LogInitialized(SourceName);
}

std::string LatencyTracking::GetDisplayName()
{
    return "Latency Statistics";
}

void LatencyTracking::ToPropertyTree(boost::property_tree::ptree&) {}

// Without a back end the output stays as the caller set it. With one it is written even when the
// query fails, so it means something only when the returned status is Success.
FeatureStatus LatencyTracking::IsEnabled(bool& enabled)
{
    if (backEnd == nullptr)
        return GetStatus();
    enabled = backEnd->IsEnabled();
    // This replaces Ready, so after the first operation GetStatus no longer tells whether the
    // drive passed the setup checks.
    SetStatus(backEnd->GetStatus());
    return GetStatus();
}

FeatureStatus LatencyTracking::SetEnabled(bool enable)
{
    if (backEnd == nullptr)
        return GetStatus();
    SetStatus(backEnd->SetEnabled(enable));
    return GetStatus();
}

FeatureStatus LatencyTracking::ReadStatistics(bool reads)
{
    if (backEnd == nullptr)
        return GetStatus();
    // Rows are appended, so a second call on the same object would put both results in one table;
    // the entry points here make a new object for each request.
    SetStatus(backEnd->ReadStatistics(table, reads));
    return GetStatus();
}

// ---- Command line ----

CLIParser* LatencyTracking::GetCLI()
{
    auto* parser = new CLIParser();
    const std::string example = std::string("-drive_index 1 ") + OptionName;
    auto* parameter = new CLIParameter(OptionName, CLIType::Optional, CLIGroup::Feature,
                                       "Display the Latency tracking status. Optional parameter is used to "
                                       "enable/disable and parse Latency Tracking information.",
                                       example);
    for (const char* line : ArgumentLines)
        parameter->AddArgument("[enable|disable|reads|writes]", line);
    // Gives three more examples, the first being "-drive_index 1 -latency_tracking enable".
    for (const char* tail : {" enable", " reads", " writes"})
        parameter->AddExample(example + tail);
    parser->AddParameter(parameter);
    return parser;
}

// No value queries the state, one value switches or reads, and more than one is refused. The setup
// status stays in the result when the drive isn't ready, so the last line prints that reason. An
// unknown value or a surplus one overrides it with InvalidArguments.
int LatencyTracking::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    Log(__LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr)
        return Status::InvalidArguments;
    if (!SelectedDrive::NamedByOption(cli, OptionName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    const std::vector<std::string> values = cli->GetValues(OptionName);
    LatencyTracking feature(device);
    FeatureStatus result = feature.GetStatus();
    // Taken once, before an operation changes the feature's status.
    const bool ready = result == Status::Ready;
    if (values.empty())
    {
        Log(__LINE__, "RunCLI", LogInfo, "No parameters. Print current status.");
        bool enabled = false;
        if (ready)
            result = feature.IsEnabled(enabled);
        // A drive that wasn't ready can't get in here, because its setup status isn't Success; no
        // state is printed for it.
        if (result == Status::Success)
        {
            WriteMarkupText(std::cout, enabled ? "Latency Tracking is Enabled." : "Latency Tracking is Disabled.");
            std::cout << "\n";
        }
    }
    else if (values.size() == 1)
    {
        const std::string& value = values.front();
        Log(__LINE__, "RunCLI", LogInfo, "Parameter provided: " + value);
        if (EqualsNoCase(value, "enable") || EqualsNoCase(value, "disable"))
        {
            // Only the two accepted words reach this point, so a failed match with "enable" means
            // "disable".
            if (ready)
                result = feature.SetEnabled(EqualsNoCase(value, "enable"));
        }
        else if (EqualsNoCase(value, "reads") || EqualsNoCase(value, "writes"))
        {
            if (ready)
            {
                // Unlike the message handler, this doesn't ask first whether tracking is on; the
                // back end's status decides. The help text warns that parsing resets the log, so a
                // repeated run may not show the same figures.
                result = feature.ReadStatistics(EqualsNoCase(value, "reads"));
                if (result == Status::Success)
                {
                    WriteMarkupText(std::cout, feature.ToText());
                    std::cout << "\n";
                }
            }
        }
        else
        {
            result = Status::InvalidArguments;
        }
    }
    else
    {
        result = Status::InvalidArguments;
    }
    return ZydCLI::PrintStatus(result);
}

// ---- Message interface ----

XmlMessaging::Object* LatencyTracking::GetMethodDescriptor(Device* device)
{
    // Held by a smart pointer so that the early return below frees it; release passes ownership to
    // the caller.
    std::unique_ptr<XmlMessaging::Object> descriptor(
        MessageInterface::NewMethodDescriptor("LatencyTracking", "", "standard", "device"));
    MessageInterface::AddParameter(*descriptor, "file", "string", true);
    MessageInterface::AddParameter(*descriptor, "LogType", "string", true);
    MessageInterface::AddOutputList(*descriptor, "table");
    if (device != nullptr)
    {
        const LatencyTracking probe(device);
        const FeatureStatus status = probe.GetStatus();
        // Only these three results hide the method. Others, such as CommunicationFailed, still
        // yield a descriptor, as does a null device.
        if (status == Status::NotVendorDrive || status == Status::RaidVolume || status == Status::FeatureNotSupported)
            return nullptr;
    }
    return descriptor.release();
}

// The log type is checked before the feature object is made, so a bad request sends the drive
// nothing. Tracking must be on before the statistics are read. The table then goes to the reply,
// if there is one, and to a file, if one was named.
FeatureStatus LatencyTracking::HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                             std::vector<Device*>& devices)
{
    Device* device = SelectedDrive::OnlyDevice(devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    const std::string file = MessageInterface::GetParameterValue(request, "file", "");
    const std::string logType = MessageInterface::GetParameterValue(request, "LogType", "");
    const bool reads = EqualsNoCase(logType, "reads");
    // A missing LogType arrives as an empty string and is refused here too.
    if (!reads && !EqualsNoCase(logType, "writes"))
        return Status::InvalidArguments;
    LatencyTracking feature(device);
    if (feature.GetStatus() != Status::Ready)
        return feature.GetStatus();
    bool enabled = false;
    FeatureStatus status = feature.IsEnabled(enabled);
    if (status != Status::Success)
        return status;
    if (!enabled)
        return Status::LatencyTrackingDisabled;
    status = feature.ReadStatistics(reads);
    if (status != Status::Success)
        return status;
    // Without a context or reply the list is skipped, but the statistics have been read and the
    // file is still written.
    if (context != nullptr && context->reply != nullptr)
    {
        XmlMessaging::List* list = feature.GetPropertiesList(true);
        if (list != nullptr)
        {
            list->SetProperty("name", std::string(reads ? "Read Commands " : "Write Commands ") +
                                          feature.GetDisplayName());
            context->reply->Lists.push_back(list);
        }
    }
    // The list is already in the reply by now, so a failed write returns FileWriteFailed along
    // with a filled reply.
    if (!file.empty() && !feature.WriteDelimited(file, ",", false))
        return Status::FileWriteFailed;
    return Status::Success;
}

// The result is null only for an unsupported drive. A null device gives an empty value and no
// status set here; other failures give an empty value with the failing status. A drive with
// tracking on gives "True" and the status of Success.
XmlMessaging::Property* LatencyTracking::GetCimProperty(const Attribute& attribute, Device* device)
{
    XmlMessaging::Property* property = Attribute::ToProperty(attribute);
    // Cleared so that the attribute's own value can't pass for the drive's state when the query
    // fails.
    property->Value.clear();
    if (device == nullptr)
        return property;
    LatencyTracking feature(device);
    const FeatureStatus status = feature.GetStatus();
    if (status == Status::FeatureNotSupported)
    {
        // The property is a raw pointer still owned here, so it is freed before null is returned.
        delete property;
        return nullptr;
    }
    if (status == Status::Ready)
    {
        bool enabled = false;
        const FeatureStatus query = feature.IsEnabled(enabled);
        if (query == Status::Success)
            property->Value = enabled ? "True" : "False";
        property->SetProperty("status", ToSignedDecimalString(query));
    }
    else
    {
        property->SetProperty("status", ToSignedDecimalString(status));
    }
    return property;
}

int32_t LatencyTracking::SetCimProperty(XmlMessaging::Property* property, Device* device)
{
    if (property == nullptr || device == nullptr)
        return Status::InvalidArguments;
    // False here stands for both "False" and unusable text, which the next test separates: "yes"
    // matches neither word and is refused before the drive is touched.
    const bool on = EqualsNoCase(property->Value, "True");
    if (property->GetProperty("name") != "LatencyTrackingEnabled" || (!on && !EqualsNoCase(property->Value, "False")))
        return Status::InvalidArguments;
    LatencyTracking feature(device);
    if (feature.GetStatus() != Status::Ready)
        return feature.GetStatus();
    return feature.SetEnabled(on);
}
