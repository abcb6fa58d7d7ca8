/*
 * Turns latency tracking on or off with one vendor Set Features command, checking eligibility
 * while the object is constructed.
 */
#include "features/settings/NVMe_SetLatencyTracking.h"

#include "devicemanagement/commands/NvmeVendorFeature.h"

namespace
{
const char* const SourceName = "NVMe_SetLatencyTracking";
} // namespace

NVMe_SetLatencyTracking::NVMe_SetLatencyTracking(DeviceManagement::Device* boundDevice, bool enable,
                                                 FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, DeviceManagement::NvmeVendorFeature::LatencyTracking, enable ? 1u : 0u, 0,
                 featureCallbacks)
{
    LogDwords(SourceName);
    // The checks run last, once the base class holds the device and the dwords, so the status is
    // ready for the caller.
    NVMe_SetLatencyTracking::Initialize();
}

NVMe_SetLatencyTracking::~NVMe_SetLatencyTracking() = default;

void NVMe_SetLatencyTracking::Initialize()
{
    InitializeWithOptionChecks(SourceName, {NeedsNvmeCommandSet()});
}
