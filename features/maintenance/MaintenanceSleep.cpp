/*
 * Routes each wait through one file-wide function pointer and falls back to SleepSeconds while it
 * is null.
 */
#include "features/maintenance/MaintenanceSleep.h"

#include "core/Platform.h"

namespace
{
MaintenanceSleep::Sleeper installed = nullptr;
}

void MaintenanceSleep::Sleep(int32_t seconds)
{
    if (installed != nullptr)
        installed(seconds);
    else
        SleepSeconds(seconds);
}

void MaintenanceSleep::SetSleeper(Sleeper sleeper)
{
    installed = sleeper;
}
