/*
 * Holds the new maximum and passes Execute straight to the variant's SetMaxAddress, which opens
 * the run and sets the status and state itself.
 */
#include "features/maintenance/SendSetMaxAddress.h"

#include "core/Logger.h"

SendSetMaxAddress::SendSetMaxAddress(DeviceManagement::Device* device, uint64_t maximum,
                                     FeatureCallbacks* featureCallbacks)
    : Function(device, featureCallbacks), maximum_(maximum)
{
    Logger::Log("SendSetMaxAddress", __LINE__, "SendSetMaxAddress", LogInfo, "Send Set Max Address - Base");
}

SendSetMaxAddress::~SendSetMaxAddress() = default;

void SendSetMaxAddress::Initialize() {}

bool SendSetMaxAddress::Execute()
{
    return SetMaxAddress();
}
