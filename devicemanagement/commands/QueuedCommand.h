#pragma once

#include <aio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "devicemanagement/commands/QueuedCompletionRecord.h"

namespace DeviceManagement
{

class CommandPath;

// One asynchronous command. It owns its data buffer (the record points to it) and its clock.
class QueuedCommand
{
public:
    // Allocates a buffer of `length` bytes: a copy of `source` with DataOut, else zeros (also
    // when `source` is null). Negative lengths count as 0.
    QueuedCommand(CommandPath* owner, uint8_t protocolFlags, const void* source, int32_t length,
                  const QueuedCompletionRecord& record);
    virtual ~QueuedCommand();
    QueuedCommand(const QueuedCommand&) = delete;
    QueuedCommand& operator=(const QueuedCommand&) = delete;

    // Starts the transfer: 140 in flight, 0 already complete, 129 refused.
    virtual int32_t Submit(uint64_t slotValue) = 0;
    virtual std::string GetName() const = 0;
    // Microseconds since Submit; 0 before.
    virtual uint64_t GetElapsedTime() const = 0;

    QueuedCompletionRecord& Record() { return record_; }
    const QueuedCompletionRecord& Record() const { return record_; }
    aiocb& ControlBlock() { return controlBlock_; }
    uint8_t GetFlags() const { return flags_; }
    CommandPath* GetOwner() const { return owner_; }
    int* GetOwnerHandle() const;

protected:
    void StartClock();
    uint64_t ElapsedSinceStart() const;

    QueuedCompletionRecord record_;
    aiocb controlBlock_{};
    uint8_t flags_;
    CommandPath* owner_;

private:
    std::unique_ptr<uint8_t[]> data_;
    std::optional<std::chrono::steady_clock::time_point> started_;
};

} // namespace DeviceManagement
