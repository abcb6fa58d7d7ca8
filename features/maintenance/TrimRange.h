#pragma once

#include <cstdint>

// One range of logical blocks to trim.
struct TrimRange
{
    uint64_t startLba = 0;
    uint64_t count = 0;
};
