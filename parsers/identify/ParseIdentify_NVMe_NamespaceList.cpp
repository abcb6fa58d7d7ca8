#include "parsers/identify/ParseIdentify_NVMe_NamespaceList.h"

#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

namespace
{
const char* const SourceName = "ParseIdentify_NVMe_NamespaceList";
const char* const Rule = "--------------------------------------\n";
} // namespace

ParseIdentify_NVMe_NamespaceList::ParseIdentify_NVMe_NamespaceList(DeviceManagement::Device* device,
                                                                   int32_t cnsValue)
    : ParseIdentify_NVMe(device, cnsValue)
{
    nsid = 0;
    ParseIdentify_NVMe_NamespaceList::Initialize();
}

ParseIdentify_NVMe_NamespaceList::~ParseIdentify_NVMe_NamespaceList() = default;

void ParseIdentify_NVMe_NamespaceList::Initialize()
{
    const Attribute* supported =
        device != nullptr ? device->FindAttribute(DeviceManagement::DevAttr::NVME_1_2_Supported.GetName()) : nullptr;
    if (supported == nullptr || !supported->GetBool())
        SetStatus(Status::FeatureNotSupported);
    Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                "Initialized with status: " + ToSignedDecimalString(GetStatus()) + ".");
}

std::string ParseIdentify_NVMe_NamespaceList::FormatText(const uint8_t* buffer)
{
    std::string text = std::string("Namespace ID\n") + Rule;
    for (unsigned i = 0; i < MaximumEntries && buffer != nullptr; ++i)
    {
        const uint64_t id = FieldValue(buffer, HexValue(static_cast<uint16_t>(4 * i), 4));
        if (id == 0)
            break;
        text += ToDecimalString(id) + "\n";
    }
    return text;
}
