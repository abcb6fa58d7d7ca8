/*
 * Checks the command table from the outside, with expected values written into the tests
 * themselves. Lookups by family and command index are tried with pairs that exist, pairs that fall
 * in a hole and pairs whose numbers belong to different rows. A walk over the table then checks
 * what holds for it as a whole, such as unique indices and the opcode that follows from the
 * family. The table is one shared instance that the tests only read, so they do not depend on
 * their order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "devicemanagement/commands/TarnCommand.h"
#include "devicemanagement/commands/TarnCommandTable.h"

namespace
{

using namespace DeviceManagement;

// A pair to look up and what it must give. The opcodes count only when found is true.
struct Lookup
{
    int32_t family;
    int32_t commandIndex;
    bool found;
    uint8_t opcode;
    uint8_t subOpcode;
};

TEST(TarnCommandTable, LookupsNeedBothNumbersAndFindTheirRow)
{
    const Lookup cases[] = {
        {1, 0, true, 0x01, 0x00},   {2, 1, true, 0x02, 0x00},   {3, 8, true, 0x03, 0x06},
        {4, 10, true, 0x04, 0x01},  {7, 35, true, 0x07, 0x04},  {7, 39, true, 0x07, 0x07},
        {8, 40, true, 0x08, 0x00},  {9, 47, true, 0x09, 0x01},  {10, 48, true, 0x0B, 0x00},
        {11, 56, true, 0x0E, 0x04}, {12, 60, true, 0x0F, 0x03},
        // The holes, whatever the family.
        {4, 9, false, 0, 0},        {3, 9, false, 0, 0},        {7, 30, false, 0, 0},
        {7, 38, false, 0, 0},       {8, 38, false, 0, 0},
        // Index 35 belongs to family 7.
        {8, 35, false, 0, 0},       {0, 0, false, 0, 0},        {12, 61, false, 0, 0},
        {-1, -1, false, 0, 0},
    };
    const TarnCommandTable& table = TarnCommandTable::GetInstance();
    for (const Lookup& c : cases)
    {
        const TarnCommandDescriptor* found = table.Find(c.family, c.commandIndex);
        // Has to stop the test on a mismatch, because found is dereferenced below whenever the
        // case expects a row.
        ASSERT_EQ(found != nullptr, c.found) << c.family << "/" << c.commandIndex;
        TarnCommandRecord record{};
        std::memset(static_cast<void*>(&record), 0x5c, sizeof(record));
        // A copy of the patterned record, to which only the expected changes are applied.
        // Comparing all bytes afterwards shows any other write, and for a pair that is not found
        // it shows that nothing was written.
        TarnCommandRecord before = record;
        EXPECT_EQ(table.FillOpcode(record, c.family, c.commandIndex), c.found);
        if (c.found)
        {
            EXPECT_EQ(found->GetOpcode(), c.opcode) << c.family << "/" << c.commandIndex;
            EXPECT_EQ(found->GetSubOpcode(), c.subOpcode) << c.family << "/" << c.commandIndex;
            before.Opcode = c.opcode;
            before.SubOpcode = c.subOpcode;
        }
        // Bytes 1 and 2 at most, nothing else.
        EXPECT_EQ(std::memcmp(&record, &before, sizeof(record)), 0) << c.family << "/" << c.commandIndex;
    }
}

TEST(TarnCommandTable, IsOneTableOf58UniqueRowsWithTheirFlags)
{
    const TarnCommandTable& table = TarnCommandTable::GetInstance();
    EXPECT_EQ(&table, &TarnCommandTable::GetInstance());
    ASSERT_EQ(table.GetCount(), 58u);
    std::set<int32_t> indices;
    std::set<int> flagged;
    for (size_t row = 0; row < table.GetCount(); ++row)
    {
        const TarnCommandDescriptor& entry = table.GetEntry(row);
        // The insert reports false for an index seen before, so this is the check for duplicates.
        EXPECT_TRUE(indices.insert(entry.GetCommandIndex()).second) << row;
        EXPECT_EQ(entry.GetName(), "") << row;
        EXPECT_EQ(entry.GetFlag2(), 1) << row;
        EXPECT_EQ(entry.GetFlag3(), 1) << row;
        if (entry.GetFlag1() != 0)
            flagged.insert(static_cast<int>(row) + 1);
        // The family numbers the opcode: 01h-09h, then 0Bh, 0Eh, 0Fh.
        const int family = entry.GetFamily();
        // For example family 9 has opcode 09h, but family 10 has 0Bh, because 0Ah, 0Ch and 0Dh are
        // left out.
        const int opcode = family <= 9 ? family : family == 10 ? 0x0B : family == 11 ? 0x0E : 0x0F;
        EXPECT_EQ(entry.GetOpcode(), opcode) << row;
    }
    // Row numbers count from 1 here.
    EXPECT_EQ(flagged, (std::set<int>{34, 36, 37, 47}));
    for (int32_t hole : {9, 30, 38})
        EXPECT_EQ(indices.count(hole), 0u) << hole;
    // With the lowest index 0, the highest 60 and three holes, 61 - 3 = 58 numbers remain. As the
    // 58 indices differ, each of these is used exactly once.
    EXPECT_EQ(*indices.begin(), 0);
    EXPECT_EQ(*indices.rbegin(), 60);
}

TEST(TarnCommandTable, TheDefaultDescriptorIsTheNoOpAndARowTypeCarriesItsRow)
{
    // A descriptor built without arguments belongs to no row. Unlike the rows it has a name, and
    // its second and third flags are 1 as theirs are.
    const TarnCommandDescriptor noOp;
    EXPECT_EQ(noOp.GetOpcode(), 0);
    EXPECT_EQ(noOp.GetSubOpcode(), 0);
    EXPECT_EQ(noOp.GetName(), "Null or NO-OP command, with 00h opcode");
    EXPECT_EQ(noOp.GetFamily(), 0);
    EXPECT_EQ(noOp.GetCommandIndex(), 0);
    EXPECT_EQ(noOp.GetFlag1(), 0);
    EXPECT_EQ(noOp.GetFlag2(), 1);
    EXPECT_EQ(noOp.GetFlag3(), 1);

    // A row's type fills itself in by default construction, without asking the table.
    const TarnCommand07_04 row;
    EXPECT_EQ(row.GetOpcode(), 0x07);
    EXPECT_EQ(row.GetSubOpcode(), 0x04);
    EXPECT_EQ(row.GetFamily(), 7);
    EXPECT_EQ(row.GetCommandIndex(), 35);
    EXPECT_EQ(row.GetFlag1(), 1);
    EXPECT_EQ(row.GetName(), "");
}

} // namespace
