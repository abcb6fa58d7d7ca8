/*
 * Checks how a table of feature rows becomes the registry's entries, and which tables count as
 * complete. The tests start from the unbound table, bind rows by index and compare what is kept.
 * The two stub functions serve as non-null addresses and are not called by any test here.
 */
#include "cli/FeatureRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace
{

CLIParser* NoOptions()
{
    return nullptr;
}

int NoRun(ZydCLI*, std::vector<DeviceManagement::Device*>&)
{
    return 0;
}

FeatureRows EmptyTable()
{
    return UnboundFeatureRows();
}

constexpr std::size_t Identify = FeatureIndex("IdentifyParser");
constexpr std::size_t Smart = FeatureIndex("SmartParser");

TEST(FeatureRegistryTest, OnlyBuiltRowsAreRegisteredInTableOrder)
{
    // Smart, the last row, is bound before Identify, row 30, so the expected order can only come
    // from the table and not from the order of binding.
    FeatureRows rows = EmptyTable();
    rows[Smart].getCLI = &NoOptions;
    rows[Smart].runCLI = &NoRun;
    rows[Identify].getCLI = &NoOptions;
    rows[Identify].runCLI = &NoRun;
    const FeatureRegistry registry(rows);
    ASSERT_EQ(registry.GetEntries().size(), 2u);
    EXPECT_EQ(registry.GetEntries()[0].className, "IdentifyParser");
    EXPECT_EQ(registry.GetEntries()[1].className, "SmartParser");
    EXPECT_TRUE(FeatureRegistry(EmptyTable()).IsEmpty());
}

TEST(FeatureRegistryTest, HalfBoundRowIsNotRegistered)
{
    // Each call lacks one of the two functions, so neither adds an entry.
    FeatureRegistry registry;
    registry.Register({"Format", &NoOptions, nullptr});
    registry.Register({"Format", nullptr, &NoRun});
    EXPECT_TRUE(registry.IsEmpty());
}

TEST(FeatureRegistryTest, TableCheck)
{
    // Complete does not mean bound: a table without a single bound row passes, while a misplaced,
    // half-bound or absent row does not.
    EXPECT_TRUE(IsCompleteFeatureTable(EmptyTable()));

    FeatureRows swapped = EmptyTable();
    std::swap(swapped[Identify], swapped[Smart]);
    EXPECT_FALSE(IsCompleteFeatureTable(swapped));

    FeatureRows halfBound = EmptyTable();
    halfBound[FeatureIndex("Format")].runCLI = &NoRun;
    EXPECT_FALSE(IsCompleteFeatureTable(halfBound));

    const std::array<FeatureRow, FeatureOrder.size() - 1> shortTable{};
    EXPECT_FALSE(IsCompleteFeatureTable(shortTable));

    // The order itself: its length, first, last, and the two that decide "-identify" against
    // "-smart".
    EXPECT_EQ(FeatureOrder.size(), 45u);
    EXPECT_EQ(FeatureOrder.front(), "DriveSelfTest");
    EXPECT_EQ(FeatureOrder.back(), "SmartParser");
    EXPECT_EQ(FeatureOrder[30], "IdentifyParser");
    EXPECT_EQ(FeatureOrder[13], "SCT_NCQ_Supported");
}

}  // namespace
