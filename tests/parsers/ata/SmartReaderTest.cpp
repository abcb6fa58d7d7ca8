/*
 * Checks how the ATA SMART reader turns the data and threshold pages into an attribute map, a
 * table, health, life and a property tree. AtaRun loads both pages into a simulated drive and
 * creates the reader on first use, so a test can still alter the drive beforehand. A run reads one
 * sector, then the data, then the thresholds, and fills its results only when both pages arrive.
 * The tests cover slot pairing, the pass rule, product and controller exceptions, failed reads and
 * repeated runs.
 */
#include <functional>
#include <memory>

#include <boost/property_tree/ptree.hpp>

#include "AtaParserTestSupport.h"
#include "core/StringConversions.h"
#include "parsers/ata/SmartAttribute.h"
#include "parsers/ata/SmartAttribute_ATA.h"
#include "parsers/ata/SmartParserCore_ATA.h"
#include "products/Products.h"
#include "support/SimPages.h"

namespace
{
using namespace AtaParserTest;
using QuillonTest::SimPages::AtaSmartAttribute;
using QuillonTest::SimPages::AtaSmartData;
using QuillonTest::SimPages::AtaSmartThresholds;

// Opcode and feature form the key for AddReply, so {Smart, ReadThresholds} aborts the threshold
// read and leaves the data read alone.
constexpr uint8_t Smart = 0xB0;
constexpr uint8_t ReadData = 0xD0;
constexpr uint8_t ReadThresholds = 0xD1;
constexpr uint8_t ReadDma = 0xC8;

// Returns null both for an absent ID and for an attribute of another type. The map is local but
// holds plain pointers, so the result outlives it; use it while the reader is alive.
SmartAttribute_ATA* Find(const SmartParserCore& reader, const std::string& id)
{
    SmartParserCore::AttributeMap map;
    reader.GetAttributes(map);
    auto found = map.find(id);
    return found == map.end() ? nullptr : dynamic_cast<SmartAttribute_ATA*>(found->second);
}

struct AtaRun
{
    explicit AtaRun(const std::vector<AtaSmartAttribute>& attributes, const std::string& product = "Belvorn")
        : parented(Kind::Ata, product)
    {
        parented.drive.ata->SetSmartData(AtaSmartData(attributes));
        parented.drive.ata->SetSmartThresholds(AtaSmartThresholds(attributes));
    }
    // Created on demand and then kept, so repeated calls reach the same reader and its accumulated
    // results. Attributes such as LSI or the sector size must be set on the drive before the first
    // call.
    SmartParserCore_ATA& Reader()
    {
        if (!reader)
            reader = std::make_unique<SmartParserCore_ATA>(&parented.drive);
        return *reader;
    }
    bool Execute() { return Reader().Execute(); }

    // Declared before the reader, and so destroyed after it, because the reader is built on a
    // pointer to this drive.
    ParentedDrive parented;
    std::unique_ptr<SmartParserCore_ATA> reader;
};

TEST(AtaSmartReader, PairsByPositionSkipsEmptyEntriesAndOrdersById)
{
    // Entry 1 is empty; the thresholds are paired by slot, whatever ID the threshold page holds.
    std::vector<AtaSmartAttribute> attributes{{0x0C, 0x0032, 100, 100, 7, 0},
                                              {0x00, 0, 0, 0, 0, 0},
                                              {0x09, 0x0032, 99, 98, 0x1234, 0},
                                              {0x05, 0x0033, 90, 80, 3, 0}};
    AtaRun run(attributes);
    // The page has two leading bytes and then twelve per slot, so the fourth entry starts at byte
    // 38 and its threshold is byte 39.
    std::vector<uint8_t> thresholds = AtaSmartThresholds(attributes);
    thresholds[2 + 12 * 3] = 0x77;   // the ID byte of the fourth threshold entry is not looked at
    thresholds[2 + 12 * 3 + 1] = 10; // its threshold is
    run.parented.drive.ata->SetSmartThresholds(thresholds);

    ASSERT_EQ(run.Reader().GetStatus(), 1);
    ASSERT_TRUE(run.Execute());
    EXPECT_EQ(run.Reader().GetStatus(), 0);
    EXPECT_EQ(run.Reader().GetState(), 0);
    EXPECT_EQ(Keys(run.Reader()), (std::vector<std::string>{"05", "09", "0C"}));
    // Flags are shown in decimal, 0x33 as 51 and 0x32 as 50, and so is the raw value 0x1234 as
    // 4660. The empty slot leaves no row, yet it still counts when thresholds are paired.
    EXPECT_EQ(Rows(*run.Reader().GetTable()),
              (std::vector<RowView>{
                  H({"ID", "Description", "Raw", "Normalized", "Threshold", "Worst", "Status", "Result"}),
                  D({"05", "Re-allocated Sector Count", "3", "90", "10", "80", "51", "<c:LIGHTGREEN>Pass</c>"}),
                  D({"09", "Power-On Hours Count", "4660", "99", "0", "98", "50", "<c:LIGHTGREEN>Pass</c>"}),
                  D({"0C", "Power Cycle Count", "7", "100", "0", "100", "50", "<c:LIGHTGREEN>Pass</c>"})}));
}

TEST(AtaSmartReader, PassFailRuleAndHealth)
{
    // An attribute fails when its normalized value is at or below the threshold and either flag
    // bit 0 is set or its ID is B8. One failure brings health from 100 to 50. In the last case 200
    // would be negative as a signed byte and wrongly fall below 100.
    const struct
    {
        const char* name;
        uint8_t id;
        uint16_t flags;
        uint8_t normalized;
        uint8_t threshold;
        std::string result;
        int32_t health;
    } cases[] = {
        {"flag bit 0 clear passes below threshold", 0x05, 0x0032, 0, 10, "Pass", 100},
        {"B8 is judged against its threshold", 0xB8, 0x0032, 0, 10, "Fail", 50},
        {"B8 above its threshold", 0xB8, 0x0032, 11, 10, "Pass", 100},
        {"at the threshold fails", 0x05, 0x0033, 10, 10, "Fail", 50},
        {"above the threshold passes", 0x05, 0x0033, 11, 10, "Pass", 100},
        {"unsigned comparison", 0x05, 0x0033, 200, 100, "Pass", 100},
    };
    for (const auto& c : cases)
    {
        AtaRun run({{c.id, c.flags, c.normalized, 100, 1, c.threshold}});
        ASSERT_TRUE(run.Execute()) << c.name;
        // Map keys are two-digit hexadecimal text, so ID 5 has to be looked up as "05".
        SmartAttribute_ATA* attribute = Find(run.Reader(), ToHexString(c.id, 2));
        ASSERT_NE(attribute, nullptr) << c.name;
        EXPECT_EQ(attribute->GetResult(), c.result) << c.name;
        EXPECT_EQ(run.Reader().GetHealth(), c.health) << c.name;
        EXPECT_EQ(run.Reader().GetLife(), 100) << c.name; // no E9 attribute
    }
}

TEST(AtaSmartReader, MediaWearoutSetsLifeAndWornOutHealth)
{
    // Life follows the normalized value of E9: 29 gives 28, while the ends 1 and 100 stay as they
    // are. At 1 the health is 5 whether or not another attribute fails, so wear-out outranks the
    // 50 of an ordinary failure.
    const struct
    {
        uint8_t normalized;
        bool failing;
        int32_t life;
        int32_t health;
    } cases[] = {{1, false, 1, 5}, {1, true, 1, 5}, {100, false, 100, 100}, {29, false, 28, 100}, {29, true, 28, 50}};
    for (const auto& c : cases)
    {
        std::vector<AtaSmartAttribute> attributes{{0xE9, 0x0032, c.normalized, 100, 0, 0}};
        // With 5 against a threshold of 10 and flag bit 0 set, this entry is sure to fail.
        if (c.failing)
            attributes.push_back({0x05, 0x0033, 5, 5, 0, 10});
        AtaRun run(attributes);
        ASSERT_TRUE(run.Execute());
        EXPECT_EQ(run.Reader().GetLife(), c.life) << int(c.normalized);
        EXPECT_EQ(run.Reader().GetHealth(), c.health) << int(c.normalized) << " failing " << c.failing;
    }
}

// E2, E3 and E4 disappear for two of the products, while Olvast_2 keeps them, so the match is on
// the exact product and not on a shared prefix. Map and table must agree, hence both checks.
TEST(AtaSmartReader, OlvastHidesTimedWorkloadAttributes)
{
    const std::vector<AtaSmartAttribute> attributes{{0xE1, 0x32, 100, 100, 1, 0},
                                                    {0xE2, 0x32, 100, 100, 2, 0},
                                                    {0xE3, 0x32, 100, 100, 3, 0},
                                                    {0xE4, 0x32, 100, 100, 4, 0},
                                                    {0xE5, 0x32, 100, 100, 5, 0}};
    const struct
    {
        std::string product;
        std::vector<std::string> keys;
    } cases[] = {{PRODUCTS::Olvast, {"E1", "E5"}},
                 {PRODUCTS::Olvast_SLC, {"E1", "E5"}},
                 {PRODUCTS::Olvast_2, {"E1", "E2", "E3", "E4", "E5"}},
                 {PRODUCTS::Belvorn, {"E1", "E2", "E3", "E4", "E5"}}};
    for (const auto& c : cases)
    {
        AtaRun run(attributes, c.product);
        ASSERT_TRUE(run.Execute());
        EXPECT_EQ(Keys(run.Reader()), c.keys) << c.product;
        EXPECT_EQ(FirstCells(*run.Reader().GetTable()), c.keys) << c.product;
    }
}

TEST(AtaSmartReader, LsiDrivesKeepTheLowFourBytesOfPowerOnHours)
{
    // The low four bytes of 0x500002710 are 0x00002710, or 10000; the 5 above them is what gets
    // dropped. 0C carries the same value to show that the cut applies to 09 alone.
    const std::vector<AtaSmartAttribute> attributes{{0x09, 0x32, 100, 100, 0x500002710, 0},
                                                    {0x0C, 0x32, 100, 100, 0x500002710, 0}};
    for (bool lsi : {false, true})
    {
        AtaRun run(attributes);
        run.parented.drive.Set(DevAttr::LSI, lsi);
        ASSERT_TRUE(run.Execute());
        EXPECT_EQ(Find(run.Reader(), "09")->GetRawValue(), lsi ? 0x2710u : 0x500002710u);
        EXPECT_EQ(Find(run.Reader(), "0C")->GetRawValue(), 0x500002710u);
    }
}

TEST(AtaSmartReader, DuplicateIdKeepsTheLaterEntry)
{
    // The two entries differ in every value, so 80 can come only from the second. The first leaves
    // no row behind either.
    AtaRun run({{0x05, 0x32, 90, 90, 1, 0}, {0x05, 0x32, 80, 70, 2, 0}});
    ASSERT_TRUE(run.Execute());
    EXPECT_EQ(Keys(run.Reader()), (std::vector<std::string>{"05"}));
    EXPECT_EQ(Find(run.Reader(), "05")->GetNormalizedValue(), 80);
    EXPECT_EQ(FirstCells(*run.Reader().GetTable()), (std::vector<std::string>{"05"}));
}

TEST(AtaSmartReader, FailedReadsLeaveNoRowsAndTheirStatus)
{
    const struct
    {
        const char* name;
        uint8_t failingFeature;
        FeatureStatus status;
    } cases[] = {{"data", ReadData, 23}, {"thresholds", ReadThresholds, 22}};
    // The threshold case matters most: the data page has already been read by then, yet none of it
    // may show. The single row left is the header.
    for (const auto& c : cases)
    {
        AtaRun run({{0x05, 0x32, 90, 90, 1, 0}});
        run.parented.drive.ata->AddReply({Smart, c.failingFeature}, QuillonTest::SimAtaReply::Abort());
        EXPECT_FALSE(run.Execute()) << c.name;
        EXPECT_EQ(run.Reader().GetStatus(), c.status) << c.name;
        EXPECT_EQ(run.Reader().GetState(), 1) << c.name;
        EXPECT_TRUE(Keys(run.Reader()).empty()) << c.name;
        EXPECT_EQ(Rows(*run.Reader().GetTable()).size(), 1u) << c.name;
        // Health stays at 100 after a failed run, so it means nothing until the status has been
        // checked.
        EXPECT_EQ(run.Reader().GetHealth(), 100) << c.name;
    }

    AtaRun unreachable({{0x05, 0x32, 90, 90, 1, 0}});
    // The reachability test comes first: when it fails, nothing is sent and the status is 4.
    unreachable.parented.drive.ata->SetTestDeviceResult(false);
    EXPECT_FALSE(unreachable.Execute());
    EXPECT_EQ(unreachable.Reader().GetStatus(), 4);
    EXPECT_EQ(unreachable.parented.drive.ata->CommandCount(), 0u);
}

TEST(AtaSmartReader, LargeSectorsReadWholeSectorScratchAndSmartBlocks)
{
    for (uint32_t sectorSize : {512u, 4096u})
    {
        AtaRun run({{0x05, 0x32, 90, 90, 1, 0}});
        // The size is set twice, once as the attribute the reader sees and once in the simulated
        // drive, and the two must match.
        run.parented.drive.Set(DevAttr::SectorSize, sectorSize);
        run.parented.drive.ata->SetLogicalSectorSize(sectorSize);
        ASSERT_TRUE(run.Execute()) << sectorSize;
        const auto& commands = run.parented.drive.ata->Commands();
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_EQ(commands[0].Opcode(), ReadDma);
        EXPECT_EQ(commands[0].dataLength, sectorSize); // the scratch holds one logical sector
        EXPECT_EQ(commands[1].Current().Features, ReadData);
        EXPECT_EQ(commands[1].dataLength, 512u); // SMART data moves 512-byte blocks
        EXPECT_EQ(commands[2].Current().Features, ReadThresholds);
        EXPECT_EQ(commands[2].dataLength, 512u);
        EXPECT_EQ(Keys(run.Reader()), (std::vector<std::string>{"05"}));
    }
}

TEST(AtaSmartReader, SecondRunAppendsRowsAndRebuildsTheMap)
{
    AtaRun run({{0x05, 0x32, 90, 90, 1, 0}});
    ASSERT_TRUE(run.Execute());
    ASSERT_TRUE(run.Execute());
    // The table grows with each run on the same reader, whereas the map is built afresh. Anyone
    // who wants a single set of rows needs a new reader.
    EXPECT_EQ(FirstCells(*run.Reader().GetTable()), (std::vector<std::string>{"05", "05"}));
    EXPECT_EQ(Keys(run.Reader()), (std::vector<std::string>{"05"}));
}

TEST(AtaSmartReader, PropertyTreeOfACompletedRun)
{
    AtaRun run({{0xEA, 0x33, 99, 98, 0x364, 5}});
    boost::property_tree::ptree before;
    run.Reader().ToPropertyTree(before);
    EXPECT_TRUE(before.empty()); // nothing before a completed run
    ASSERT_TRUE(run.Execute());
    boost::property_tree::ptree tree;
    run.Reader().ToPropertyTree(tree);
    // A missing path makes get_child throw, which fails the test. The result refers into tree,
    // which must stay in scope.
    const auto& attribute = tree.get_child("smart_attributes.attribute");
    EXPECT_EQ(attribute.get<std::string>("id"), "EA");
    EXPECT_EQ(attribute.get<std::string>("raw"), "0x364");
    EXPECT_EQ(attribute.get<std::string>("threshold"), "5");
    EXPECT_EQ(attribute.get<std::string>("status"), "51");
    EXPECT_EQ(attribute.get<std::string>("pass"), "Pass");
    // This attribute's raw value is also split into parts, stored as three field entries next to
    // the plain value.
    EXPECT_EQ(attribute.get_child("breakdown").count("field"), 3u);
}

} // namespace
