/*
 * Turns a controller list page into text. The constructor hands the CNS value to the base and
 * applies the NVMe 1.2 requirement. FormatText later reads a two-byte count and the two-byte
 * identifiers behind it from the buffer it is given.
 */
#include "parsers/identify/ParseIdentify_NVMe_ControllerList.h"

#include <algorithm>

#include "core/StringConversions.h"

namespace
{
const char* const SourceName = "ParseIdentify_NVMe_ControllerList";
} // namespace

ParseIdentify_NVMe_ControllerList::ParseIdentify_NVMe_ControllerList(DeviceManagement::Device* device,
                                                                     int32_t cnsValue)
    : ParseIdentify_NVMe(device, cnsValue)
{
    ParseIdentify_NVMe_ControllerList::Initialize();
}

ParseIdentify_NVMe_ControllerList::~ParseIdentify_NVMe_ControllerList() = default;

void ParseIdentify_NVMe_ControllerList::Initialize()
{
    RequireNvme12(SourceName);
}

std::string ParseIdentify_NVMe_ControllerList::FormatText(const uint8_t* buffer)
{
    const uint64_t count = FieldValue(buffer, HexValue(0, 2));
    std::string text = "Number of Identifiers: ~ " + ToDecimalString(count) + "\n\n";
    text += std::string("Controller ID(s)\n") + ListRule;
    // A count above what the structure holds shows in the count row, but only the identifiers
    // that are really there are listed.
    const uint64_t shown = std::min<uint64_t>(count, MaximumEntries);
    // Identifier i sits at byte 2 + 2 * i, right after the count: i = 0 reads bytes 2-3, and the
    // last possible one, i = 2046, reads bytes 4094-4095.
    for (uint64_t i = 0; i < shown; ++i)
        text += ToDecimalString(FieldValue(buffer, HexValue(static_cast<uint16_t>(2 + 2 * i), 2))) + "\n";
    return text;
}
