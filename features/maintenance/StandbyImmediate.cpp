/*
 * Puts one ATA drive into standby and then asks it for its power mode, so success means the mode
 * was read back, not just that the command was accepted. RunCLI and RunCIM each narrow their input
 * to one device and meet in Runner, which constructs the feature, calls Execute only if
 * construction left the status at Ready, and returns the final status. The outcome travels in the
 * object's status: Initialize sets it first and Execute overwrites it.
 */
#include "features/maintenance/StandbyImmediate.h"

#include <iostream>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/EligibilityCheck.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/XmlList.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "features/maintenance/MaintenanceRun.h"
#include "features/maintenance/MaintenanceSector.h"

namespace
{
using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "StandbyImmediate";
const char* const OptionName = "-standby_immediate";
} // namespace

StandbyImmediate::StandbyImmediate(Device* device, FeatureCallbacks* featureCallbacks)
    : Function(device, featureCallbacks)
{
    StandbyImmediate::Initialize();
}

StandbyImmediate::~StandbyImmediate() = default;

void StandbyImmediate::Initialize()
{
    using Check = EligibilityCheck::Check;
    // The ATA row reads ataCommandSet through the captured this, so the base constructor must have
    // filled it before Initialize runs. A result other than Ready makes Runner skip Execute.
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        Check::RAID,
        Check::NotMakers,
        Check::RAIDMember,
        {[this] { return ataCommandSet == nullptr; }, Status::FeatureNotSupported},
        Check::Fault,
        Check::ErrorText,
    };
    const FeatureStatus result = EligibilityCheck::FirstFailing(device, rows);
    SetStatus(result);
    LogInitialized(SourceName);
}

bool StandbyImmediate::Execute()
{
    if (!MaintenanceRun::Connected(*this, device, SourceName))
        return false;

    if (!SendStandbyImmediate())
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "Standby Immediate command failed.");
        SetStatus(Status::StandbyImmediateFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo,
                "Standby Immediate command passed. Checking power mode to verify.");

    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    MaintenanceSector scratch(device);
    // The null test comes first, so the query is never made through a null pointer. Both cases end
    // as CheckPowerModeFailed, which tells the caller that the standby command passed but its
    // effect is unknown.
    if (ata == nullptr || ata->ataCheckPowerMode(scratch.Buffer()) != Status::Success)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError,
                    "Check Power Mode command failed. Unable to verify standby status.");
        SetStatus(Status::CheckPowerModeFailed);
        SetState(FeatureState::Failed);
        return false;
    }

    // The returned Count register is byte 1 of the response image.
    uint32_t size = 0;
    const uint8_t* response = device->GetLastResponse(&size);
    // An absent response, or one shorter than two bytes, becomes 0xFF and so fails the zero test
    // below. CHECK POWER MODE returns 00h for standby; a drive answering 80h (idle) therefore ends
    // as StandbyImmediateFailed although the command itself passed.
    const uint8_t mode = response != nullptr && size > 1 ? response[1] : 0xFF;
    if (mode != 0)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "Drive is not in standby mode.");
        SetStatus(Status::StandbyImmediateFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Drive is in standby mode.");
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}

CLIParser* StandbyImmediate::GetCLI()
{
    auto* parser = new CLIParser();
    parser->AddParameter(new CLIParameter(
        OptionName, CLIType::Flag, CLIGroup::Feature,
        "Send an ATA Standby Immediate command to the selected drive. This will prepare the drive for a power cycle.",
        std::string("-drive_index 1 ") + OptionName));
    return parser;
}

int StandbyImmediate::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    // This check has to come first, because devices.front() below needs a list that is not empty.
    if (!MaintenanceRun::CommandLineReady(cli, OptionName, devices, SourceName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    RunnerContext context;
    return ZydCLI::PrintStatus(Runner(devices.front(), cli, &context));
}

int StandbyImmediate::Runner(Device* device, ZydCLI* cli, RunnerContext* context)
{
    StandbyImmediate feature(device, nullptr);
    if (feature.GetStatus() == Status::Ready)
    {
        if (cli != nullptr)
        {
            std::cout << "Sending Standby Immediate..." << std::endl;
        }
        // The bool can be dropped because Execute also records its outcome in the status returned
        // below.
        feature.Execute();
    }
    return feature.GetStatus();
}

XmlMessaging::Object* StandbyImmediate::GetCimMethod(Device* device)
{
    // The unique_ptr frees the descriptor on the path that returns nullptr; release() hands
    // ownership to the caller on the others.
    auto descriptor = std::make_unique<XmlMessaging::Object>();
    descriptor->SetProperty("type", "method");
    descriptor->SetProperty("name", "StandbyImmediate");
    descriptor->SetProperty("description", "Issue an ATA Standby immediate command.");
    descriptor->SetProperty("displayName", "Standby Immediate");
    descriptor->SetProperty("category", "advanced");
    descriptor->SetProperty("targetType", "device");
    if (device == nullptr)
        return descriptor.release();
    const StandbyImmediate probe(device, nullptr);
    // Only these two results hide the method. A drive that fails another check, such as the fault
    // check, still gets the descriptor, and the refusal comes when the method is run.
    if (probe.GetStatus() == Status::RaidVolume || probe.GetStatus() == Status::FeatureNotSupported)
        return nullptr;
    return descriptor.release();
}

FeatureStatus StandbyImmediate::RunCIM(RunnerContext* context, XmlMessaging::Element*, std::vector<Device*>& devices)
{
    Device* device = SelectedDrive::OnlyDevice(devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    // The null front end keeps the progress line off standard output.
    return Runner(device, nullptr, context);
}
