/*
 * Fetches a vendor SMART log page from an NVMe drive and turns its entries into SmartAttribute
 * objects and table rows. The constructor runs Initialize, which writes the table header and may
 * replace the base class's Ready status after a product check. ParseSMART gets the page through
 * ReadSmartLog, which addresses the namespace that NamespaceOf finds, then walks the entries until
 * the list or the page ends.
 */
#include "parsers/nvme/SmartParserCore_NVMe.h"

#include <algorithm>

#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "parsers/ata/SmartAttribute.h"
#include "parsers/nvme/NVMeLogId.h"
#include "products/Products.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{
const char* const SourceName = "SmartParserCore_NVMe";
// ParseSMART reads the ID word at byte 0, one byte at 3 and a 6-byte value at 5; bytes 2, 4 and 11
// of an entry are not used.
constexpr uint32_t EntryBytes = 12;

// The first NamespaceId attribute's value; FFFFFFFFh (every namespace) without one.
uint32_t NamespaceOf(const AttributeCollection* attributes)
{
    const std::string name = DevAttr::NamespaceId.GetName();
    for (const Attribute* attribute : attributes->GetItems())
    {
        if (attribute == nullptr || attribute->GetName() != name)
            continue;
        if (attribute->IsDeferred())
            return static_cast<uint32_t>(attribute->GetInt32());
        const uint8_t* bytes = attribute->GetValueBytes();
        if (bytes == nullptr || attribute->GetSize() == 0)
            return 0xFFFFFFFFu;
        // Capped at 4 bytes and at the attribute's own size, so a shorter value is not read past
        // its end: the two bytes 02 01 give 0102h.
        return static_cast<uint32_t>(ReadUIntLE(bytes, 0, std::min<uint32_t>(attribute->GetSize(), 4)));
    }
    return 0xFFFFFFFFu;
}
} // namespace

SmartParserCore_NVMe::SmartParserCore_NVMe(DeviceManagement::Device* device) : SmartParserCore(device)
{
    SmartParserCore_NVMe::Initialize();
}

SmartParserCore_NVMe::~SmartParserCore_NVMe() = default;

void SmartParserCore_NVMe::Initialize()
{
    table->AddHeader("ID,Description,Raw,Normalized", ",");
    SmartParserCore::Initialize();
    // The product test runs only when the base checks passed; otherwise it would overwrite the
    // failure status they set.
    if (GetStatus() == Status::Ready)
    {
        const std::string product = device != nullptr ? device->GetAttributes()->GetString(DevAttr::Product) : "";
        SetStatus(IsNVMeProductLine(product) ? Status::Ready : Status::FeatureNotSupported);
    }
    LogInitialized(SourceName);
}

bool SmartParserCore_NVMe::ReadSmartLog(std::vector<uint8_t>& buffer)
{
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    if (nvme == nullptr)
        return false;
    // Zero-filled, so bytes that a transfer leaves untouched read as 0, the ID word that ends the
    // list.
    buffer.assign(LogBytes, 0);
    DeviceManagement::NvmeCompletion completion;
    return nvme->nvmeGetLogPage(NVMeLogId::SmartAttributes, LogBytes / 4, NamespaceOf(device->GetAttributes()),
                                &completion, DeviceManagement::DataBuffer(buffer)) == Status::Success;
}

bool SmartParserCore_NVMe::ParseSMART()
{
    std::vector<uint8_t> log;
    if (!ReadSmartLog(log))
    {
        Logger::Log(SourceName, __LINE__, "ParseSMART", LogError, "SMART Read Data failed.");
        SetStatus(Status::SmartDataFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "ParseSMART", LogInfo, "Read NVMe SMART Attributes successful.");

    AttributeCollection* driveAttributes = device->GetAttributes();
    for (uint32_t offset = 0;; offset += EntryBytes)
    {
        // The page holds 42 whole entries; after the last one the list simply ends, with or
        // without a terminating ID word in the 8 bytes that follow.
        if (offset + EntryBytes > log.size())
        {
            // In a 512-byte page this point is offset 504: 504 + 12 = 516 is too far, but the two
            // ID bytes at 504 can still be read.
            if (offset + 2 <= log.size() && ReadUInt16LE(log.data(), offset) != 0)
                Logger::Log(SourceName, __LINE__, "ParseSMART", LogDebug, "Offset went beyond buffer length.");
            return true;
        }
        const uint64_t idWord = ReadUInt16LE(log.data(), offset);
        if (idWord == 0)
            return true;
        const std::string id = ToHexString(idWord, 0);
        const std::string description = SmartAttribute::GetDescription(driveAttributes, id);
        // The value is little-endian: bytes 10 27 00 00 00 00 at offset + 5 give 10000.
        auto* attribute =
            new SmartAttribute(driveAttributes, id, description, ReadUIntLE(log.data(), offset + 5, 6), log[offset + 3]);
        StoreAttribute(attribute);
        // The table from ToTable is this method's to delete, after its rows have been added.
        TextTable* rows = attribute->ToTable();
        table->AddRows(*rows);
        delete rows;
    }
}

void SmartParserCore_NVMe::ToPropertyTree(boost::property_tree::ptree& tree)
{
    WriteAttributeTree(tree);
}
