#include "features/diagnostics/SendReadLog_NVMe.h"

#include <string>

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "devicemanagement/commands/NvmeCompletion.h"

namespace ReadLog
{

namespace
{
const char* const SourceName = "SendReadLog_NVMe";
// nvmeVendorSpecific's direction code of a controller-to-host transfer.
constexpr uint8_t DataIn = 1;
} // namespace

SendReadLog_NVMe::SendReadLog_NVMe(DeviceManagement::Device* boundDevice, uint64_t logAddressValue, int32_t sectors,
                                   FeatureCallbacks* featureCallbacks)
    : SendReadLog(boundDevice, logAddressValue, sectors, featureCallbacks)
{
    SendReadLog_NVMe::Initialize();
}

SendReadLog_NVMe::~SendReadLog_NVMe() = default;

void SendReadLog_NVMe::Initialize()
{
    if (GetStatus() == Status::Ready && nvmeCommandSet == nullptr)
        SetStatus(Status::FeatureNotSupported);
    LogInitialized(SourceName);
}

bool SendReadLog_NVMe::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    if (device == nullptr || !device->TestDevice() || buffer == nullptr || nvmeCommandSet == nullptr)
        return FailConnection(SourceName);
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Drive connection successful.");

    const Attribute* namespaceId = device->FindAttribute(DeviceManagement::DevAttr::NamespaceId.GetName());
    const uint32_t nsid = namespaceId != nullptr && namespaceId->GetSize() > 0 ? namespaceId->GetUInt32() : NoNamespace;
    auto* nvme = static_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);

    uint64_t dwordOffset = 0;
    uint64_t byteOffset = 0;
    bool allGood = true;
    for (uint32_t segmentLength : segments)
    {
        uint32_t dwords = segmentLength / 4;
        if (segmentFlag != 0)
            dwordOffset = FlaggedDwordOffset;
        while (dwords != 0)
        {
            const uint32_t chunk = dwords < MaximumDwords ? dwords : MaximumDwords;
            dwords -= chunk;
            const uint32_t bytes = chunk * 4;
            bool failed = false;
            // The buffer is checked before every command, so no drive reply lands past its end.
            if (byteOffset + bytes > length || dwordOffset > UINT32_MAX)
            {
                failed = true;
            }
            else
            {
                DeviceManagement::NvmeCompletion completion;
                const DeviceManagement::DataBuffer piece(buffer + byteOffset, bytes);
                failed = nvme->nvmeVendorSpecific(Opcode, nsid, chunk, 0, static_cast<uint32_t>(logAddress & 0x3),
                                                  static_cast<uint32_t>(dwordOffset), 0, 0, DataIn, bytes,
                                                  &completion, piece) != Status::Success;
            }
            if (failed)
            {
                Logger::Log(SourceName, __LINE__, "Execute", LogError, "Read Log command failed.");
                SetStatus(Status::ReadLogExtFailed);
                SetState(FeatureState::Failed);
                allGood = false;
                break;
            }
            dwordOffset += chunk;
            byteOffset += bytes;
        }
    }
    if (!allGood)
        return false;
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Passed.");
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}

} // namespace ReadLog
