/*
 * Picks a log address by walking a table of product and firmware rules in order. Choose first
 * takes the revision from the firmware text, then tests product and revision of each row together,
 * and returns the caller's fallback when the device, a usable revision or a fitting row is
 * missing.
 */
#include "features/diagnostics/LogAddressRule.h"

#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/diagnostics/FirmwareRevision.h"

namespace ReadLog
{

namespace
{

bool ProductFits(const LogAddressRule& rule, const std::string& product)
{
    // Further names in the row are ignored for this test; the empty check keeps front() off an
    // empty span.
    if (rule.productTest == LogAddressRule::Product::ContainsNoCase)
        return !rule.products.empty() && ContainsNoCase(product, *rule.products.front());
    for (const std::string* name : rule.products)
        if (product == *name)
            return true;
    return false;
}

bool RevisionFits(const LogAddressRule& rule, const std::string& revision)
{
    switch (rule.revisionTest)
    {
    case LogAddressRule::Revision::Any:
        return true;
    case LogAddressRule::Revision::Below:
        // Revisions compare as text, character by character: "0253" is below "0254", but "1" is
        // above it.
        return revision < rule.revision;
    case LogAddressRule::Revision::AtMost:
        return revision <= rule.revision;
    case LogAddressRule::Revision::AtLeast:
        return revision >= rule.revision;
    }
    return false;
}

} // namespace

uint8_t LogAddressRule::Choose(const DeviceManagement::Device* device, std::span<const LogAddressRule> rules,
                               uint8_t fallback)
{
    if (device == nullptr)
        return fallback;
    std::string revision;
    if (!FirmwareRevision::Get(device->GetStringAttribute(DeviceManagement::DevAttr::Firmware), revision))
        return fallback;
    const std::string product = device->GetStringAttribute(DeviceManagement::DevAttr::Product);
    for (const LogAddressRule& rule : rules)
        if (ProductFits(rule, product) && RevisionFits(rule, revision))
            return rule.address;
    return fallback;
}

} // namespace ReadLog
