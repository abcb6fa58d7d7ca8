/*
 * Sets a maximum LBA by splitting a 64-bit value over two command dwords.
 */
#include "features/settings/NVMe_SetMaxLba.h"

#include "devicemanagement/commands/NvmeVendorFeature.h"

namespace
{
const char* const SourceName = "NVMe_SetMaxLba";
} // namespace

// The first cast keeps the low half and the shift moves the high half down: 123456789h becomes
// cdw11 23456789h and cdw12 00000001h.
NVMe_SetMaxLba::NVMe_SetMaxLba(DeviceManagement::Device* boundDevice, uint64_t maximumLba,
                               FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, DeviceManagement::NvmeVendorFeature::MaxLba, static_cast<uint32_t>(maximumLba),
                 static_cast<uint32_t>(maximumLba >> 32), featureCallbacks)
{
    LogDwords(SourceName, true);
    NVMe_SetMaxLba::Initialize();
}

NVMe_SetMaxLba::~NVMe_SetMaxLba() = default;

void NVMe_SetMaxLba::Initialize()
{
    InitializeWithOptionChecks(SourceName, {NeedsNvmeCommandSet()});
}
