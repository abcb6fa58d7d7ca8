#include "features/maintenance/MaintenanceRun.h"
#include "features/maintenance/SendFormat_NVMe.h"

#include <string>
#include <vector>

#include "core/Logger.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/PartitionCheck.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/NvmeCompletion.h"

using DeviceManagement::PartitionCheck;

namespace
{
const char* const SourceName = "SendFormat_NVMe";

constexpr uint8_t IdentifyControllerCns = 0x01;
constexpr uint32_t IdentifyBytes = 4096;
// FNA, Format NVM Attributes, of Identify Controller; bit 0: a format applies to every namespace
// of the controller, whatever NSID it names; bit 1: a secure erase done by a format (SES 1 or 2)
// erases every namespace.
constexpr size_t FormatAttributesByte = 524;
constexpr uint8_t FormatAppliesToAllNamespaces = 0x01;
constexpr uint8_t SecureEraseAppliesToAllNamespaces = 0x02;
} // namespace

SendFormat_NVMe::SendFormat_NVMe(DeviceManagement::Device* device, uint32_t namespaceId, uint8_t ses, uint8_t pi,
                                 uint8_t lbaf, uint8_t pil, uint8_t ms, bool force,
                                 FeatureCallbacks* featureCallbacks)
    : SendFormat(device, ses, pi, lbaf, pil, ms, force, featureCallbacks), namespaceId_(namespaceId)
{
    // The gate looks at every namespace the command erases, which the controller may widen to all.
    reach_ = ReadReach();
    gateNamespace_ = namespaceId == PartitionCheck::AllNamespaces || reach_ != Reach::NamedNamespace
                         ? PartitionCheck::AllNamespaces
                         : namespaceId;
    gateByNamespace_ = true;
    SendFormat_NVMe::Initialize();
}

SendFormat_NVMe::~SendFormat_NVMe() = default;

SendFormat::Reach SendFormat_NVMe::ReadReach()
{
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    if (nvme == nullptr)
        return Reach::NamedNamespace; // no Format NVM can be sent at all
    std::vector<uint8_t> identify(IdentifyBytes, 0);
    DeviceManagement::NvmeCompletion completion;
    const int32_t result =
        nvme->nvmeIdentify(IdentifyControllerCns, 0, 0, &completion, DeviceManagement::DataBuffer(identify));
    if (result != Status::Success)
    {
        // Without FNA the format may reach every namespace; guard them all rather than guess.
        Logger::Log(SourceName, __LINE__, "Initialize", LogWarning,
                    "Identify Controller failed with status " + std::to_string(result) +
                        "; the format is taken to reach every namespace, and the partitions of all are checked.");
        return Reach::Unknown;
    }
    const uint8_t fna = identify[FormatAttributesByte];
    if ((fna & FormatAppliesToAllNamespaces) != 0)
    {
        Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                    "The controller formats all its namespaces together.");
        return Reach::FormatsAll;
    }
    if (ses_ != 0 && (fna & SecureEraseAppliesToAllNamespaces) != 0)
    {
        Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                    "The controller's secure erase by a format reaches all its namespaces.");
        return Reach::SecureEraseReachesAll;
    }
    return Reach::NamedNamespace;
}

void SendFormat_NVMe::Initialize()
{
    SendFormat::Initialize();
    Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                "Send Format NVMe - Status = " + std::to_string(GetStatus()));
}

bool SendFormat_NVMe::Execute()
{
    if (!MaintenanceRun::Connected(*this, device, SourceName))
        return false;
    if (!force_ && PartitionCheck::ForNamespace(device, gateNamespace_) != Status::NoPartitions)
    {
        SetStatus(Status::CommunicationFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    if (nvme == nullptr)
    {
        SetStatus(Status::FeatureNotSupported);
        SetState(FeatureState::Failed);
        return false;
    }
    SetProgress(20);

    const int32_t savedTimeout = device->GetTimeout();
    device->SetTimeout(FormatTimeoutSeconds);
    DeviceManagement::NvmeCompletion completion;
    uint8_t scratch[512] = {};
    const int32_t result = nvme->nvmeFormatNVM(namespaceId_, lbaf_, ms_, pi_, pil_, ses_, &completion,
                                               DeviceManagement::DataBuffer(scratch));
    device->SetTimeout(savedTimeout);

    SetState(result == Status::Success ? FeatureState::Passed : FeatureState::Failed);
    SetStatus(result);
    SetProgress(100);
    return result == Status::Success;
}
