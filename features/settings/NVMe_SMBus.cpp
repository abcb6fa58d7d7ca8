#include "features/settings/NVMe_SMBus.h"

namespace
{
const char* const SourceName = "NVMe_SMBus";
constexpr uint8_t FeatureId = 0xC8;
} // namespace

NVMe_SMBus::NVMe_SMBus(DeviceManagement::Device* boundDevice, uint8_t address, FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, FeatureId, static_cast<uint32_t>(address) * 2u, 0, featureCallbacks)
{
    LogDwords(SourceName);
    NVMe_SMBus::Initialize();
}

NVMe_SMBus::~NVMe_SMBus() = default;

void NVMe_SMBus::Initialize()
{
    InitializeWithOptionChecks(SourceName, {NeedsNvmeProductLine()});
}
