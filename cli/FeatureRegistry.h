#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

class CLIParser;
class ZydCLI;

namespace DeviceManagement
{
class Device;
}

// A feature class's static option declarations: a new parser holding its records (group 2);
// the caller takes the records over and deletes the parser.
using FeatureGetCLI = CLIParser* (*)();
// A feature class's static command-line run: reads its options through the front end, runs on
// the first selected device, prints its status line and returns that status.
using FeatureRunCLI = int (*)(ZydCLI*, std::vector<DeviceManagement::Device*>&);

// One row of the program's feature table. A row with null functions is left out of the registry,
// so its options are unknown to the parser; the front end's tests bind only the features they
// play and leave the other rows empty.
struct FeatureRow
{
    std::string_view className;
    FeatureGetCLI getCLI;
    FeatureRunCLI runCLI;
};

// The feature classes in the one order that decides the order of the feature options, the order
// "-help" lists them in, and which feature runs when several of their options are given.
inline constexpr auto FeatureOrder = std::to_array<std::string_view>({
    "DriveSelfTest",
    "EnduranceAnalyzer",
    "FirmwareUpdate",
    "Format",
    "LatencyTracking",
    "NamespaceManagement",
    "DataSetManagement",
    "ReadLog::ReadLog",
    "ReadLog::ReadLog_AssertLog",
    "ReadLog::ReadLog_EventLog",
    "ReadLog::ReadLog_Nlog",
    "Sanitize",
    "SCT_Custom_PHY",
    "SCT_NCQ_Supported",
    "SCT_PHY_Speed",
    "SCT_Physical_Sector_Size",
    "SCT_Power_Governor_Avg_Power",
    "SCT_Power_Governor_Burst_Power",
    "SCT_SSC",
    "SCT_Write_Same",
    "SecureErase",
    "DIPM",
    "NVMe_LedActivity",
    "NVMe_ResetCRCError",
    "NVMe_SetThermalThrottle",
    "TemperatureThreshold",
    "WriteCache",
    "SetMaxAddress",
    "StandbyImmediate",
    "GetFeature_NVMe",
    "IdentifyParser",
    "NVMeLogParser",
    "PhyCountersParser",
    "ErrorRecoveryControl",
    "PLICapTestTimeIntervalParser",
    "PowerGovernorModeParser",
    "SMBusAddressParser",
    "TempLoggingIntervalParser",
    "Word47ToggleParser",
    "WriteCacheReorderingStateParser",
    "WriteCacheStateParser",
    "CustomPhySettings",
    "EMStatus",
    "HDATemperature",
    "SmartParser",
});

// A whole feature table: one row for each class of FeatureOrder.
using FeatureRows = std::array<FeatureRow, FeatureOrder.size()>;

// The position of a feature class in FeatureOrder. A name that is not there does not compile.
consteval std::size_t FeatureIndex(std::string_view className)
{
    for (std::size_t i = 0; i < FeatureOrder.size(); ++i)
    {
        if (FeatureOrder[i] == className)
        {
            return i;
        }
    }
    throw "not a feature class of FeatureOrder";
}

// Every class of FeatureOrder in its place, none bound: the start of a table that binds a few.
constexpr FeatureRows UnboundFeatureRows()
{
    FeatureRows rows{};
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        rows[i] = {FeatureOrder[i], nullptr, nullptr};
    }
    return rows;
}

// True when the table names every class of FeatureOrder once, in that order, and each row has
// both functions or neither.
constexpr bool IsCompleteFeatureTable(std::span<const FeatureRow> rows)
{
    if (rows.size() != FeatureOrder.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].className != FeatureOrder[i] || (rows[i].getCLI == nullptr) != (rows[i].runCLI == nullptr))
        {
            return false;
        }
    }
    return true;
}

// True when the table names every class of FeatureOrder once, in that order. This is the part
// the program entry can check at compile time: GCC's undefined-behaviour sanitizer makes the
// comparison of a function's address with null non-constant, and a half-bound row is ignored
// at registration anyway.
constexpr bool NamesFollowFeatureOrder(std::span<const FeatureRow> rows)
{
    if (rows.size() != FeatureOrder.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].className != FeatureOrder[i])
        {
            return false;
        }
    }
    return true;
}

// The registered features, in table order. Rows without both functions are left out.
class FeatureRegistry
{
public:
    FeatureRegistry() = default;
    explicit FeatureRegistry(std::span<const FeatureRow> rows);

    // Appends a built feature after the ones registered so far; a row without both functions
    // is ignored.
    void Register(const FeatureRow& row);
    const std::vector<FeatureRow>& GetEntries() const { return entries_; }
    bool IsEmpty() const { return entries_.empty(); }

private:
    std::vector<FeatureRow> entries_;
};
