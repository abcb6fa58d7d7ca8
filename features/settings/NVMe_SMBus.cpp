#include "features/settings/NVMe_SMBus.h"

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "products/Products.h"

namespace
{
const char* const SourceName = "NVMe_SMBus";
constexpr uint8_t FeatureId = 0xC8;
} // namespace

NVMe_SMBus::NVMe_SMBus(DeviceManagement::Device* boundDevice, uint8_t address, FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, FeatureId, static_cast<uint32_t>(address) * 2u, 0, featureCallbacks)
{
    Logger::Log(SourceName, __LINE__, SourceName, LogInfo, "DW11 = " + ToHexString(value));
    NVMe_SMBus::Initialize();
}

NVMe_SMBus::~NVMe_SMBus() = default;

void NVMe_SMBus::Initialize()
{
    if (GetStatus() != Status::Ready)
        return;
    if (!IsNVMeProductLine(device->GetStringAttribute(DeviceManagement::DevAttr::Product)))
        SetStatus(Status::FeatureNotSupported);
    LogInitialized(SourceName);
}
