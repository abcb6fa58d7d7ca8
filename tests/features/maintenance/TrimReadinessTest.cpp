/*
 * Checks which status the trim feature reports for a drive in a given condition. A row of the
 * table gives an optional change to the drive or a state of its partitions, and the status
 * expected. The test passes the table and a row index to CheckRow, with a lambda that builds the
 * feature and returns its status.
 */
#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "ReadinessTable.h"

using namespace MaintenanceTest;

namespace
{

constexpr uint8_t DataSetManagementOpcode = 0x06;

// The trim's checks in the order it asks them, the partition gate last.
const ReadinessRow TrimRows[] = {
    {"ready", nullptr, 1},
    {"no answer", NoAnswer, 4},
    {"raid volume", [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, 97},
    {"not the maker's", [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45},
    {"raid member", [](TestDrive& d) { d.Set(DevAttr::RAIDMember, true); }, 256},
    {"no trim", [](TestDrive& d) { d.Set(DevAttr::TrimSupported, false); }, 78},
    {"storage space member", [](TestDrive& d) { d.Set(DevAttr::StorageSpaceMember, true); }, 152},
    {"device fault", [](TestDrive& d) { d.GetCommandPath()->SetDeviceFault(true); }, 189},
    {"error text", [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("locked")); }, 253},
    {"partitions", nullptr, 13, Partitions::Some},
    {"unreadable table", nullptr, 10, Partitions::Unreadable, "partitions"},
};

class TrimReadiness : public ::testing::TestWithParam<size_t>
{
};

TEST_P(TrimReadiness, FirstFailingCheckGivesItsStatus)
{
    CheckRow(TrimRows, GetParam(), Kind::Ata,
             [](TestDrive& drive)
             {
                 DataSetManagement trim(&drive, false, 0, 8, nullptr);
                 // Comes before GetStatus, so it shows that construction alone sends no trim, even
                 // in the "ready" row.
                 EXPECT_TRUE(WithOpcode(drive.ata->Commands(), DataSetManagementOpcode).empty());
                 return trim.GetStatus();
             });
}

INSTANTIATE_TEST_SUITE_P(Rows, TrimReadiness, RowIndices(TrimRows), RowNames(TrimRows));

} // namespace
