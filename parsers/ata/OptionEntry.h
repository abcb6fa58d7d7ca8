#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"

// The first step of an option's RunCLI that reads values of its own.
namespace OptionEntry
{
// Logs the "Start" record of RunCLI under the option's log name at the caller's line; true with
// the option's values when there is a front end, a drive is selected and the option was given
// (else the caller answers 73).
bool ReadValues(ZydCLI* cli, const char* option, const char* sourceName, std::vector<std::string>& values,
                int32_t line = __builtin_LINE());
} // namespace OptionEntry
