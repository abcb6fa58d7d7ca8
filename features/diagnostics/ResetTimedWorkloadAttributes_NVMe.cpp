/*
 * Resets the drive's timed workload counters with one NVMe Set Features command that carries no
 * data buffer. Initialize settles whether the drive qualifies, first by the shared check and then
 * by its product line. reset() picks the namespace, sends the command and turns the answer into
 * status, run state and return value.
 */
#include "features/diagnostics/ResetTimedWorkloadAttributes_NVMe.h"

#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "devicemanagement/commands/NvmeCompletion.h"
#include "products/Products.h"

namespace
{
const char* const SourceName = "ResetTimedWorkloadAttributes_NVMe";
}

ResetTimedWorkloadAttributes_NVMe::ResetTimedWorkloadAttributes_NVMe(DeviceManagement::Device* boundDevice,
                                                                     FeatureCallbacks* featureCallbacks)
    : ResetTimedWorkloadAttributes(boundDevice, featureCallbacks)
{
    ResetTimedWorkloadAttributes_NVMe::Initialize();
}

ResetTimedWorkloadAttributes_NVMe::~ResetTimedWorkloadAttributes_NVMe() = default;

void ResetTimedWorkloadAttributes_NVMe::Initialize()
{
    CheckDrive("ResetTimedWorkloadAttributes");
    // The product is looked up only while the status is Ready, so an earlier refusal keeps its own
    // code and `device` is not touched after one.
    if (GetStatus() == Status::Ready && !IsNVMeProductLine(device->GetStringAttribute(DeviceManagement::DevAttr::Product)))
        SetStatus(Status::FeatureNotSupported);
    LogInitialized(SourceName);
}

bool ResetTimedWorkloadAttributes_NVMe::reset()
{
    Logger::Log(SourceName, __LINE__, "reset", LogInfo, "Executing Reset...");
    const Attribute* namespaceId = device->FindAttribute(DeviceManagement::DevAttr::NamespaceId.GetName());
    // An attribute that is present but empty counts as missing. The fallback 0xFFFFFFFF is the
    // NVMe broadcast value, which addresses all namespaces.
    const uint32_t nsid = namespaceId != nullptr && namespaceId->GetSize() > 0 ? namespaceId->GetUInt32() : 0xFFFFFFFFu;
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    DeviceManagement::NvmeCompletion completion;
    const int32_t sent = nvme != nullptr ? nvme->nvmeSetFeatures(FeatureId, nsid, 1, 0, 0, 0, 0, 0, &completion,
                                                                 DeviceManagement::DataBuffer())
                                         : Status::FeatureNotSupported;
    Logger::Log(SourceName, __LINE__, "reset", LogInfo,
                "NVMe Reset Timed workload attributes. Result = " + ToSignedDecimalString(sent));
    // A missing command set arrives here as FeatureNotSupported and ends as SetFeatureFailed, like
    // a command the drive rejects; the log record above keeps the two apart.
    if (sent != Status::Success)
    {
        SetStatus(Status::SetFeatureFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}
