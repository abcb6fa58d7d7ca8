/*
 * Lists namespace identifiers as text. The constructor fixes the starting NSID and applies the
 * NVMe 1.2 requirement; FormatText then walks the page's four-byte entries.
 */
#include "parsers/identify/ParseIdentify_NVMe_NamespaceList.h"

#include "core/StringConversions.h"

namespace
{
const char* const SourceName = "ParseIdentify_NVMe_NamespaceList";
} // namespace

ParseIdentify_NVMe_NamespaceList::ParseIdentify_NVMe_NamespaceList(DeviceManagement::Device* device,
                                                                   int32_t cnsValue)
    : ParseIdentify_NVMe(device, cnsValue)
{
    // Must follow the base constructor, which takes the NSID from the device.
    nsid = 0;
    ParseIdentify_NVMe_NamespaceList::Initialize();
}

ParseIdentify_NVMe_NamespaceList::~ParseIdentify_NVMe_NamespaceList() = default;

void ParseIdentify_NVMe_NamespaceList::Initialize()
{
    RequireNvme12(SourceName);
}

std::string ParseIdentify_NVMe_NamespaceList::FormatText(const uint8_t* buffer)
{
    std::string text = std::string("Namespace ID\n") + ListRule;
    // A full page has no closing 0, so the count ends the loop after the entry at byte 4092. A
    // null buffer leaves just the heading and rule.
    for (unsigned i = 0; i < MaximumEntries && buffer != nullptr; ++i)
    {
        const uint64_t id = FieldValue(buffer, HexValue(static_cast<uint16_t>(4 * i), 4));
        if (id == 0)
            break;
        text += ToDecimalString(id) + "\n";
    }
    return text;
}
