/*
 * Trims one LBA range of a drive, which makes the data in it inaccessible. The command line and
 * the message interface both end in Runner, which takes the range as text. Runner first probes the
 * drive, then checks the numbers against its size, and only then builds the object that carries
 * the real range. The sending itself is handed to MaintenanceRun::Erase as a callback that calls
 * Execute, so the prompts and checks kept there are shared with other callers of that helper.
 */
#include "features/maintenance/DataSetManagement.h"
#include "features/maintenance/MaintenanceRun.h"

#include <iostream>
#include <memory>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/Confirm.h"
#include "cli/EligibilityCheck.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/XmlList.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/PartitionCheck.h"
#include "features/maintenance/MaintenanceValues.h"
#include "features/maintenance/Trimmer.h"

namespace
{
using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "DataSetManagement";
const char* const OptionName = "-data_set_management";
} // namespace

DataSetManagement::DataSetManagement(Device* device, bool skipPartitionCheck, uint64_t startLba, uint64_t count,
                                     FeatureCallbacks* featureCallbacks)
    : Function(device, featureCallbacks), skipPartitionCheck_(skipPartitionCheck), startLba_(startLba), count_(count)
{
    DataSetManagement::Initialize();
}

DataSetManagement::~DataSetManagement() = default;

void DataSetManagement::Initialize()
{
    using Check = EligibilityCheck::Check;
    // NoDevice must stay ahead of the trim row, whose lambda uses `device` without a null test.
    // The order also decides which status is reported when several rows fail.
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        Check::RAID,
        Check::NotMakers,
        Check::RAIDMember,
        {[this] { return !device->GetBoolAttribute(DevAttr::TrimSupported); }, Status::TrimNotSupported},
        Check::StorageSpaceMember,
        Check::Fault,
        Check::ErrorText,
    };
    FeatureStatus result = EligibilityCheck::FirstFailing(device, rows);
    // The partition gate is asked only for a drive that passed every row, so its answer cannot
    // hide an earlier refusal.
    if (result == Status::Ready)
        result = MaintenanceRun::PartitionGate(device, skipPartitionCheck_);
    SetStatus(result);
    LogInitialized(SourceName);
}

bool DataSetManagement::Execute()
{
    // The flag is read at the time of the run: Runner's `checked` callback may have set it to true
    // since Initialize used it.
    if (!MaintenanceRun::ConnectedWithoutPartitions(*this, device, SourceName, skipPartitionCheck_))
        return false;
    const int32_t result = Trimmer::SendTrims(device, {TrimRange{startLba_, count_}}, 0);
    if (result == Status::Success)
    {
        SetStatus(Status::Success);
        return true;
    }
    // The two failures of the trim itself are reported as one status for this feature; any other
    // code is passed on unchanged.
    SetStatus(result == Status::TrimRangesFailed || result == Status::UnmapFailed ? Status::DataSetManagementFailed
                                                                              : result);
    SetState(FeatureState::Failed);
    return false;
}

CLIParser* DataSetManagement::GetCLI()
{
    auto* parser = new CLIParser();
    auto* parameter = new CLIParameter(
        OptionName, CLIType::Optional, CLIGroup::Feature,
        "Issue a Data Set Management (Trim) command to the selected drive. The start LBA and count cannot exceed the "
        "selected drives maximum LBA. The Tool will prompt prior to issuing the command.",
        std::string("-drive_index 1 ") + OptionName + " 0 255");
    parameter->AddArgument("(start LBA)", "(required) Specify the start LBA of the trim command.");
    parameter->AddArgument("(count)", "(required) Specify the number of sectors to trim. Must be greater than zero.");
    parameter->AddDescription("WARNING! Data Set Management will make all user data on the drive inaccessible!");
    parser->AddParameter(parameter);
    return parser;
}

int DataSetManagement::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    if (!MaintenanceRun::CommandLineReady(cli, OptionName, devices, SourceName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    const std::vector<std::string> values = cli->GetValues(OptionName);
    // Exactly two values are needed, by position: the start LBA, then the count.
    if (values.size() != 2)
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "LBA = " + values[0] + " Count = " + values[1]);
    RunnerContext context;
    return ZydCLI::PrintStatus(
        Runner(devices.front(), cli, &context, cli->IsPresent("-force"), values[0], values[1]));
}

int DataSetManagement::Runner(Device* device, ZydCLI* cli, RunnerContext* context, bool force,
                              const std::string& startText, const std::string& countText)
{
    // Without a context the feature runs with no callbacks.
    FeatureCallbacks* table = context != nullptr ? context->callbacks : nullptr;
    {
        // The probe has an empty range because only its Initialize matters. It runs before the
        // numbers are parsed, so an unsuitable drive is reported ahead of a bad argument. The
        // block ends its life before the real feature is built.
        DataSetManagement probe(device, false, 0, 0, table);
        const FeatureStatus status = probe.GetStatus();
        if (!MaintenanceRun::MayProceed(status, force))
            return status;
    }
    // Whole decimal numbers only: "." or "-1" must never trim from LBA 0 or wrap around.
    uint64_t start = 0;
    uint64_t count = 0;
    // A count of 0 is refused here, while a start of 0 is valid. The order of the tests matters,
    // since `count` holds the user's number only after its parse succeeded.
    if (!MaintenanceValues::ParseDecimal(startText, UINT64_MAX, start) ||
        !MaintenanceValues::ParseDecimal(countText, UINT64_MAX, count) || count == 0)
        return Status::InvalidArguments;
    const Attribute* maximum = device->FindAttribute(DevAttr::MaximumLBA.GetName());
    const uint64_t lastLba = maximum != nullptr && maximum->GetSize() > 0 ? maximum->GetUInt64() : 0;
    // The attribute holds the last LBA, so the sector count is one more: 999 means 1000 sectors.
    // UINT64_MAX would wrap to 0 and is handled as unknown. An unknown size gives capacity 0, and
    // with it every range is refused, because the count is at least 1.
    const uint64_t capacity = maximum != nullptr && maximum->GetSize() > 0 && lastLba != UINT64_MAX ? lastLba + 1 : 0;
    // Written as a subtraction because start + count could overflow; the first test keeps the
    // subtraction from going below 0. With 1000 sectors, start 900 allows a count of 100 but not
    // 101, and start 1000 leaves room for none.
    if (start > capacity || count > capacity - start)
        return Status::InvalidArguments;

    DataSetManagement feature(device, false, start, count, table);
    const FeatureStatus status = feature.GetStatus();
    // A null `cli` marks a call from the message interface, which then prints nothing to the
    // console here.
    const bool onCommandLine = cli != nullptr;
    MaintenanceRun::Road road = MaintenanceRun::DriveRoad(
        device, status, force, onCommandLine, "Unable to issue Data Set Management command on the selected drive.",
        "WARNING! You have selected to issue Data Set Management (Trim) command!",
        "Proceed with the Data Set Management Command?");
    // Once this has run, Execute passes true for the partition skip. Both callbacks hold `feature`
    // by reference, so `road` must not outlive it.
    road.checked = [&] { feature.SetSkipPartitionCheck(true); };
    road.command = [&]
    {
        if (onCommandLine)
            std::cout << "Issuing Data Set Management..." << std::endl;
        // The return value is dropped because the outcome stays in the status and run state of
        // `feature`, which Erase receives as well.
        feature.Execute();
    };
    return MaintenanceRun::Erase(feature, road);
}

XmlMessaging::Object* DataSetManagement::GetCimMethod(Device* device)
{
    // Held by a unique_ptr so that the refusal below frees it; the other ways out release it to
    // the caller.
    std::unique_ptr<XmlMessaging::Object> descriptor(
        MessageInterface::NewMethodDescriptor("DataSetManagement", "DataSetManagement"));
    descriptor->SetProperty("prompt", "True");
    descriptor->SetProperty("category", "advanced");
    descriptor->SetProperty("targetType", "device");
    MessageInterface::AddParameter(*descriptor, "force", "boolean", false);
    // Declared as signed, but RunCIM takes both numbers as text and Runner accepts only whole
    // decimal numbers, so -1 is refused.
    MessageInterface::AddParameter(*descriptor, "StartLBA", "sint64", true);
    MessageInterface::AddParameter(*descriptor, "Count", "sint64", true);
    // Without a device there is nothing to check, and the plain descriptor is returned.
    if (device == nullptr)
        return descriptor.release();
    // The partition check is skipped, as only the drive's kind matters here. Just two statuses
    // hide the method: a drive without trim support still gets the descriptor, and Runner judges
    // it later.
    const DataSetManagement probe(device, true, 0, 0, nullptr);
    if (probe.GetStatus() == Status::NotVendorDrive || probe.GetStatus() == Status::RaidVolume)
        return nullptr;
    return descriptor.release();
}

FeatureStatus DataSetManagement::RunCIM(RunnerContext* context, XmlMessaging::Element* request,
                                        std::vector<Device*>& devices)
{
    Device* device = MaintenanceRun::EnterMessage(context, devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    const std::string start = MessageInterface::GetParameterValue(request, "StartLBA");
    const std::string count = MessageInterface::GetParameterValue(request, "Count");
    // Only the exact text "True" forces the run; "true" or a missing parameter does not.
    const bool force = MessageInterface::GetParameterValue(request, "force") == "True";
    if (start.empty() || count.empty())
        return Status::InvalidArguments;
    // The null `cli` tells Runner that no command line is present.
    return Runner(device, nullptr, context, force, start, count);
}
