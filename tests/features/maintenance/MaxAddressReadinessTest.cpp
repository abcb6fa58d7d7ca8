#include <cstdint>

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "ReadinessTable.h"

using namespace MaintenanceTest;

namespace
{

constexpr uint8_t SetMaxAddressExt = 0x37;
constexpr uint8_t AccessibleMaxAddress = 0x78;

// A drive in the device-fault state says so in the status of every command it answers, the
// native max reads the feature sends before its checks among them.
void Faulted(TestDrive& drive)
{
    drive.GetCommandPath()->SetDeviceFault(true);
    DeviceManagement::AtaTaskfile faulted;
    faulted.Command = 0x50 | DeviceManagement::AtaTaskfile::StatusDf;
    for (const uint8_t read : {uint8_t{0x78}, uint8_t{0x27}, uint8_t{0xF8}})
        drive.ata->AddReply({read}, SimAtaReply::Registers(faulted, {}));
}

// The set max address's checks in the order it asks them, the partition check last. (A drive of
// the Mavik line behind the LSI adapter overrides every one of them; MaxAddressTest pins that.)
const ReadinessRow MaxAddressRows[] = {
    {"ready", nullptr, 1},
    {"no answer", NoAnswer, 4},
    {"raid volume", [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, 97},
    {"not the maker's", [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45},
    {"raid member", [](TestDrive& d) { d.Set(DevAttr::RAIDMember, true); }, 256},
    {"device fault", Faulted, 189},
    {"error text", [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("locked")); }, 253},
    {"partitions", nullptr, 13, Partitions::Some},
    {"unreadable table", nullptr, 10, Partitions::Unreadable, "partitions"},
};

class MaxAddressReadiness : public ::testing::TestWithParam<size_t>
{
};

TEST_P(MaxAddressReadiness, FirstFailingCheckGivesItsStatus)
{
    CheckRow(MaxAddressRows, GetParam(), Kind::Ata,
             [](TestDrive& drive)
             {
                 SetMaxAddress feature(&drive, UINT64_MAX, nullptr);
                 EXPECT_TRUE(WithOpcode(drive.ata->Commands(), SetMaxAddressExt).empty());
                 EXPECT_TRUE(WithOpcode(drive.ata->Commands(), AccessibleMaxAddress).empty());
                 return feature.GetStatus();
             });
}

INSTANTIATE_TEST_SUITE_P(Rows, MaxAddressReadiness, RowIndices(MaxAddressRows), RowNames(MaxAddressRows));

} // namespace
