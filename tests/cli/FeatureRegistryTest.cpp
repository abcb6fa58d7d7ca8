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

std::array<FeatureRow, 45> EmptyTable()
{
    std::array<FeatureRow, 45> rows{};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        rows[i] = {FeatureOrder[i], nullptr, nullptr};
    }
    return rows;
}

TEST(FeatureRegistryTest, OnlyBuiltRowsAreRegisteredInTableOrder)
{
    std::array<FeatureRow, 45> rows = EmptyTable();
    rows[44].getCLI = &NoOptions;
    rows[44].runCLI = &NoRun;
    rows[30].getCLI = &NoOptions;
    rows[30].runCLI = &NoRun;
    const FeatureRegistry registry(rows);
    ASSERT_EQ(registry.GetEntries().size(), 2u);
    EXPECT_EQ(registry.GetEntries()[0].className, "IdentifyParser");
    EXPECT_EQ(registry.GetEntries()[1].className, "SmartParser");
    EXPECT_TRUE(FeatureRegistry(EmptyTable()).IsEmpty());
}

TEST(FeatureRegistryTest, HalfBoundRowIsNotRegistered)
{
    FeatureRegistry registry;
    registry.Register({"Format", &NoOptions, nullptr});
    registry.Register({"Format", nullptr, &NoRun});
    EXPECT_TRUE(registry.IsEmpty());
}

TEST(FeatureRegistryTest, TableCheck)
{
    EXPECT_TRUE(IsCompleteFeatureTable(EmptyTable()));

    std::array<FeatureRow, 45> swapped = EmptyTable();
    std::swap(swapped[30], swapped[44]);
    EXPECT_FALSE(IsCompleteFeatureTable(swapped));

    std::array<FeatureRow, 45> halfBound = EmptyTable();
    halfBound[3].runCLI = &NoRun;
    EXPECT_FALSE(IsCompleteFeatureTable(halfBound));

    const std::array<FeatureRow, 44> shortTable{};
    EXPECT_FALSE(IsCompleteFeatureTable(shortTable));

    // The order itself: first, last, and the two that decide "-identify" against "-smart".
    EXPECT_EQ(FeatureOrder.front(), "DriveSelfTest");
    EXPECT_EQ(FeatureOrder.back(), "SmartParser");
    EXPECT_EQ(FeatureOrder[30], "IdentifyParser");
    EXPECT_EQ(FeatureOrder[13], "SCT_NCQ_Supported");
}

}  // namespace
