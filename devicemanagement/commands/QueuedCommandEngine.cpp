/*
 * Takes asynchronous commands into a fixed array of atomic slots and completes them on one polling
 * thread. Submit starts a command and publishes its pointer in a free slot; CompletionLoop polls
 * the control block, empties the slot and hands the command on for its callbacks and deletion. The
 * busy count spans publication to the end of the callbacks, which is what WaitForAll waits on. The
 * thread sleeps under the wake mutex when no slot is occupied. Stop drains the slots and frees the
 * arrays, after which Start can build them again.
 */
#include "devicemanagement/commands/QueuedCommandEngine.h"

#include <aio.h>

#include <cerrno>
#include <exception>
#include <string>
#include <system_error>

#include "core/Logger.h"
#include "core/Status.h"
#include "devicemanagement/commands/QueuedCommand.h"

namespace DeviceManagement
{

namespace
{

// Serialises the submissions of every worker in the process.
std::mutex& SubmitMutex()
{
    static std::mutex mutex;
    return mutex;
}

void LogThrowingCallback(const char* reason) noexcept
{
    // Building the message can itself throw, and an exception leaving a noexcept function would
    // end the process.
    try
    {
        Logger::Log("QueuedCommandEngine", __LINE__, "NotifyAndDelete", LogError,
                    std::string("A completion callback threw (") + reason + "); the command ends as failed.");
    }
    catch (...)
    {
    }
}

// Runs one callback of a command; an exception from it ends the command as failed instead of
// ending the process from the completion thread. Returns false when the callback threw.
bool CallGuarded(QueuedCallback callback, const QueuedCompletionRecord& record, int32_t status) noexcept
{
    try
    {
        // Each callback gets a fresh copy, so what one writes to the record is not seen by the
        // next.
        QueuedCompletionRecord copy = record;
        copy.Status = status;
        callback(&copy);
        return true;
    }
    catch (const std::exception& error)
    {
        LogThrowingCallback(error.what());
    }
    catch (...)
    {
        LogThrowingCallback("unknown error");
    }
    return false;
}

} // namespace

QueuedCommandEngine::QueuedCommandEngine() : QueuedCommandEngine(32) {}

QueuedCommandEngine::QueuedCommandEngine(uint32_t slotCount) : slotCount_(slotCount == 0 ? 1 : slotCount)
{
    Start();
}

QueuedCommandEngine::~QueuedCommandEngine()
{
    Stop();
}

void QueuedCommandEngine::Start()
{
    // A joinable thread means the engine is already running, and its arrays must not be replaced
    // under the loop.
    if (thread_.joinable())
        return;
    values_ = std::make_unique<uint64_t[]>(slotCount_);
    slots_ = std::make_unique<std::atomic<QueuedCommand*>[]>(slotCount_);
    for (uint32_t i = 0; i < slotCount_; ++i)
    {
        values_[i] = 0;
        slots_[i].store(nullptr);
    }
    stop_ = false;
    busy_ = 0;
    thread_ = std::thread(&QueuedCommandEngine::CompletionLoop, this);
}

bool QueuedCommandEngine::AnyOccupied() const
{
    for (uint32_t i = 0; i < slotCount_; ++i)
        if (slots_[i].load() != nullptr)
            return true;
    return false;
}

void QueuedCommandEngine::Wake()
{
    {
        // Passing through the mutex closes a gap: without it, the notification could fall between
        // the loop's test of the slots and its sleep, and be lost.
        std::lock_guard<std::mutex> lock(wakeMutex_);
    }
    wake_.notify_all();
}

bool QueuedCommandEngine::Submit(QueuedCommand* command, int32_t* status)
{
    if (!command)
        return false;
    QueuedCommand* refused = nullptr;
    {
        // Held from the slot search to the store, so two submitters cannot pick the same slot. The
        // command's own Submit runs under it too, so a slow one delays the other engines.
        std::lock_guard<std::mutex> lock(SubmitMutex());
        if (stop_ || !thread_.joinable() || !slots_)
            return false;
        uint32_t free = slotCount_;
        for (uint32_t i = 0; i < slotCount_; ++i)
        {
            if (slots_[i].load() == nullptr)
            {
                free = i;
                break;
            }
        }
        if (free == slotCount_)
            return false;

        int32_t result = command->Submit(values_[free]);
        if (status)
            *status = result;
        if (result == Status::InFlight || result == Status::Success)
        {
            // A command that is already complete still goes through a slot, and CompleteCommand
            // later writes both of these fields again.
            if (result != Status::InFlight)
            {
                command->Record().Status = 0;
                command->Record().ElapsedTime = static_cast<uint32_t>(command->GetElapsedTime() / 1000);
            }
            // Counted before the pointer is visible: the loop could otherwise finish the command
            // first and take the count from 0 to 4294967295. Once the pointer is stored, the
            // command may be deleted at any moment and must not be touched here.
            ++busy_;
            slots_[free].exchange(command);
        }
        else
        {
            // The OS never took the request: there is nothing to wait for, and a slot would
            // later read the untouched control block as a success.
            refused = command;
        }
    }
    // Done after the submission mutex is released, because a callback that submits another command
    // would otherwise deadlock on it.
    if (refused)
    {
        refused->Record().BytesTransferred = 0;
        // Microseconds become whole milliseconds, rounded down: 2500 gives 2.
        refused->Record().ElapsedTime = static_cast<uint32_t>(refused->GetElapsedTime() / 1000);
        NotifyAndDelete(refused);
        return true;
    }
    Wake();
    return true;
}

void QueuedCommandEngine::CompletionLoop()
{
    for (;;)
    {
        bool occupied = false;
        for (uint32_t i = 0; i < slotCount_; ++i)
        {
            QueuedCommand* command = slots_[i].load();
            if (!command)
                continue;
            occupied = true;
            int errorState = aio_error(&command->ControlBlock());
            if (errorState == EINPROGRESS)
                continue;
            // The slot is emptied before the callbacks run, so a callback can submit a new command
            // into it.
            command = slots_[i].exchange(nullptr);
            if (!command)
                continue;
            // The result of a finished request may be collected just once, so this follows the
            // EINPROGRESS test.
            command->Record().BytesTransferred = static_cast<int32_t>(aio_return(&command->ControlBlock()));
            CompleteCommand(errorState, command);
            {
                // Lowering the count under the mutex keeps WaitForAll from missing the change
                // between its test and its sleep.
                std::lock_guard<std::mutex> lock(wakeMutex_);
                --busy_;
            }
            drained_.notify_all();
        }
        if (occupied)
        {
            // Requests in flight: look again at once, as latency matters more than a core.
            std::this_thread::yield();
            continue;
        }
        std::unique_lock<std::mutex> lock(wakeMutex_);
        // A stop request alone does not end the loop; occupied slots are completed first.
        if (stop_ && !AnyOccupied())
            break;
        wake_.wait(lock, [this] { return stop_.load() || AnyOccupied(); });
        if (stop_ && !AnyOccupied())
            break;
    }
}

int32_t QueuedCommandEngine::WaitForAll()
{
    std::unique_lock<std::mutex> lock(wakeMutex_);
    drained_.wait(lock, [this] { return busy_.load() == 0; });
    return Drained;
}

void QueuedCommandEngine::Stop()
{
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "trying joining itself");
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();

    // The loop ends only after a pass without commands; anything left got in afterwards.
    for (uint32_t i = 0; i < slotCount_; ++i)
    {
        QueuedCommand* command = slots_[i].exchange(nullptr);
        if (!command)
            continue;
        aiocb& request = command->ControlBlock();
        aio_cancel(request.aio_fildes, &request);
        // A cancelled request may still be in progress, and its buffer must outlive it. The
        // suspend can return early on a signal, hence the loop.
        while (aio_error(&request) == EINPROGRESS)
        {
            const aiocb* list[1] = {&request};
            aio_suspend(list, 1, nullptr);
        }
        command->Record().BytesTransferred = static_cast<int32_t>(aio_return(&request));
        CompleteCommand(aio_error(&request), command);
        std::lock_guard<std::mutex> lock(wakeMutex_);
        --busy_;
    }
    drained_.notify_all();
    values_.reset();
    slots_.reset();
    stop_ = false;
}

void QueuedCommandEngine::CompleteCommand(int errorState, QueuedCommand* command)
{
    if (!command)
        return;
    command->Record().Status = errorState;
    command->Record().ElapsedTime = static_cast<uint32_t>(command->GetElapsedTime() / 1000);
    NotifyAndDelete(command);
}

void QueuedCommandEngine::NotifyAndDelete(QueuedCommand* command)
{
    if (!command)
        return;
    const QueuedCompletionRecord& record = command->Record();
    // With status 0, a throw in Callback2 makes Callback1 receive EIO; a status that is already
    // nonzero is passed on unchanged.
    int32_t status = record.Status;
    // A callback that throws failed the command's work: the one after it hears of a failure.
    if (record.Callback2 && !CallGuarded(record.Callback2, record, status) && status == 0)
        status = EIO;
    if (record.Callback1)
        CallGuarded(record.Callback1, record, status);
    // The record is a reference into the command, so deletion comes last.
    delete command;
}

} // namespace DeviceManagement
