/*
 * Changes an NVMe drive's maximum through the NVMe_SetMaxLba setter, then resets the parent
 * adapter and rescans the system's devices. Each step runs only if the one before it succeeded,
 * and the last status reached becomes this object's status.
 */
#include "features/maintenance/SendSetMaxAddress_NVMe.h"

#include "core/Attribute.h"
#include "core/Logger.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/settings/NVMe_SetMaxLba.h"

namespace
{
const char* const SourceName = "SendSetMaxAddress_NVMe";
}

SendSetMaxAddress_NVMe::SendSetMaxAddress_NVMe(DeviceManagement::Device* device, uint64_t maximum,
                                               FeatureCallbacks* featureCallbacks)
    : SendSetMaxAddress(device, maximum, featureCallbacks)
{
    Logger::Log(SourceName, __LINE__, "SendSetMaxAddress_NVMe", LogInfo, "Send Set Max Address - NVMe");
    SendSetMaxAddress_NVMe::Initialize();
}

SendSetMaxAddress_NVMe::~SendSetMaxAddress_NVMe() = default;

bool SendSetMaxAddress_NVMe::SetMaxAddress()
{
    if (!OpenRun(SourceName, "SetMaxAddress", [this] { return device != nullptr && device->TestDevice(); }, LogDebug))
        return false;
    const Attribute* sector = device->FindAttribute(DeviceManagement::DevAttr::SectorSize.GetName());
    // The setter counts 512-byte units, eight to a 4096-byte sector: 1000 becomes 8000. The member
    // itself is changed, so GetMaxAddressValue returns the scaled number afterwards.
    if (sector != nullptr && sector->GetSize() > 0 && sector->GetUInt64() == 4096)
        maximum_ *= 8;

    NVMe_SetMaxLba setter(device, maximum_, callbacks);
    bool result = false;
    if (setter.GetStatus() == Status::Ready)
        result = setter.Execute();
    FeatureStatus status = setter.GetStatus();
    if (status == Status::Success)
    {
        Logger::Log(SourceName, __LINE__, "SetMaxAddress", LogDebug, "Issue adapter reset.");
        auto* parent = dynamic_cast<DeviceManagement::Adapter*>(device->GetParent());
        // A device whose parent is not an Adapter has nothing to reset; that counts as success, so
        // the rescan still runs.
        status = parent != nullptr ? parent->ResetAdapter() : Status::Success;
        if (status == Status::Success)
        {
            Logger::Log(SourceName, __LINE__, "SetMaxAddress", LogDebug, "Rescan System Devices.");
            status = DeviceManagement::AdapterManager::RescanSystemDevices();
        }
    }
    // The status may come from the reset or the rescan, while the state and the return value come
    // from the setter alone. A failed rescan therefore shows only in the status.
    SetStatus(status);
    SetState(setter.GetState());
    return result;
}
