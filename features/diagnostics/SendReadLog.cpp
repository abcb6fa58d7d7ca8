#include "features/diagnostics/SendReadLog.h"

#include <string>

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

namespace ReadLog
{

namespace
{
const char* const SourceName = "SendReadLog";
}

SendReadLog::SendReadLog(DeviceManagement::Device* boundDevice, uint64_t logAddressValue, int32_t sectors,
                         FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks), logAddress(logAddressValue),
      sectorCount(static_cast<uint32_t>(sectors))
{
    SendReadLog::Initialize();
}

SendReadLog::~SendReadLog() = default;

FeatureStatus SendReadLog::CheckDrive(DeviceManagement::Device* device)
{
    namespace DevAttr = DeviceManagement::DevAttr;
    if (device == nullptr || !device->TestDevice())
        return Status::CommunicationFailed;
    if (device->GetBoolAttribute(DevAttr::RAID) && !device->GetBoolAttribute(DevAttr::VexelRAID))
        return Status::RaidVolume;
    if (device->GetBoolAttribute(DevAttr::Vexel) || device->GetBoolAttribute(DevAttr::VexelRAID))
        return Status::Ready;
    return Status::NotVendorDrive;
}

void SendReadLog::Initialize()
{
    SetStatus(CheckDrive(device));
    Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                "Initialized with status: " + ToSignedDecimalString(GetStatus()) + ".");
}

bool SendReadLog::FailConnection(const char* sourceName)
{
    Logger::Log(sourceName, __LINE__, "Execute", LogError, "Drive connection failed.");
    SetStatus(Status::CommunicationFailed);
    SetState(FeatureState::Failed);
    return false;
}

} // namespace ReadLog
