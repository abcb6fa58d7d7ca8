// The mount table reader on arbitrary text, as read from /proc/self/mountinfo, and the whole
// field lookups made on what it returns.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/MountInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<MountInfoEntry> entries = ParseMountInfo(text);
    for (const MountInfoEntry& entry : entries)
    {
        // Every entry read is found again by its own fields.
        const bool mounted = IsDeviceMountedOn(entries, entry.source, entry.mountPoint);
        const bool point = IsMountPoint(entries, entry.mountPoint);
        if (!entry.mountPoint.empty() && (!point || (!entry.source.empty() && !mounted)))
            __builtin_trap();
    }
    DecodeMountInfoField(text);
    return 0;
}
