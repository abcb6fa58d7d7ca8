/*
 * Starts the tool: it fills in the scan options and the product details, turns the feature table
 * into a registry, and hands all three to one front end that does the run. A feature becomes
 * reachable by having both of its functions in the table, so adding one means adding its include
 * and filling in its row. The objects the front end borrows are locals of main declared before it,
 * which keeps them alive until it is gone. The run's status comes back as a plain int and is
 * converted once, at the very end.
 */
#include <array>

#include "cli/DriveScreens.h"
#include "cli/ExitStatus.h"
#include "cli/FeatureRegistry.h"
#include "cli/ProgramConstants.h"
#include "cli/ToolInfo.h"
#include "cli/ZydCLI.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"

// Feature classes, one include per built feature.
#include "features/maintenance/DataSetManagement.h"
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
#include "features/settings/TemperatureThreshold.h"
#include "features/settings/WriteCache.h"
#include "parsers/identify/IdentifyParser.h"
#include "parsers/nvme/GetFeature_NVMe.h"
#include "parsers/nvme/NVMeLogParser.h"

namespace
{

// Every feature class in registry order. A built feature binds its row to its two static
// functions, e.g. {"FirmwareUpdate", &FirmwareUpdate::GetCLI, &FirmwareUpdate::RunCLI}; a row
// that is still {name, nullptr, nullptr} is not registered, so its options do not exist.
constexpr std::array<FeatureRow, 45> FeatureTable{{
    {"DriveSelfTest", nullptr, nullptr},
    {"EnduranceAnalyzer", nullptr, nullptr},
    {"FirmwareUpdate", nullptr, nullptr},
    {"Format", &Format::GetCLI, &Format::RunCLI},
    {"LatencyTracking", nullptr, nullptr},
    {"NamespaceManagement", &NamespaceManagement::GetCLI, &NamespaceManagement::RunCLI},
    {"DataSetManagement", &DataSetManagement::GetCLI, &DataSetManagement::RunCLI},
    {"ReadLog::ReadLog", nullptr, nullptr},
    {"ReadLog::ReadLog_AssertLog", nullptr, nullptr},
    {"ReadLog::ReadLog_EventLog", nullptr, nullptr},
    {"ReadLog::ReadLog_Nlog", nullptr, nullptr},
    {"Sanitize", &Sanitize::GetCLI, &Sanitize::RunCLI},
    {"SCT_Custom_PHY", nullptr, nullptr},
    {"SCT_NCQ_Supported", nullptr, nullptr},
    {"SCT_PHY_Speed", nullptr, nullptr},
    {"SCT_Physical_Sector_Size", nullptr, nullptr},
    {"SCT_Power_Governor_Avg_Power", nullptr, nullptr},
    {"SCT_Power_Governor_Burst_Power", nullptr, nullptr},
    {"SCT_SSC", nullptr, nullptr},
    {"SCT_Write_Same", nullptr, nullptr},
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
    {"PhyCountersParser", nullptr, nullptr},
    {"ErrorRecoveryControl", nullptr, nullptr},
    {"PLICapTestTimeIntervalParser", nullptr, nullptr},
    {"PowerGovernorModeParser", nullptr, nullptr},
    {"SMBusAddressParser", nullptr, nullptr},
    {"TempLoggingIntervalParser", nullptr, nullptr},
    {"Word47ToggleParser", nullptr, nullptr},
    {"WriteCacheReorderingStateParser", nullptr, nullptr},
    {"WriteCacheStateParser", nullptr, nullptr},
    {"CustomPhySettings", nullptr, nullptr},
    {"EMStatus", nullptr, nullptr},
    {"HDATemperature", nullptr, nullptr},
    {"SmartParser", nullptr, nullptr},
}};
// Checked while compiling, so a row that is added, moved or renamed out of step stops the build
// instead of shifting the order in which options are merged and listed.
static_assert(NamesFollowFeatureOrder(FeatureTable), "the feature table must follow FeatureOrder row by row");

}  // namespace

int main(int argc, char** argv)
{
    // The front end takes a copy of these options, so they have to be complete before it is
    // constructed; a change made here afterwards would not reach the scan.
    DeviceOptions deviceOptions;
    deviceOptions.IdentifyDevices = true;
    deviceOptions.ScanPartitions = false;
    deviceOptions.ScanNVMeAdapters = true;
    deviceOptions.ScanLsiAdapters = true;
    deviceOptions.LsiLibraryPaths.push_back("/usr/lib/libLSI.AdapterAPI.so.4.02");

    // Borrowed by the front end, not copied, so it must stay in scope until the block below has
    // closed.
    ToolInfo toolInfo;
    toolInfo.productName = ProgramConstants::ProductName;
    toolInfo.version = ProgramConstants::Version;
    // A process may be started with no arguments at all, or with a null first one. Both give an
    // empty path here, because building a std::string from a null pointer is undefined.
    toolInfo.programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    toolInfo.customerName = "";
    toolInfo.bannerMode = 2;
    toolInfo.licenseMode = 1;
    toolInfo.description = ProgramConstants::Description;
    toolInfo.driveInfoAttributes.Add(new Attribute(DeviceManagement::DevAttr::SSCEnabled));
    toolInfo.driveInfoAttributes.Add(new Attribute(DeviceManagement::DevAttr::SataNegotiatedSpeed));
    toolInfo.driveInfoAttributes.Add(new Attribute(DeviceManagement::DevAttr::PhyConfig));

    // Rows whose functions are null are left out: "Format" is registered, while "DriveSelfTest" is
    // not and its options stay unknown to the parser. The front end keeps a pointer to this
    // registry, so it too must outlive the block below.
    FeatureRegistry registry(FeatureTable);
    // The Drive Information screen's "Native MAX LBA" and "Current Percent" rows.
    DriveScreens::SetNativeMaxReader(&GetMaxAddress::ReadNativeMax);

    // Declared outside the block so that it survives it. The closing brace destroys the front end,
    // which releases the scanned devices and the debug log before the exit status is worked out.
    int status = 0;
    {
        ZydCLI cli(&deviceOptions, &registry, &toolInfo);
        status = cli.runCLI(argc, argv);
    }
    // A POSIX parent process sees just the low 8 bits of an exit status, so a raw 256 would look
    // like success. Return the run's status through this conversion, not directly.
    return ToExitStatus(status);
}
