/*
 * Gives an asynchronous command its own zeroed buffer, points the completion record at it, and
 * times the command from the moment StartClock is called.
 */
#include "devicemanagement/commands/QueuedCommand.h"

#include <cstring>

#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/ProtocolFlags.h"

namespace DeviceManagement
{

QueuedCommand::QueuedCommand(CommandPath* owner, uint8_t protocolFlags, const void* source, int32_t length,
                             const QueuedCompletionRecord& record)
    : record_(record), flags_(protocolFlags), owner_(owner)
{
    if (length < 0)
        length = 0;
    // One byte at least, so the record never points at nothing.
    data_ = std::make_unique<uint8_t[]>(static_cast<size_t>(length) + 1);
    // A length of 512 allocates and clears 513 bytes, while TransferLength still reports 512.
    std::memset(data_.get(), 0, static_cast<size_t>(length) + 1);
    if ((protocolFlags & ProtocolFlags::DataOut) && source && length > 0)
        std::memcpy(data_.get(), source, static_cast<size_t>(length));
    // The copied record still holds the caller's pointer and length, so both are replaced to
    // describe the owned buffer.
    record_.Data = data_.get();
    record_.TransferLength = length;
}

QueuedCommand::~QueuedCommand() = default;

int* QueuedCommand::GetOwnerHandle() const
{
    return owner_ ? owner_->GetHandle() : nullptr;
}

void QueuedCommand::StartClock()
{
    started_ = std::chrono::steady_clock::now();
}

uint64_t QueuedCommand::ElapsedSinceStart() const
{
    if (!started_)
        return 0;
    // The steady clock keeps a change of the system time from making this negative.
    auto elapsed = std::chrono::steady_clock::now() - *started_;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

} // namespace DeviceManagement
