#pragma once

#include <functional>

#include "core/Status.h"

// The status of a run that an exception ended. No status says "internal error"; this one
// ("Failed reading a file necessary for the feature. Reboot and try again.") blames no drive,
// so a script does not take the drive for unreachable, and asks for the retry after a reboot
// that a failed allocation needs.
constexpr int EscapedExceptionStatus = Status::FileReadFailed;

// Runs `run` and returns its status. An exception that escapes it (a failed allocation, a
// library's error) ends the run like any failure, with its status line through
// ZydCLI::PrintStatus and EscapedExceptionStatus, instead of aborting the program without one.
int RunGuarded(const std::function<int()>& run);
