#include "features/settings/DIPM.h"

#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
constexpr const char* SourceName = "DIPM";
// The SATA feature number of device-initiated power management, sent in Count.
constexpr uint32_t SataFeatureDipm = 0x03;
} // namespace

// SET FEATURES "enable / disable use of a SATA feature" (10h, 90h); <linux/hdreg.h> predates them.
const DIPM::Texts DIPM::Entry = {
    SourceName,
    "-enable_dipm",
    "Enable drive's DIPM feature. Word 79, bit 3 of Identify Device data will report 1 when DIPM is enabled.",
    "-disable_dipm",
    "Disable drive's DIPM feature. Word 79, bit 3 of Identify Device data will report 0 when DIPM is disabled.",
    "DIPM",
    0x10,
    0x90,
    &DevAttr::DIPMEnabled,
};

DIPM::DIPM(DeviceManagement::Device* boundDevice, bool enable, FeatureCallbacks* featureCallbacks)
    : SetFeatureSwitch(boundDevice, enable, SataFeatureDipm, featureCallbacks)
{
    DIPM::Initialize();
}

DIPM::~DIPM() = default;

void DIPM::Initialize()
{
    InitializeOwn(SourceName, {NeedsAtaCommandSet(),
                               {[this] { return !device->GetBoolAttribute(DevAttr::DIPMSupported); },
                                Status::DipmNotSupported}});
}
