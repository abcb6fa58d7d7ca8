// The Nlog image rework on an arbitrary image, as the log reader hands it over: a buffer from
// AllocZeroed holding what was read, its length, replaced by the compacted image.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Platform.h"
#include "features/diagnostics/CompactNlogImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    uint32_t length = static_cast<uint32_t>(size);
    uint8_t* buffer = AllocZeroed(length);
    if (buffer == nullptr)
        return 0;
    if (length != 0)
        std::memcpy(buffer, data, length);
    ReadLog::CompactNlogImage(buffer, length);
    FreeBuffer(buffer);
    return 0;
}
