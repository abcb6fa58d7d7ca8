/*
 * Builds a Format on an ATA drive in one prepared state after another and compares the status the
 * constructor leaves behind. A row of FormatRows pairs a change to the drive, or a partition
 * state, with the expected status, and the callback given to CheckRow turns the prepared drive
 * into that status. The callback also inspects the commands the drive recorded, so a constructor
 * that began erasing would fail even with the right status.
 */
#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "ReadinessTable.h"
#include "devicemanagement/commands/CSType.h"

using namespace MaintenanceTest;

namespace
{

constexpr uint8_t SetPassword = 0xF1;
constexpr uint8_t EraseUnit = 0xF4;
constexpr uint8_t SanitizeDevice = 0xB4;

// The format's checks in the order it asks them, on an ATA drive (an NVMe drive cannot be asked
// as a RAID member), then the erase the format would run: its partition gate.
const ReadinessRow FormatRows[] = {
    {"ready", nullptr, 1},
    {"no answer", NoAnswer, 4},
    {"raid volume", [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, 97},
    {"not the maker's", [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45},
    {"raid member", [](TestDrive& d) { d.Set(DevAttr::RAIDMember, true); }, 256},
    {"storage space member", [](TestDrive& d) { d.Set(DevAttr::StorageSpaceMember, true); }, 152},
    {"device fault", [](TestDrive& d) { d.GetCommandPath()->SetDeviceFault(true); }, 189},
    {"error text", [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("locked")); }, 253},
    {"neither ata nor nvme", [](TestDrive& d) { d.RemoveCommandSet(DeviceManagement::CSType::ATA); }, 118,
     Partitions::None, "raid member"},
    {"partitions", nullptr, 13, Partitions::Some},
    {"unreadable table", nullptr, 10, Partitions::Unreadable, "partitions"},
};

class FormatReadiness : public ::testing::TestWithParam<size_t>
{
};

TEST_P(FormatReadiness, FirstFailingCheckGivesItsStatus)
{
    CheckRow(FormatRows, GetParam(), Kind::Ata,
             [](TestDrive& drive)
             {
                 Format format(&drive, 0, 0, 0, 0, 0, 0, false, nullptr);
                 EXPECT_TRUE(WithOpcode(drive.ata->Commands(), SetPassword).empty());
                 EXPECT_TRUE(WithOpcode(drive.ata->Commands(), EraseUnit).empty());
                 // The sanitize opcode may appear while the checks run, but with feature 0 alone,
                 // which asks for the sanitize status. Another feature value here would mean the
                 // constructor did more than ask.
                 for (const SimCommand& command : WithOpcode(drive.ata->Commands(), SanitizeDevice))
                     EXPECT_EQ(command.Current().Features, 0x00);
                 return format.GetStatus();
             });
}

INSTANTIATE_TEST_SUITE_P(Rows, FormatReadiness, RowIndices(FormatRows), RowNames(FormatRows));

} // namespace
