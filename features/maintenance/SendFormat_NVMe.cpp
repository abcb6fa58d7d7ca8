#include "features/maintenance/MaintenanceRun.h"
#include "features/maintenance/SendFormat_NVMe.h"

#include <string>

#include "core/Logger.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/NvmeCompletion.h"
#include "features/maintenance/PartitionCheck.h"

namespace
{
const char* const SourceName = "SendFormat_NVMe";
}

SendFormat_NVMe::SendFormat_NVMe(DeviceManagement::Device* device, uint32_t namespaceId, uint8_t ses, uint8_t pi,
                                 uint8_t lbaf, uint8_t pil, uint8_t ms, bool force,
                                 FeatureCallbacks* featureCallbacks)
    : SendFormat(device, ses, pi, lbaf, pil, ms, force, featureCallbacks), namespaceId_(namespaceId)
{
    gateNamespace_ = namespaceId;
    gateByNamespace_ = true;
    SendFormat_NVMe::Initialize();
}

SendFormat_NVMe::~SendFormat_NVMe() = default;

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
    if (!force_ && PartitionCheck::ForNamespace(device, namespaceId_) != PartitionCheck::None)
    {
        SetStatus(4);
        SetState(FeatureState::Failed);
        return false;
    }
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    if (nvme == nullptr)
    {
        SetStatus(118);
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

    SetState(result == 0 ? FeatureState::Passed : FeatureState::Failed);
    SetStatus(result);
    SetProgress(100);
    return result == 0;
}
