#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/Status.h"
#include "program/FeatureTable.h"
#include "tests/cli/FrontEndFixture.h"

namespace
{

// One feature's own option as a user types it, and the status its own runner ends with on the
// stand-in drive: a drive the scan reports with nothing behind it, so a runner that takes the
// option gets as far as the drive and is refused there (no answer, not the maker's drive, not
// supported), while a runner of another feature finds its own option missing and answers 73.
struct OwnOption
{
    std::string_view className;
    std::vector<std::string> arguments;
    int status;
};

const OwnOption OwnOptions[] = {
    {"DriveSelfTest", {"-self_test", "short"}, Status::CommunicationFailed},
    {"EnduranceAnalyzer", {"-endurance_analyzer"}, Status::CommunicationFailed},
    {"FirmwareUpdate", {"-firmware_update"}, Status::CommunicationFailed},
    {"Format", {"-format"}, Status::CommunicationFailed},
    {"LatencyTracking", {"-latency_tracking"}, Status::CommunicationFailed},
    {"NamespaceManagement", {"-create_namespace", "12345"}, Status::CommunicationFailed},
    {"DataSetManagement", {"-data_set_management", "0", "255"}, Status::CommunicationFailed},
    {"ReadLog::ReadLog", {"-read_gpl", "gpl.bin", "0", "0", "1"}, Status::FeatureNotSupported},
    {"ReadLog::ReadLog_AssertLog", {"-read_assertlog", "assertlog.bin"}, Status::NotAsserted},
    {"ReadLog::ReadLog_EventLog", {"-read_eventlog", "eventlog.bin"}, Status::FeatureNotSupported},
    {"ReadLog::ReadLog_Nlog", {"-read_nlog", "nlog.bin"}, Status::FeatureNotSupported},
    {"Sanitize", {"-sanitize", "block"}, Status::CommunicationFailed},
    {"SCT_Custom_PHY", {"-set_phy_config", "1"}, Status::CommunicationFailed},
    {"SCT_NCQ_Supported", {"-enable_ncq_support"}, Status::CommunicationFailed},
    {"SCT_PHY_Speed", {"-phy_speed", "1.5"}, Status::CommunicationFailed},
    {"SCT_Physical_Sector_Size", {"-physical_sector_size", "1"}, Status::CommunicationFailed},
    {"SCT_Power_Governor_Avg_Power", {"-pg_average"}, Status::CommunicationFailed},
    {"SCT_Power_Governor_Burst_Power", {"-pg_burst"}, Status::CommunicationFailed},
    {"SCT_SSC", {"-enable_ssc"}, Status::CommunicationFailed},
    {"SCT_Write_Same", {"-write_same", "0", "5", "0x0000ABAB"}, Status::CommunicationFailed},
    {"SecureErase", {"-secure_erase"}, Status::CommunicationFailed},
    {"DIPM", {"-enable_dipm"}, Status::CommunicationFailed},
    {"NVMe_LedActivity", {"-led_activity"}, Status::NotVendorDrive},
    {"NVMe_ResetCRCError", {"-reset_crc"}, Status::CommunicationFailed},
    {"NVMe_SetThermalThrottle", {"-thermal_throttle"}, Status::NotVendorDrive},
    {"TemperatureThreshold", {"-set_temp_threshold", "65"}, Status::CommunicationFailed},
    {"WriteCache", {"-enable_wc"}, Status::CommunicationFailed},
    {"SetMaxAddress", {"-max_address", "native"}, Status::CommunicationFailed},
    {"StandbyImmediate", {"-standby_immediate"}, Status::CommunicationFailed},
    {"GetFeature_NVMe", {"-get_feature", "4"}, Status::NotVendorDrive},
    {"IdentifyParser", {"-identify"}, Status::CommunicationFailed},
    {"NVMeLogParser", {"-get_log", "2"}, Status::NotVendorDrive},
    {"PhyCountersParser", {"-phy_counters"}, Status::CommunicationFailed},
    {"ErrorRecoveryControl", {"-error_recovery_control"}, Status::CommunicationFailed},
    {"PLICapTestTimeIntervalParser", {"-pli_test_time_interval"}, Status::CommunicationFailed},
    {"PowerGovernorModeParser", {"-pg_mode"}, Status::CommunicationFailed},
    {"SMBusAddressParser", {"-smbus_address"}, Status::NotVendorDrive},
    {"TempLoggingIntervalParser", {"-temp_logging_interval"}, Status::CommunicationFailed},
    {"Word47ToggleParser", {"-word47"}, Status::CommunicationFailed},
    {"WriteCacheReorderingStateParser", {"-wc_reordering_state"}, Status::CommunicationFailed},
    {"WriteCacheStateParser", {"-wc_state"}, Status::CommunicationFailed},
    {"CustomPhySettings", {"-read_phy_settings"}, Status::CommunicationFailed},
    {"EMStatus", {"-em_status"}, Status::CommunicationFailed},
    {"HDATemperature", {"-hda_temp"}, Status::CommunicationFailed},
    {"SmartParser", {"-smart"}, Status::CommunicationFailed},
};

const OwnOption* OwnOptionOf(std::string_view className)
{
    for (const OwnOption& own : OwnOptions)
    {
        if (own.className == className)
            return &own;
    }
    return nullptr;
}

// The program's own table, every row registered as the program registers it: each row's own
// option, run on the stand-in drive, ends with that row's own runner's status. A row bound to
// another feature's runner (or options) hands the option to a runner that does not take it.
TEST(FeatureTable, EachRowsOptionReachesItsOwnRunner)
{
    for (const FeatureRow& row : FeatureTable::Rows())
    {
        SCOPED_TRACE(std::string(row.className));
        const OwnOption* own = OwnOptionOf(row.className);
        ASSERT_NE(own, nullptr) << "no option of this row in the test's table";
        QuillonTest::FrontEndFixture front;
        for (const FeatureRow& registered : FeatureTable::Rows())
            front.registry.Register(registered);
        front.drives = {{"STAND-IN", "SN-1", "FW1", "/dev/sg0"}};
        std::vector<std::string> arguments{"-drive_index", "0"};
        arguments.insert(arguments.end(), own->arguments.begin(), own->arguments.end());
        const QuillonTest::RunResult run = front.Run(arguments);
        EXPECT_EQ(run.status, own->status) << run.output;
    }
}

} // namespace
