#include "features/settings/NVMe_SetMaxLba.h"

#include "core/Logger.h"
#include "core/StringConversions.h"

namespace
{
const char* const SourceName = "NVMe_SetMaxLba";
constexpr uint8_t FeatureId = 0xC1;
} // namespace

NVMe_SetMaxLba::NVMe_SetMaxLba(DeviceManagement::Device* boundDevice, uint64_t maximumLba,
                               FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, FeatureId, static_cast<uint32_t>(maximumLba), static_cast<uint32_t>(maximumLba >> 32),
                 featureCallbacks)
{
    Logger::Log(SourceName, __LINE__, SourceName, LogInfo, "DW11 = " + ToHexString(value));
    Logger::Log(SourceName, __LINE__, SourceName, LogInfo, "DW12 = " + ToHexString(value2));
    NVMe_SetMaxLba::Initialize();
}

NVMe_SetMaxLba::~NVMe_SetMaxLba() = default;

void NVMe_SetMaxLba::Initialize()
{
    if (GetStatus() != Status::Ready)
        return;
    if (nvmeCommandSet == nullptr)
        SetStatus(Status::FeatureNotSupported);
    LogInitialized(SourceName);
}
