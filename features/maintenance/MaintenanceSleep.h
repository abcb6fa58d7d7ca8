#pragma once

#include <cstdint>

// The fixed waits of the erasing features (the sanitize poll period, the pauses of a secure
// erase). Tests replace the sleeper so a 300-poll sanitize does not take five minutes.
class MaintenanceSleep
{
public:
    using Sleeper = void (*)(int32_t seconds);

    static void Sleep(int32_t seconds);
    // Null restores the real sleep.
    static void SetSleeper(Sleeper sleeper);
};
