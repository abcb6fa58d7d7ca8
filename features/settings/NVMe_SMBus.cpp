/*
 * Sets the SMBus address of an NVMe drive with one vendor Set Features command.
 */
#include "features/settings/NVMe_SMBus.h"

#include "devicemanagement/commands/NvmeVendorFeature.h"

namespace
{
const char* const SourceName = "NVMe_SMBus";
} // namespace

// The address is widened before it is doubled, so no bit is lost: 6Ah is sent as D4h, and 7Fh as
// FEh.
NVMe_SMBus::NVMe_SMBus(DeviceManagement::Device* boundDevice, uint8_t address, FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, DeviceManagement::NvmeVendorFeature::SmBusAddress, static_cast<uint32_t>(address) * 2u, 0,
                 featureCallbacks)
{
    LogDwords(SourceName);
    NVMe_SMBus::Initialize();
}

NVMe_SMBus::~NVMe_SMBus() = default;

void NVMe_SMBus::Initialize()
{
    InitializeWithOptionChecks(SourceName, {NeedsNvmeProductLine()});
}
