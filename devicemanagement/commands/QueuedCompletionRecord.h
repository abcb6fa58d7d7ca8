#pragma once

#include <cstdint>

namespace DeviceManagement
{

struct QueuedCompletionRecord;
using QueuedCallback = void (*)(QueuedCompletionRecord* record);

// What the caller of a queued transfer supplies; the queued command keeps its own copy and hands
// each callback a pointer to a further copy with the outcome filled in. The caller's fields pass
// through unchanged.
struct QueuedCompletionRecord
{
    uint64_t CallerWord1 = 0;
    QueuedCallback Callback1 = nullptr;
    QueuedCallback Callback2 = nullptr;
    uint64_t CallerWord2 = 0;
    int32_t Status = 0;            // 0, or the asynchronous request's error number
    uint8_t* Data = nullptr;       // the command's own data buffer (set by the command)
    int32_t TransferLength = 0;    // bytes asked for (set by the command)
    int32_t BytesTransferred = 0;  // the request's return value
    uint32_t ElapsedTime = 0;      // milliseconds
    uint8_t CallerData[64] = {};
    uint8_t Response[64] = {};     // the NVMe event worker copies its 16 completion bytes here
};

} // namespace DeviceManagement
