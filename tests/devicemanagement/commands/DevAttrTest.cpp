/*
 * Checks the table of attribute prototypes, which serve as keys: each has a name, a display name
 * and a type but no value. One test walks the whole table for uniqueness and type counts, another
 * pins single rows where identifier, key and label may differ. The rest build attributes with
 * values from prototypes and read them back, through a collection or directly. Lookups depend on
 * the key text, so changing a key changes what is found even if the identifier stays.
 */
#include "devicemanagement/DevAttr.h"

#include <cctype>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/AttributeCollection.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{

// The detour through unsigned char is needed because std::tolower is undefined for negative values
// other than EOF, which a signed char can hold.
std::string Lower(std::string text)
{
    for (char& c : text)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

TEST(DevAttrTest, PrototypesAreValuelessKeysWithUniqueNames)
{
    const auto& prototypes = DevAttr::AllPrototypes();
    std::set<std::string> keys;
    // Catches names that differ only in case: NamespaceId and NamespaceID would both fold to
    // namespaceid and the second insert would fail.
    std::set<std::string> folded;
    std::set<std::string> displayNames;
    std::map<AttributeType, int> types;
    for (const Attribute* prototype : prototypes)
    {
        ASSERT_NE(prototype, nullptr);
        SCOPED_TRACE(prototype->GetName());
        EXPECT_FALSE(prototype->GetName().empty());
        EXPECT_EQ(prototype->GetSize(), 0u);
        EXPECT_EQ(prototype->GetContext(), nullptr);
        EXPECT_TRUE(keys.insert(prototype->GetName()).second);
        EXPECT_TRUE(folded.insert(Lower(prototype->GetName())).second);
        EXPECT_TRUE(displayNames.insert(prototype->GetDisplayName()).second);
        ++types[prototype->GetType()];
    }
    // The type counts below add up to the same total: 28 + 9 + 1 + 25 + 16 + 3 + 39 = 121. A new
    // prototype changes both this number and the count of its type.
    EXPECT_EQ(keys.size(), 121u);
    // The type mix of the table: a row typed wrongly shows here.
    const std::map<AttributeType, int> expected = {
        {AttributeType::String, 28}, {AttributeType::SInt32, 9},  {AttributeType::SInt64, 1},
        {AttributeType::UInt16, 25}, {AttributeType::UInt32, 16}, {AttributeType::UInt64, 3},
        {AttributeType::Boolean, 39},
    };
    // Comparing whole maps also fails on a type that is missing from the expected list.
    EXPECT_EQ(types, expected);
    // Addresses are compared, so the list has to point at the named objects themselves and not at
    // copies, and their order counts.
    EXPECT_EQ(prototypes.front(), &DevAttr::AccessibleMaxAddressConfigurationSupported);
    EXPECT_EQ(prototypes.back(), &DevAttr::WWID);
}

TEST(DevAttrTest, RowsWhoseKeysOrLabelsDifferFromTheirIdentifiers)
{
    struct Case
    {
        const Attribute& prototype;
        const char* key;
        const char* displayName;
        AttributeType type;
    };
    // The key is what lookups use, the display name is only a label. MarketingString, for example,
    // is stored under ProductFamily but shown as Marketing String.
    const Case cases[] = {
        {DevAttr::AggregationTime, "Aggregation Time", "Aggregation Time", AttributeType::UInt32},
        {DevAttr::MarketingString, "ProductFamily", "Marketing String", AttributeType::String},
        {DevAttr::NamespaceId, "NamespaceID", "Namespace ID", AttributeType::UInt32},
        {DevAttr::LedOffDurationIOMultiplier, "LedOffDurationIoMultiplier",
         "LED off duration I/O multiplier", AttributeType::UInt16},
        {DevAttr::LedOnDurationIOMultiplier, "LedOnDurationIoMultiplier",
         "LED on duration I/O multiplier", AttributeType::UInt16},
        {DevAttr::IEEE1667Supported, "IEEE1667Supported", "eDrive Supported",
         AttributeType::Boolean},
        {DevAttr::SMBusAddress, "SMBusAddress", "SMBusAddress", AttributeType::UInt32},
        {DevAttr::Lun, "Lun", "Logical Unit Number", AttributeType::SInt32},
        {DevAttr::LedIdleState, "LedIdleState", "Idle LED state (host inactive)",
         AttributeType::String},
        {DevAttr::EndToEndDataProtCapabilities, "EndToEndDataProtCapabilities",
         "End To End Data Protection Capabilities", AttributeType::UInt16},
        {DevAttr::SectorSize, "SectorSize", "Sector Size", AttributeType::UInt32},
        {DevAttr::PhysicalSize, "PhysicalSize", "Physical Size", AttributeType::SInt64},
        {DevAttr::DeviceStatus, "DeviceStatus", "Device Status", AttributeType::String},
        {DevAttr::NVME_1_2_Supported, "NVME_1_2_Supported", "NVMe 1.2 Supported",
         AttributeType::Boolean},
        {DevAttr::MaximumLBA, "MaximumLBA", "Maximum LBA", AttributeType::UInt64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.prototype.GetName(), c.key);
        EXPECT_EQ(c.prototype.GetDisplayName(), c.displayName);
        EXPECT_EQ(c.prototype.GetType(), c.type);
    }
}

TEST(DevAttrTest, LookupsGoByTheKeyNotTheIdentifier)
{
    AttributeCollection store;
    store.Add(new Attribute(DevAttr::NamespaceId, uint32_t(1)));
    store.Add(new Attribute(DevAttr::MarketingString, "Family"));
    store.Add(new Attribute(DevAttr::AggregationTime, uint32_t(9)));
    for (const char* identifier : {"NamespaceId", "MarketingString", "AggregationTime"})
    {
        SCOPED_TRACE(identifier);
        // The probe carries the C++ identifier as its name. NamespaceId misses the stored
        // NamespaceID although only one letter's case differs, so lookups respect case.
        EXPECT_EQ(store.Find(Attribute(identifier, identifier, AttributeType::String)), nullptr);
    }
    EXPECT_EQ(store.GetUInt32(DevAttr::NamespaceId), 1u);
    EXPECT_EQ(store.GetString(DevAttr::MarketingString), "Family");
    EXPECT_EQ(store.GetUInt32(DevAttr::AggregationTime), 9u);
}

TEST(DevAttrTest, ValueAttributesTakeTheValueTypeAndThePrototypeNames)
{
    // The prototype is SInt64, but the type follows the uint64_t passed in. 1 << 40 does not fit
    // in 32 bits, so a narrowed value would show.
    const Attribute physical(DevAttr::PhysicalSize, uint64_t(1) << 40);
    EXPECT_EQ(physical.GetType(), AttributeType::UInt64);
    EXPECT_EQ(physical.GetName(), "PhysicalSize");
    EXPECT_EQ(physical.GetDisplayName(), "Physical Size");
    EXPECT_EQ(physical.GetUInt64(), uint64_t(1) << 40);

    // A prototype read as a value gives the neutral results.
    EXPECT_EQ(DevAttr::SerialNumber.GetString(), "");
    // The neutral result depends on the getter: -1 for a signed 32-bit read, 0 for an unsigned
    // one.
    EXPECT_EQ(DevAttr::Index.GetInt32(), -1);
    EXPECT_EQ(DevAttr::SectorSize.GetUInt32(), 0u);
    EXPECT_FALSE(DevAttr::Vexel.GetBool());
}
