/*
 * Reads the SMART data and threshold sectors of an ATA drive and turns their entries into
 * attributes, table rows and the health and life numbers. ParseSMART does the work and is meant to
 * be reached through Execute, which has tested the device and emptied the map. It first reads both
 * sectors, then stores one attribute per used entry, and builds the table from the finished map
 * last.
 */
#include "parsers/ata/SmartParserCore_ATA.h"

#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "parsers/ata/SmartAttribute_ATA.h"
#include "products/Products.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{
const char* const SourceName = "SmartParserCore_ATA";

// The attribute table of the SMART data sector: 30 entries of 12 bytes from byte 2; the
// threshold sector pairs its entries with them by position.
constexpr uint32_t FirstEntry = 2;
constexpr uint32_t EntryBytes = 12;
constexpr uint32_t EntryCount = 30;

// Whether the first attribute of that name holds true (a deferred value through its getter).
bool FirstIsTrue(const AttributeCollection* attributes, const Attribute& key)
{
    if (attributes == nullptr)
        return false;
    for (const Attribute* attribute : attributes->GetItems())
    {
        if (attribute != nullptr && attribute->GetName() == key.GetName())
            return attribute->GetBool();
    }
    return false;
}
} // namespace

SmartParserCore_ATA::SmartParserCore_ATA(DeviceManagement::Device* device) : SmartParserCore(device)
{
    SmartParserCore_ATA::Initialize();
}

SmartParserCore_ATA::~SmartParserCore_ATA() = default;

void SmartParserCore_ATA::Initialize()
{
    table->AddHeader("ID,Description,Raw,Normalized,Threshold,Worst,Status,Result", ",");
    LogInitialized(SourceName);
}

bool SmartParserCore_ATA::ReadSmartData(std::vector<uint8_t>& buffer)
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    // A null command set or one of another type ends here, and ParseSMART reports it like a failed
    // read.
    if (ata == nullptr)
        return false;
    // A READ DMA of LBA 0 goes first; some firmware refreshes its SMART data on media access.
    // Its data and result are not used. The scratch holds one logical sector, which is what the
    // command moves.
    std::vector<uint8_t> scratch(ata->GetSectorSize());
    ata->ataReadDma(DeviceManagement::DataBuffer(scratch), 0, 1);
    buffer.assign(SmartSectorBytes, 0);
    return ata->ataSmartReadData(DeviceManagement::DataBuffer(buffer)) == Status::Success;
}

bool SmartParserCore_ATA::ReadThresholds(std::vector<uint8_t>& buffer)
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr)
        return false;
    buffer.assign(SmartSectorBytes, 0);
    return ata->ataSmartReadThresholds(DeviceManagement::DataBuffer(buffer)) == Status::Success;
}

bool SmartParserCore_ATA::ParseSMART()
{
    std::vector<uint8_t> data;
    if (!ReadSmartData(data))
    {
        Logger::Log(SourceName, __LINE__, "ParseSMART", LogError, "SMART Read Data failed.");
        SetStatus(Status::SmartDataFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "ParseSMART", LogInfo, "SMART Read Data successful.");
    std::vector<uint8_t> thresholds;
    // Nothing has been stored at this point, so a failure of either read leaves the attribute map
    // empty.
    if (!ReadThresholds(thresholds))
    {
        Logger::Log(SourceName, __LINE__, "ParseSMART", LogError, "SMART Read Threshold failed.");
        SetStatus(Status::SmartThresholdsFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "ParseSMART", LogInfo, "SMART Read Threshold successful.");
    Logger::Log(SourceName, __LINE__, "ParseSMART", LogDebug, "Parsing.");

    AttributeCollection* driveAttributes = device->GetAttributes();
    const std::string product = driveAttributes->GetString(DevAttr::Product);
    const bool olvast = product == PRODUCTS::Olvast || product == PRODUCTS::Olvast_SLC;
    const bool lsi = FirstIsTrue(driveAttributes, DevAttr::LSI);
    bool wornOut = false;
    bool anyFail = false;
    for (uint32_t i = 0; i < EntryCount; ++i)
    {
        // Entry 1 starts at byte 14 and the last one, entry 29, at byte 350, so it ends at byte
        // 361, well inside the 512-byte sector.
        const uint32_t at = FirstEntry + EntryBytes * i;
        // An ID of zero marks an unused slot. Used entries may follow it, so the loop goes on
        // instead of stopping.
        const uint8_t idByte = data[at];
        if (idByte == 0)
            continue;
        // Within an entry the ID is byte 0, the flags are bytes 1 and 2, the normalized value is
        // byte 3, the worst value byte 4 and the raw value bytes 5 to 10, low byte first.
        const uint16_t flags = ReadUInt16LE(data.data(), at + 1);
        const uint8_t normalized = data[at + 3];
        const uint8_t worst = data[at + 4];
        uint64_t raw = ReadUIntLE(data.data(), at + 5, 6);
        const uint8_t threshold = thresholds[at + 1];
        const std::string id = ToHexString(idByte, 2);

        // These drives report the timed-workload attributes without meaning; they are not shown.
        if (olvast && (id == "E2" || id == "E3" || id == "E4"))
            continue;
        if (id == "E9")
        {
            // Life follows the normalized value of E9, so 50 gives 50. Without such an entry it
            // keeps its earlier value, 100 after Initialize. Only a value of exactly 1 counts as
            // worn out.
            life = static_cast<int32_t>(static_cast<double>(normalized) / 100.0 * 100.0);
            if (normalized == 1)
                wornOut = true;
        }
        // Behind the LSI adapter the power-on hours carry a vendor word in the upper raw bytes.
        if (lsi && id == "09")
            raw &= 0xFFFFFFFFull;

        const std::string description = SmartAttribute::GetDescription(driveAttributes, id);
        // With bit 0 of the flags clear, an attribute passes however low its value is; B8 is
        // compared whatever its flags say.
        const bool thresholdApplies = (flags & 0x0001) != 0 || id == "B8";
        std::string result = "Pass";
        // Reaching the threshold already fails: a value of 10 against a threshold of 10 is "Fail",
        // 11 is "Pass".
        if (thresholdApplies && normalized <= threshold)
        {
            result = "Fail";
            anyFail = true;
        }
        StoreAttribute(
            new SmartAttribute_ATA(driveAttributes, id, description, raw, normalized, threshold, worst, flags, result));
    }
    // Wear outranks a failed attribute, so a drive with both gets 5, not 50.
    health = wornOut ? 5 : anyFail ? 50 : 100;

    // The rows come from the map and not from the loop above, which puts them in ID order and
    // shows a repeated ID once. Each ToTable result belongs to this loop and is deleted after its
    // rows are added.
    for (const auto& [id, attribute] : attributes)
    {
        TextTable* rows = attribute->ToTable();
        table->AddRows(*rows);
        delete rows;
    }
    Logger::Log(SourceName, __LINE__, "ParseSMART", LogInfo, "Parsing Passed.");
    return true;
}

void SmartParserCore_ATA::ToPropertyTree(boost::property_tree::ptree& tree)
{
    WriteAttributeTree(tree);
}
