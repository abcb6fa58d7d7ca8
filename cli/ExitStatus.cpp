/*
 * Masks a status to its low byte: 257 exits 1, 512 exits 255.
 */
#include "cli/ExitStatus.h"

#include <cstdint>

int ToExitStatus(FeatureStatus status)
{
    const int lowByte = static_cast<int>(static_cast<uint32_t>(status) & 0xFFu);
    if (status != Status::Success && lowByte == 0)
    {
        return 255;
    }
    return lowByte;
}
