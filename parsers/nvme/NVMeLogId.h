#pragma once

#include <cstdint>

// The NVMe log pages the tool knows, each id named once. The formatter's constructor, its title
// ("... (Log ID = N)"), the "-get_log" table and help, the message interface's list and any
// other reader of the page all take the id from here.
namespace NVMeLogId
{

inline constexpr int32_t ErrorInformation = 1;
inline constexpr int32_t SmartHealthInformation = 2;
inline constexpr int32_t FirmwareSlotInformation = 3;
inline constexpr int32_t ChangedNamespaceList = 4;
inline constexpr int32_t CommandsEffects = 5;
// The maker's own pages.
inline constexpr int32_t ReadCommandsLatencyStatistics = 0xC1;  // 193
inline constexpr int32_t WriteCommandsLatencyStatistics = 0xC2; // 194
inline constexpr int32_t EnduranceManagerStatistics = 0xC4;     // 196
inline constexpr int32_t TemperatureStatistics = 0xC5;          // 197
inline constexpr int32_t SmartAttributes = 0xCA;                // 202

} // namespace NVMeLogId
