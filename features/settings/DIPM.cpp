/*
 * Builds the DIPM option pair on SetFeatureSwitch: Entry holds the two option names, their help
 * texts, the SET FEATURES ids and the attribute flag, while the class adds the eligibility checks.
 * Construction runs those checks at once, so a new object already carries the status that says
 * whether it may run.
 */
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
    .sourceName = SourceName,
    .enableOption = "-enable_dipm",
    .enableHelp =
        "Enable drive's DIPM feature. Word 79, bit 3 of Identify Device data will report 1 when DIPM is enabled.",
    .disableOption = "-disable_dipm",
    .disableHelp =
        "Disable drive's DIPM feature. Word 79, bit 3 of Identify Device data will report 0 when DIPM is disabled.",
    .name = "DIPM",
    .enableId = 0x10,
    .disableId = 0x90,
    .flag = &DevAttr::DIPMEnabled,
};

DIPM::DIPM(DeviceManagement::Device* boundDevice, bool enable, FeatureCallbacks* featureCallbacks)
    : SetFeatureSwitch(boundDevice, enable, SataFeatureDipm, featureCallbacks)
{
    // The qualified name fixes which checks run here: an override in a further derived class is
    // not reached during construction.
    DIPM::Initialize();
}

DIPM::~DIPM() = default;

int DIPM::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    return RunSwitchCLI(cli, devices);
}

void DIPM::Initialize()
{
    // A check returns true to refuse, hence the negated attribute. The command set is tested
    // before the DIPM support flag.
    InitializeWithOptionChecks(SourceName, {NeedsAtaCommandSet(),
                                            {[this] { return !device->GetBoolAttribute(DevAttr::DIPMSupported); },
                                             Status::DipmNotSupported}});
}
