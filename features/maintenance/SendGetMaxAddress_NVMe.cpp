/*
 * Reads an NVMe drive's native maximum through a Get Features reader and converts it to the
 * drive's own sectors. Initialize refuses a device that already carries an error text.
 * ReadNativeMax runs the reader, takes the value from its completion and stores it in nativeMax_,
 * where the base class's getter finds it.
 */
#include "features/maintenance/SendGetMaxAddress_NVMe.h"

#include <cstring>
#include <string>

#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "parsers/nvme/GetFeature_NVMe_NativeMaxLBA.h"

namespace
{
const char* const SourceName = "SendGetMaxAddress_NVMe";
}

SendGetMaxAddress_NVMe::SendGetMaxAddress_NVMe(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks)
    : SendGetMaxAddress(device, featureCallbacks)
{
    Logger::Log(SourceName, __LINE__, "SendGetMaxAddress_NVMe", LogInfo, "Get Max Address : NVMe");
    // While the base constructor ran, only the base Initialize could be called, and it set Ready
    // without looking at the error text. This second call applies the check.
    SendGetMaxAddress_NVMe::Initialize();
}

SendGetMaxAddress_NVMe::~SendGetMaxAddress_NVMe() = default;

void SendGetMaxAddress_NVMe::Initialize()
{
    const bool failed = device != nullptr && !device->GetStringAttribute(DeviceManagement::DevAttr::ErrorString).empty();
    SetStatus(failed ? Status::DisableLogical : Status::Ready);
}

bool SendGetMaxAddress_NVMe::ReadNativeMax()
{
    Logger::Log(SourceName, __LINE__, "ReadNativeMax", LogDebug, "Determining native max of the drive...");
    GetFeature_NVMe_NativeMaxLBA reader(device);
    if (reader.GetStatus() != Status::Ready)
    {
        SetStatus(Status::ReadNativeMaxFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "ReadNativeMax", LogDebug, "Executing NVMe get feature for native max.");
    if (!reader.Execute())
    {
        Logger::Log(SourceName, __LINE__, "ReadNativeMax", LogError, "Failed to execute NVMe get feature for native max");
        SetStatus(Status::ReadNativeMaxFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    int32_t size = 0;
    const uint8_t* completion = reader.GetCompletion(size);
    // The first eight bytes of the completion are the maximum, little-endian; a null or shorter
    // completion gives 0.
    uint64_t value = completion != nullptr && size >= 8 ? ReadUInt64LE(completion, 0) : 0;
    const Attribute* sector = device->FindAttribute(DeviceManagement::DevAttr::SectorSize.GetName());
    // Eight 512-byte units make one 4096-byte sector, so a reading of 8000 becomes 1000. Without a
    // filled sector size attribute the value stays as read.
    if (sector != nullptr && sector->GetSize() > 0 && sector->GetUInt64() == 4096)
        value >>= 3;
    nativeMax_ = value;
    Logger::Log(SourceName, __LINE__, "ReadNativeMax", LogInfo, "Success! NativeMax = " + std::to_string(value));
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}
