#include "features/maintenance/SendGetMaxAddress.h"

#include "core/Logger.h"
#include "devicemanagement/Device.h"

SendGetMaxAddress::SendGetMaxAddress(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks)
    : Function(device, featureCallbacks)
{
    SendGetMaxAddress::Initialize();
}

SendGetMaxAddress::~SendGetMaxAddress() = default;

void SendGetMaxAddress::Initialize()
{
    SetStatus(Status::Ready);
}

bool SendGetMaxAddress::Execute()
{
    Logger::Log("SendGetMaxAddress", __LINE__, "Execute", LogInfo, "Executing...");
    if (device == nullptr || !device->TestDevice())
    {
        Logger::Log("SendGetMaxAddress", __LINE__, "Execute", LogError, "Drive connection failed.");
        SetStatus(Status::CommunicationFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log("SendGetMaxAddress", __LINE__, "Execute", LogDebug, "Drive connection successful.");
    const bool result = ReadNativeMax();
    if (result)
    {
        SetStatus(Status::Success);
        SetState(FeatureState::Passed);
    }
    return result;
}
