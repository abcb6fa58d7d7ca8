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

const WriteCache::Texts WriteCache::Entry = {
    SourceName,
    "-enable_wc",
    "Enable drive's write cache feature via ATA set features command. Word 85, bit 5 of Identify Device data "
    "will report 1 when Write Cache is enabled.",
    "-disable_wc",
    "Disable drive's write cache feature via ATA set features command. Word 85, bit 5 of Identify Device data "
    "will report 0 when Write Cache is disabled.",
    "Write Cache",
    SETFEATURES_EN_WCACHE,
    SETFEATURES_DIS_WCACHE,
    &DevAttr::WriteCacheEnabled,
};

WriteCache::WriteCache(DeviceManagement::Device* boundDevice, bool enable, FeatureCallbacks* featureCallbacks)
    : SetFeatureSwitch(boundDevice, enable, 0, featureCallbacks)
{
    WriteCache::Initialize();
}

WriteCache::~WriteCache() = default;

void WriteCache::Initialize()
{
    if (!ApplyOwnChecks({NeedsAtaCommandSet(),
                         {[this] { return !device->GetBoolAttribute(DevAttr::WriteCacheSupported); },
                          Status::WriteCacheNotSupported}}))
        return;
    // The SKU refusal replaces whatever the checks above found.
    if (device->GetBoolAttribute(DevAttr::LSI) && device->GetStringAttribute(DevAttr::OEM) != OEMS::Mavik)
        SetStatus(Status::InvalidDriveSku);
    LogInitialized(SourceName);
}
