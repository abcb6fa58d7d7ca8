/*
 * Fills a POSIX asynchronous I/O control block for one transfer at a byte offset and hands it to
 * the owning path on submission. The constructor takes buffer and size from the record kept by the
 * base class, and Submit starts the clock before the hand-over, so the elapsed time includes the
 * submission itself. A refused submission leaves an error number in the record.
 */
#include "devicemanagement/commands/QueuedCommand_SendFile.h"

#include <cerrno>

#include "core/Status.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/DataBuffer.h"

namespace DeviceManagement
{

QueuedCommand_SendFile::QueuedCommand_SendFile(CommandPath* owner, uint64_t offset, uint8_t protocolFlags,
                                               const void* source, int32_t length,
                                               const QueuedCompletionRecord& record)
    : QueuedCommand(owner, protocolFlags, source, length, record), offset_(offset)
{
    int* handle = GetOwnerHandle();
    controlBlock_.aio_fildes = handle ? *handle : -1;
    controlBlock_.aio_offset = static_cast<off_t>(offset);
    controlBlock_.aio_nbytes = static_cast<size_t>(record_.TransferLength);
    controlBlock_.aio_buf = record_.Data;
    controlBlock_.aio_sigevent.sigev_notify = SIGEV_NONE;
}

int32_t QueuedCommand_SendFile::Submit(uint64_t)
{
    StartClock();
    if (!owner_)
    {
        record_.Status = EBADF;
        return Status::CommunicationFailed;
    }
    // Cleared so that an error left by an earlier call is not taken for this one's. When it stays
    // 0, CommunicationFailed becomes EBADF and another failing status EIO.
    errno = 0;
    int32_t status = owner_->SendFileCore(
        offset_, flags_, DataBuffer(record_.Data, static_cast<uint32_t>(record_.TransferLength)), &controlBlock_);
    if (status != Status::InFlight && status != Status::Success)
    {
        // Never submitted: the record carries why, so the command cannot pass for a success.
        int error = errno;
        record_.Status = error != 0 ? error : (status == Status::CommunicationFailed ? EBADF : EIO);
    }
    return status;
}

uint64_t QueuedCommand_SendFile::GetElapsedTime() const
{
    return ElapsedSinceStart();
}

} // namespace DeviceManagement
