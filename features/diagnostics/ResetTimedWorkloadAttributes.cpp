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
        return 1;
    const std::string product = device->GetStringAttribute(DevAttr::Product);
    for (const std::string* name : WithoutMeasurement)
        if (product == *name)
            return 113;
    std::string revision;
    // Without a revision there is nothing that could be new enough.
    if (product == PRODUCTS::Galdrin &&
        (!FirmwareRevision::Get(device->GetStringAttribute(DevAttr::Firmware), revision) ||
         revision < GaldrinMinimumRevision))
        return 114;
    return 1;
}

void ResetTimedWorkloadAttributes::CheckDrive(const char* sourceName)
{
    FeatureStatus status = 1;
    if (device == nullptr || !device->TestDevice())
        status = 4;
    else if (device->GetAttributes()->IsEmpty())
        status = 45;
    else if (device->GetBoolAttribute(DevAttr::RAID))
        status = 97;
    else if (!device->GetBoolAttribute(DevAttr::Vexel))
        status = 45;
    else if (device->GetBoolAttribute(DevAttr::RAIDMember))
        status = 256;
    else if (DeviceManagement::Drive::GetDeviceFault(device))
        status = 189;
    else if (GenerationStatus(device) != 1)
        status = GenerationStatus(device);
    else if (!device->GetStringAttribute(DevAttr::ErrorString).empty())
        status = 253;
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
        SetStatus(4);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Drive connection successful.");
    if (!reset())
        return false;
    SetStatus(0);
    SetState(FeatureState::Passed);
    return true;
}
