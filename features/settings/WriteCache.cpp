/*
 * Describes the write-cache switch and decides which drives may take it, while the base template
 * does the work. RunSwitchCLI builds a WriteCache, whose constructor runs Initialize, and calls
 * Execute only if the status is then Ready. Execute sends the sub-command and reads back the flag
 * named in Entry.
 */
#include "features/settings/WriteCache.h"

#include <linux/hdreg.h>

#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "products/Products.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
constexpr const char* SourceName = "WriteCache";
} // namespace

// Designated initializers must follow the order in which Texts declares its fields.
const WriteCache::Texts WriteCache::Entry = {
    .sourceName = SourceName,
    .enableOption = "-enable_wc",
    .enableHelp = "Enable drive's write cache feature via ATA set features command. Word 85, bit 5 of Identify "
                  "Device data will report 1 when Write Cache is enabled.",
    .disableOption = "-disable_wc",
    .disableHelp = "Disable drive's write cache feature via ATA set features command. Word 85, bit 5 of Identify "
                   "Device data will report 0 when Write Cache is disabled.",
    .name = "Write Cache",
    .enableId = SETFEATURES_EN_WCACHE,
    .disableId = SETFEATURES_DIS_WCACHE,
    .flag = &DevAttr::WriteCacheEnabled,
};

// This switch passes 0 as the Count; enable alone picks the sub-command.
WriteCache::WriteCache(DeviceManagement::Device* boundDevice, bool enable, FeatureCallbacks* featureCallbacks)
    : SetFeatureSwitch(boundDevice, enable, 0, featureCallbacks)
{
    WriteCache::Initialize();
}

WriteCache::~WriteCache() = default;

int WriteCache::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    return RunSwitchCLI(cli, devices);
}

void WriteCache::Initialize()
{
    // The lambda answers true when the drive must be refused, hence the negation of the support
    // flag.
    if (!RunOptionChecksWhenReady({NeedsAtaCommandSet(),
                                   {[this] { return !device->GetBoolAttribute(DevAttr::WriteCacheSupported); },
                                    Status::WriteCacheNotSupported}}))
        return;
    // The SKU refusal replaces whatever the checks above found.
    if (device->GetBoolAttribute(DevAttr::LSI) && device->GetStringAttribute(DevAttr::OEM) != OEMS::Mavik)
        SetStatus(Status::InvalidDriveSku);
    LogInitialized(SourceName);
}
