/*
 * Runs a native-maximum read in fixed steps: Execute opens the run with a device test, hands the
 * work to the subclass's ReadNativeMax and marks the success itself. On failure it keeps the
 * status and state that ReadNativeMax set.
 */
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
    if (!OpenRun("SendGetMaxAddress", "Execute", [this] { return device != nullptr && device->TestDevice(); }))
        return false;
    const bool result = ReadNativeMax();
    if (result)
    {
        SetStatus(Status::Success);
        SetState(FeatureState::Passed);
    }
    return result;
}
