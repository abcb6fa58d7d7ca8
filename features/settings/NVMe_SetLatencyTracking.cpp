#include "features/settings/NVMe_SetLatencyTracking.h"

namespace
{
const char* const SourceName = "NVMe_SetLatencyTracking";
constexpr uint8_t FeatureId = 0xE2;
} // namespace

NVMe_SetLatencyTracking::NVMe_SetLatencyTracking(DeviceManagement::Device* boundDevice, bool enable,
                                                 FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, FeatureId, enable ? 1u : 0u, 0, featureCallbacks)
{
    LogDwords(SourceName);
    NVMe_SetLatencyTracking::Initialize();
}

NVMe_SetLatencyTracking::~NVMe_SetLatencyTracking() = default;

void NVMe_SetLatencyTracking::Initialize()
{
    InitializeWithOptionChecks(SourceName, {NeedsNvmeCommandSet()});
}
