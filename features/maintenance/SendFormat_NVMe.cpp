#include "features/maintenance/MaintenanceRun.h"
#include "features/maintenance/SendFormat_NVMe.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/Platform.h"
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
// CMIC bit 1: the NVM subsystem may hold two or more controllers (some perhaps on other hosts).
constexpr size_t MultiControllerByte = 76;
constexpr uint8_t MayHoldSeveralControllers = 0x02;
// OACS bit 3: Namespace Management; such a controller lists the subsystem's allocated namespaces.
constexpr size_t AdminCommandsByte = 256;
constexpr uint8_t NamespaceManagementSupported = 0x08;
// Identify CNS 10h: up to 1024 allocated namespace ids above the NSID given, zero-filled.
constexpr uint8_t AllocatedNamespaceListCns = 0x10;
constexpr size_t ListEntries = 1024;
// Pages of the list read at most: 64 Ki namespaces, far beyond any drive.
constexpr int ListPages = 64;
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
    // A format that reaches every namespace (FNA, or a controller that would not say) reaches
    // those seen only through another controller of the subsystem as well.
    gateBySubsystem_ = reach_ != Reach::NamedNamespace;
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
    identified_ = true;
    manyControllers_ = (identify[MultiControllerByte] & MayHoldSeveralControllers) != 0;
    namespaceManagement_ = (identify[AdminCommandsByte] & NamespaceManagementSupported) != 0;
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

bool SendFormat_NVMe::AllocatedNamespaces(std::vector<uint32_t>& ids)
{
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    if (nvme == nullptr || !namespaceManagement_)
        return false;
    uint32_t after = 0;
    for (int page = 0; page < ListPages; ++page)
    {
        std::vector<uint8_t> list(IdentifyBytes, 0);
        DeviceManagement::NvmeCompletion completion;
        if (nvme->nvmeIdentify(AllocatedNamespaceListCns, after, 0, &completion, DeviceManagement::DataBuffer(list)) !=
            Status::Success)
            return false;
        size_t entries = 0;
        for (; entries < ListEntries; ++entries)
        {
            const uint32_t id = ReadUInt32LE(list.data(), static_cast<uint32_t>(entries * 4));
            // The list ascends; anything else is not a list this code can trust.
            if (id == 0)
                break;
            if (id <= after || id == PartitionCheck::AllNamespaces)
                return false;
            ids.push_back(id);
            after = id;
        }
        if (entries < ListEntries)
            return true;
    }
    return false;
}

std::string SendFormat_NVMe::UnseenNamespaces()
{
    std::vector<uint32_t> allocated;
    if (AllocatedNamespaces(allocated))
    {
        std::string unseen;
        size_t count = 0;
        for (uint32_t id : allocated)
        {
            const std::vector<uint32_t>& seen = subsystemView_.seen;
            if (std::find(seen.begin(), seen.end(), id) != seen.end())
                continue;
            unseen += (unseen.empty() ? "" : ", ") + std::to_string(id);
            ++count;
        }
        if (count == 0)
            return "";
        Logger::Log(SourceName, __LINE__, "Initialize", LogWarning,
                    "Namespaces of the subsystem this host does not see, not checked for partitions: " + unseen + ".");
        return count == 1 ? "WARNING! Namespace ID " + unseen +
                                " cannot be seen from this host; its partitions were not checked!"
                          : "WARNING! Namespace IDs " + unseen +
                                " cannot be seen from this host; their partitions were not checked!";
    }
    // Without the subsystem's list, a controller that may have siblings (on this host or another)
    // may reach namespaces no folder here shows.
    if (identified_ && !manyControllers_)
        return "";
    Logger::Log(SourceName, __LINE__, "Initialize", LogWarning,
                "The subsystem's namespaces cannot be listed; those this host does not see were not checked for "
                "partitions.");
    return "WARNING! The drive may hold namespaces this host cannot see; their partitions were not checked!";
}

void SendFormat_NVMe::Initialize()
{
    SendFormat::Initialize();
    unseenWarning_.clear();
    if (gateBySubsystem_ && !force_ && (GetStatus() == Status::Ready || GetStatus() == Status::PartitionsFound))
        unseenWarning_ = UnseenNamespaces();
    Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                "Send Format NVMe - Status = " + std::to_string(GetStatus()));
}

bool SendFormat_NVMe::Execute()
{
    if (!MaintenanceRun::Connected(*this, device, SourceName))
        return false;
    if (!force_ && Gate() != Status::NoPartitions)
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
