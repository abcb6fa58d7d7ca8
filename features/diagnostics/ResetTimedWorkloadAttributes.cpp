#include "features/diagnostics/ResetTimedWorkloadAttributes.h"

#include <string>

#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "features/diagnostics/FirmwareRevision.h"
#include "products/Products.h"

namespace
{
const char* const SourceName = "ResetTimedWorkloadAttributes";
namespace DevAttr = DeviceManagement::DevAttr;

// Generations that keep no timed-workload attributes.
const std::string* const WithoutMeasurement[] = {&PRODUCTS::Olvast, &PRODUCTS::Olvast_SLC, &PRODUCTS::Tindrel,
                                                 &PRODUCTS::Strenn};
} // namespace

ResetTimedWorkloadAttributes::ResetTimedWorkloadAttributes(DeviceManagement::Device* boundDevice,
                                                           FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks)
{
    ResetTimedWorkloadAttributes::Initialize();
}

ResetTimedWorkloadAttributes::~ResetTimedWorkloadAttributes() = default;

FeatureStatus ResetTimedWorkloadAttributes::GenerationStatus(const DeviceManagement::Device* device)
{
    if (device == nullptr)
        return Status::Ready;
    const std::string product = device->GetStringAttribute(DevAttr::Product);
    for (const std::string* name : WithoutMeasurement)
        if (product == *name)
            return Status::EnduranceAnalyzerUnsupported;
    std::string revision;
    // Without a revision there is nothing that could be new enough.
    if (product == PRODUCTS::Galdrin &&
        (!FirmwareRevision::Get(device->GetStringAttribute(DevAttr::Firmware), revision) ||
         revision < GaldrinMinimumRevision))
        return Status::EnduranceAnalyzerFirmwareTooOld;
    return Status::Ready;
}

void ResetTimedWorkloadAttributes::CheckDrive(const char* sourceName)
{
    FeatureStatus status = Status::Ready;
    if (device == nullptr || !device->TestDevice())
        status = Status::CommunicationFailed;
    else if (device->GetAttributes()->IsEmpty())
        status = Status::NotVendorDrive;
    else if (device->GetBoolAttribute(DevAttr::RAID))
        status = Status::RaidVolume;
    else if (!device->GetBoolAttribute(DevAttr::Vexel))
        status = Status::NotVendorDrive;
    else if (device->GetBoolAttribute(DevAttr::RAIDMember))
        status = Status::RaidMember;
    else if (DeviceManagement::Drive::GetDeviceFault(device))
        status = Status::DeviceFault;
    else if (GenerationStatus(device) != 1)
        status = GenerationStatus(device);
    else if (!device->GetStringAttribute(DevAttr::ErrorString).empty())
        status = Status::DisableLogical;
    SetStatus(status);
    Logger::Log(sourceName, __LINE__, "Initialize", LogInfo,
                "Initialized with status: " + ToSignedDecimalString(status) + ".");
}

void ResetTimedWorkloadAttributes::Initialize()
{
    CheckDrive(SourceName);
}

bool ResetTimedWorkloadAttributes::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    if (device == nullptr || !device->TestDevice())
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "Drive connection failed.");
        SetStatus(Status::CommunicationFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Drive connection successful.");
    if (!reset())
        return false;
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}
