/*
 * Builds the namespace management feature on drives that each have one property altered and
 * compares its status with the one listed for that row. The unaltered drive gives 1, and a missing
 * property gives a number of its own, such as 118 when version 1.2 support is off.
 */
#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "ReadinessTable.h"

using namespace MaintenanceTest;

namespace
{

constexpr uint8_t Management = 0x0D;
constexpr uint8_t Attachment = 0x15;

// The namespace options' checks in the order they are asked. The partitions of a namespace are
// looked at by the delete itself, after these.
const ReadinessRow NamespaceRows[] = {
    {"ready", nullptr, 1},
    {"no answer", NoAnswer, 4},
    {"raid volume", [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, 97},
    {"not the maker's", [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45},
    {"before version 1.2", [](TestDrive& d) { d.Set(DevAttr::NVME_1_2_Supported, false); }, 118},
    {"error text", [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("locked")); }, 253},
};

class NamespaceReadiness : public ::testing::TestWithParam<size_t>
{
};

TEST_P(NamespaceReadiness, FirstFailingCheckGivesItsStatus)
{
    CheckRow(NamespaceRows, GetParam(), Kind::Nvme,
             [](TestDrive& drive)
             {
                 NamespaceManagement feature(&drive, nullptr);
                 // Building the feature must not send a create, delete, attach or detach, so the
                 // admin commands recorded so far are inspected before the status is returned.
                 EXPECT_TRUE(WithOpcode(drive.nvme->Commands(), Management).empty());
                 EXPECT_TRUE(WithOpcode(drive.nvme->Commands(), Attachment).empty());
                 return feature.GetStatus();
             });
}

INSTANTIATE_TEST_SUITE_P(Rows, NamespaceReadiness, RowIndices(NamespaceRows), RowNames(NamespaceRows));

} // namespace
