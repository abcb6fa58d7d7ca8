#pragma once

#include <cstdint>

// The maker's own NVMe feature identifiers (the vendor range C0h to FFh of Get and Set Features).
// The setters and the Get Features decoders name them from here, so a read and a write of one
// setting cannot drift apart.
namespace DeviceManagement::NvmeVendorFeature
{

inline constexpr uint8_t MaxLba = 0xC1;
inline constexpr uint8_t NativeMaxLba = 0xC2;
inline constexpr uint8_t PowerGovernor = 0xC6;
inline constexpr uint8_t SmBusAddress = 0xC8;
inline constexpr uint8_t LedBlinkActivity = 0xC9;
inline constexpr uint8_t ResetCounters = 0xD5;
inline constexpr uint8_t ThermalThrottle = 0xD9;
inline constexpr uint8_t LatencyTracking = 0xE2;

} // namespace DeviceManagement::NvmeVendorFeature
