#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The two bridge register programs as library functions, so that they can be run against a
// stand-in resource file under a folder of the caller's choice.
namespace Bridge {

inline constexpr const char* kSysfsPciRoot = "/sys/bus/pci/devices/";
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 255;

// A hexadecimal number as typed on the command line: optional leading white space, optional
// "+", optional "0x"/"0X", then at least one hexadecimal digit and nothing else, at most 32
// bits. Anything else is no number at all, so that a typo never becomes register 0 or value 0.
std::optional<std::uint32_t> ParseHexNumber(std::string_view text);

// A PCI address in the sysfs form "DDDD:BB:DD.F" (hexadecimal digits, function 0 to 7). Only
// this form may reach the path, so the argument can never leave the devices folder.
bool IsPciAddress(std::string_view text);

// The resource file of `address` under `sysfsRoot`.
std::string ResourcePath(const std::string& sysfsRoot, std::string_view address);

// bridgereg: args[0] is the program name, then PCI address, register offset, optional value.
// Reads or writes one register and returns the exit status (0 or 255).
int RunBridgeReg(const std::vector<std::string>& args, std::ostream& out,
                 const std::string& sysfsRoot = kSysfsPciRoot);

// bridgedump: args[0] is the program name, then PCI address and an optional byte count.
// Prints the registers and returns the exit status (0 or 255).
int RunBridgeDump(const std::vector<std::string>& args, std::ostream& out,
                  const std::string& sysfsRoot = kSysfsPciRoot);

}  // namespace Bridge
