/*
 * Binds the feature classes to the command line in one compile-time table and lends the front end
 * two functions it calls by pointer. The entry point first calls ConnectFrontEnd, then builds the
 * feature registry from Rows, and only then runs the command line, so both the hooks and the table
 * are in place before a command is handled. The dependencies point one way: this code includes the
 * features and the front end's screens, while those receive plain function pointers. A feature
 * with no row in the table is not part of what the registry is given.
 */
#include "program/FeatureTable.h"

#include "cli/DriveScreens.h"
#include "features/diagnostics/DriveSelfTest.h"
#include "features/diagnostics/EnduranceAnalyzer.h"
#include "features/diagnostics/LatencyTracking.h"
#include "features/diagnostics/ReadLog.h"
#include "features/diagnostics/ReadLog_AssertLog.h"
#include "features/diagnostics/ReadLog_EventLog.h"
#include "features/diagnostics/ReadLog_Nlog.h"
#include "features/maintenance/DataSetManagement.h"
#include "features/maintenance/FirmwareUpdate.h"
#include "features/maintenance/Format.h"
#include "features/maintenance/GetMaxAddress.h"
#include "features/maintenance/NamespaceManagement.h"
#include "features/maintenance/Sanitize.h"
#include "features/maintenance/SecureErase.h"
#include "features/maintenance/SetMaxAddress.h"
#include "features/maintenance/StandbyImmediate.h"
#include "features/settings/DIPM.h"
#include "features/settings/NVMe_LedActivity.h"
#include "features/settings/NVMe_ResetCRCError.h"
#include "features/settings/NVMe_SetThermalThrottle.h"
#include "features/settings/SCT_Custom_PHY.h"
#include "features/settings/SCT_NCQ_Supported.h"
#include "features/settings/SCT_PHY_Speed.h"
#include "features/settings/SCT_Physical_Sector_Size.h"
#include "features/settings/SCT_Power_Governor_Avg_Power.h"
#include "features/settings/SCT_Power_Governor_Burst_Power.h"
#include "features/settings/SCT_SSC.h"
#include "features/settings/SCT_Write_Same.h"
#include "features/settings/TemperatureThreshold.h"
#include "features/settings/WriteCache.h"
#include "parsers/ata/CustomPhySettings.h"
#include "parsers/ata/EMStatus.h"
#include "parsers/ata/ErrorRecoveryControl.h"
#include "parsers/ata/HDATemperature.h"
#include "parsers/ata/PLICapTestTimeIntervalParser.h"
#include "parsers/ata/PhyCountersParser.h"
#include "parsers/ata/PowerGovernorModeParser.h"
#include "parsers/ata/SmartAttribute.h"
#include "parsers/ata/SmartParser.h"
#include "parsers/ata/TempLoggingIntervalParser.h"
#include "parsers/ata/Word47ToggleParser.h"
#include "parsers/ata/WriteCacheReorderingStateParser.h"
#include "parsers/ata/WriteCacheStateParser.h"
#include "parsers/identify/IdentifyParser.h"
#include "parsers/nvme/GetFeature_NVMe.h"
#include "parsers/nvme/NVMeLogParser.h"
#include "parsers/nvme/SMARTAttributesParser.h"
#include "parsers/nvme/SMBusAddressParser.h"

namespace
{

// Every feature class in registry order, each bound to its two static functions. A row left
// out leaves a nameless row at the end, which the check below refuses.
constexpr FeatureRows Table{{
    {"DriveSelfTest", &DriveSelfTest::GetCLI, &DriveSelfTest::RunCLI},
    {"EnduranceAnalyzer", &EnduranceAnalyzer::GetCLI, &EnduranceAnalyzer::RunCLI},
    {"FirmwareUpdate", &FirmwareUpdate::GetCLI, &FirmwareUpdate::RunCLI},
    {"Format", &Format::GetCLI, &Format::RunCLI},
    {"LatencyTracking", &LatencyTracking::GetCLI, &LatencyTracking::RunCLI},
    {"NamespaceManagement", &NamespaceManagement::GetCLI, &NamespaceManagement::RunCLI},
    {"DataSetManagement", &DataSetManagement::GetCLI, &DataSetManagement::RunCLI},
    {"ReadLog::ReadLog", &ReadLog::ReadLog::GetCLI, &ReadLog::ReadLog::RunCLI},
    {"ReadLog::ReadLog_AssertLog", &ReadLog::ReadLog_AssertLog::GetCLI, &ReadLog::ReadLog_AssertLog::RunCLI},
    {"ReadLog::ReadLog_EventLog", &ReadLog::ReadLog_EventLog::GetCLI, &ReadLog::ReadLog_EventLog::RunCLI},
    {"ReadLog::ReadLog_Nlog", &ReadLog::ReadLog_Nlog::GetCLI, &ReadLog::ReadLog_Nlog::RunCLI},
    {"Sanitize", &Sanitize::GetCLI, &Sanitize::RunCLI},
    {"SCT_Custom_PHY", &SCT_Custom_PHY::GetCLI, &SCT_Custom_PHY::RunCLI},
    {"SCT_NCQ_Supported", &SCT_NCQ_Supported::GetCLI, &SCT_NCQ_Supported::RunCLI},
    {"SCT_PHY_Speed", &SCT_PHY_Speed::GetCLI, &SCT_PHY_Speed::RunCLI},
    {"SCT_Physical_Sector_Size", &SCT_Physical_Sector_Size::GetCLI, &SCT_Physical_Sector_Size::RunCLI},
    {"SCT_Power_Governor_Avg_Power", &SCT_Power_Governor_Avg_Power::GetCLI, &SCT_Power_Governor_Avg_Power::RunCLI},
    {"SCT_Power_Governor_Burst_Power", &SCT_Power_Governor_Burst_Power::GetCLI, &SCT_Power_Governor_Burst_Power::RunCLI},
    {"SCT_SSC", &SCT_SSC::GetCLI, &SCT_SSC::RunCLI},
    {"SCT_Write_Same", &SCT_Write_Same::GetCLI, &SCT_Write_Same::RunCLI},
    {"SecureErase", &SecureErase::GetCLI, &SecureErase::RunCLI},
    {"DIPM", &DIPM::GetCLI, &DIPM::RunCLI},
    {"NVMe_LedActivity", &NVMe_LedActivity::GetCLI, &NVMe_LedActivity::RunCLI},
    {"NVMe_ResetCRCError", &NVMe_ResetCRCError::GetCLI, &NVMe_ResetCRCError::RunCLI},
    {"NVMe_SetThermalThrottle", &NVMe_SetThermalThrottle::GetCLI, &NVMe_SetThermalThrottle::RunCLI},
    {"TemperatureThreshold", &TemperatureThreshold::GetCLI, &TemperatureThreshold::RunCLI},
    {"WriteCache", &WriteCache::GetCLI, &WriteCache::RunCLI},
    {"SetMaxAddress", &SetMaxAddress::GetCLI, &SetMaxAddress::RunCLI},
    {"StandbyImmediate", &StandbyImmediate::GetCLI, &StandbyImmediate::RunCLI},
    {"GetFeature_NVMe", &GetFeature_NVMe::GetCLI, &GetFeature_NVMe::RunCLI},
    {"IdentifyParser", &IdentifyParser::GetCLI, &IdentifyParser::RunCLI},
    {"NVMeLogParser", &NVMeLogParser::GetCLI, &NVMeLogParser::RunCLI},
    {"PhyCountersParser", &PhyCountersParser::GetCLI, &PhyCountersParser::RunCLI},
    {"ErrorRecoveryControl", &ErrorRecoveryControl::GetCLI, &ErrorRecoveryControl::RunCLI},
    {"PLICapTestTimeIntervalParser", &PLICapTestTimeIntervalParser::GetCLI, &PLICapTestTimeIntervalParser::RunCLI},
    {"PowerGovernorModeParser", &PowerGovernorModeParser::GetCLI, &PowerGovernorModeParser::RunCLI},
    {"SMBusAddressParser", &SMBusAddressParser::GetCLI, &SMBusAddressParser::RunCLI},
    {"TempLoggingIntervalParser", &TempLoggingIntervalParser::GetCLI, &TempLoggingIntervalParser::RunCLI},
    {"Word47ToggleParser", &Word47ToggleParser::GetCLI, &Word47ToggleParser::RunCLI},
    {"WriteCacheReorderingStateParser", &WriteCacheReorderingStateParser::GetCLI, &WriteCacheReorderingStateParser::RunCLI},
    {"WriteCacheStateParser", &WriteCacheStateParser::GetCLI, &WriteCacheStateParser::RunCLI},
    {"CustomPhySettings", &CustomPhySettings::GetCLI, &CustomPhySettings::RunCLI},
    {"EMStatus", &EMStatus::GetCLI, &EMStatus::RunCLI},
    {"HDATemperature", &HDATemperature::GetCLI, &HDATemperature::RunCLI},
    {"SmartParser", &SmartParser::GetCLI, &SmartParser::RunCLI},
}};
// Runs while compiling, which is why the table is constexpr: a row that is missing, misplaced or
// misspelt stops the build instead of binding a feature under the wrong name. Leaving out
// "Format", for example, would move "LatencyTracking" and the rows after it up by one and leave
// the last row without a name. A new feature therefore needs its row here at the same position as
// its name in FeatureOrder. The names are compared as text, so the classes in the ReadLog
// namespace keep their qualified form, such as "ReadLog::ReadLog_Nlog". The check covers names
// only; that a row's two functions belong to the class it names is left to whoever edits it.
static_assert(NamesFollowFeatureOrder(Table), "the feature table must follow FeatureOrder row by row");

}  // namespace

// Gives a view of the table, not a copy. The table has static storage and is built at compile
// time, so the view stays valid for the whole run and may be asked for even while other static
// objects are still being initialised. The rows are const, so a caller can read them but not
// rebind a feature.
std::span<const FeatureRow> FeatureTable::Rows()
{
    // The array converts to a span that carries its length, so the caller needs no separate row
    // count.
    return Table;
}

// Only passes addresses: neither of the two functions runs here, so no drive is touched at this
// point. The entry point calls it once, before the command line exists. SmartAttribute and
// GetMaxAddress have no row in the table and are included for these hooks alone, so removing a
// hook also removes the need for its include. A replacement function must keep the signature its
// setter expects, or the assignment does not compile.
void FeatureTable::ConnectFrontEnd()
{
    // The NVMe SMART attributes page names its attributes from the SMART display's table.
    SMARTAttributesParser::SetDescriptionLookup(&SmartAttribute::GetDescription);
    // The Drive Information screen's "Native MAX LBA" and "Current Percent" rows.
    DriveScreens::SetNativeMaxReader(&GetMaxAddress::ReadNativeMax);
}
