#pragma once

#include <cstdint>
#include <string>

#include "devicemanagement/commands/QueuedCommand.h"

namespace DeviceManagement
{

// A read or write of the owner's node at a byte offset through POSIX asynchronous I/O.
class QueuedCommand_SendFile : public QueuedCommand
{
public:
    // The owner should hold an open handle; without one the submission is refused.
    QueuedCommand_SendFile(CommandPath* owner, uint64_t offset, uint8_t protocolFlags, const void* source,
                           int32_t length, const QueuedCompletionRecord& record);

    // The slot value is not used.
    int32_t Submit(uint64_t slotValue) override;
    std::string GetName() const override { return "SendFile Command"; }
    uint64_t GetElapsedTime() const override;
    uint64_t GetOffset() const { return offset_; }

private:
    uint64_t offset_;
};

} // namespace DeviceManagement
