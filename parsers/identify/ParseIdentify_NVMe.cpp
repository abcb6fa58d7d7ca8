/*
 * Sends the NVMe Identify command for the NVMe formatters and reads single fields out of the
 * returned structure. The constructor fixes CNS and NSID, ReadData sends them and fills the
 * caller's buffer, and a member's FormatText then passes its field descriptions to ValueText.
 * ValueText leaves numbers to FieldValue and handles characters and hex pairs itself.
 */
#include "parsers/identify/ParseIdentify_NVMe.h"

#include <boost/property_tree/ptree.hpp>

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "devicemanagement/commands/NvmeCompletion.h"

namespace
{
const char* const SourceName = "ParseIdentify_NVMe";
}

ParseIdentify_NVMe::ParseIdentify_NVMe(DeviceManagement::Device* device, int32_t cnsValue) : ParseIdentify(device)
{
    // Looked up by name so that a device without the attribute can be told apart and gets NSID 0.
    const Attribute* namespaceId =
        device != nullptr ? device->FindAttribute(DeviceManagement::DevAttr::NamespaceId.GetName()) : nullptr;
    nsid = namespaceId != nullptr ? static_cast<int32_t>(namespaceId->GetUInt32()) : 0;
    cns = cnsValue;
    ParseIdentify_NVMe::Initialize();
}

ParseIdentify_NVMe::~ParseIdentify_NVMe() = default;

void ParseIdentify_NVMe::Initialize()
{
    if (nvmeCommandSet == nullptr)
        SetStatus(Status::FeatureNotSupported);
    LogInitialized(SourceName);
}

void ParseIdentify_NVMe::ToPropertyTree(boost::property_tree::ptree& tree)
{
    tree.add_child("data", boost::property_tree::ptree(""));
}

bool ParseIdentify_NVMe::ReadData(uint8_t* buffer)
{
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    if (nvme == nullptr || buffer == nullptr)
        return false;
    DeviceManagement::NvmeCompletion completion;
    const int32_t result = nvme->nvmeIdentify(static_cast<uint8_t>(cns & 0xFF), static_cast<uint32_t>(nsid), 0,
                                              &completion, DeviceManagement::DataBuffer(buffer, DataSize));
    return result == Status::Success;
}

bool ParseIdentify_NVMe::SupportsNvme12() const
{
    return device != nullptr && device->GetBoolAttribute(DeviceManagement::DevAttr::NVME_1_2_Supported);
}

// Never resets a status to ready, so a 118 already set for a missing command set stays.
void ParseIdentify_NVMe::RequireNvme12(const char* sourceName)
{
    if (!SupportsNvme12())
        SetStatus(Status::FeatureNotSupported);
    LogInitialized(sourceName);
}

uint64_t ParseIdentify_NVMe::FieldValue(const uint8_t* data, const Field& field, uint32_t base)
{
    const uint32_t first = base + field.offset;
    const uint32_t width = field.bytes > 8 ? 8 : field.bytes;
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i)
    {
        // Takes the most significant byte first in either byte order: little-endian bytes 34 12
        // are read as 12, then 34, and give 0x1234.
        const uint32_t at = field.bigEndian ? first + i : first + width - 1 - i;
        value = (value << 8) | (data != nullptr && at < DataSize ? data[at] : 0);
    }
    value >>= field.shift;
    // Shifting a 64-bit value by 64 is undefined in C++, so a full-width field skips the mask.
    // With shift 6 and 2 bits, byte 0xC5 gives 3.
    if (field.bits < 64)
        value &= (uint64_t{1} << field.bits) - 1;
    return value;
}

std::string ParseIdentify_NVMe::ValueText(const uint8_t* data, const Field& field, uint32_t base)
{
    const uint32_t first = base + field.offset;
    switch (field.kind)
    {
    case Field::Fixed:
        return "";
    case Field::Hex:
        return ToHexString(FieldValue(data, field, base), field.digits);
    case Field::Decimal:
        return ToDecimalString(FieldValue(data, field, base));
    case Field::Text:
    {
        std::string text;
        for (uint32_t at = first; at < first + field.bytes && at < DataSize && data != nullptr; ++at)
            text.push_back(static_cast<char>(data[at]));
        CleanText(text);
        return text;
    }
    case Field::HexPairs:
    {
        if (data == nullptr || first >= DataSize)
            return "";
        // Shortens a field that would run past the 4096 bytes to the part inside.
        const uint32_t count = first + field.bytes <= DataSize ? field.bytes : DataSize - first;
        return BytesToHexString(data + first, count);
    }
    }
    return "";
}
