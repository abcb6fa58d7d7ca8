#pragma once

#include <cstdint>

// The optional table a feature reports its progress, run state and status to, and asks whether
// to stop. Whoever supplies the table owns it; a feature only borrows it. Any function may be
// null: a null function is never called. The command line never attaches a table.
struct FeatureCallbacks
{
    using ProgressFunction = void (*)(void* context, int32_t percent);
    using StateFunction = void (*)(void* context, int32_t state);
    using StatusFunction = void (*)(void* context, int32_t status);
    using CancelQuery = bool (*)(void* context);

    // All five fields null.
    FeatureCallbacks();

    // Reports progress, then state, then status, each through its function when it is set, every
    // time (no comparison with earlier values). Nothing for a null table.
    static void Report(const FeatureCallbacks* callbacks, int32_t percent, int32_t state, int32_t status);

    void* context = nullptr;              // handed back as the first argument of every function
    ProgressFunction onProgress = nullptr;
    StateFunction onState = nullptr;
    StatusFunction onStatus = nullptr;
    CancelQuery isCanceled = nullptr;
};
