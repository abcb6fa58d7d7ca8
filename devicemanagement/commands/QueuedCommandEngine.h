#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace DeviceManagement
{

class QueuedCommand;

// One queue worker: a fixed set of command slots watched by one completion thread. A command
// placed in a slot is completed exactly once: the thread takes it out when its asynchronous
// request has ended, fills in the record (status = the request's error number, bytes
// transferred, elapsed milliseconds), calls callback 2 then callback 1 with a copy, and deletes
// it. Submissions of all workers are serialised by one process-wide mutex.
class QueuedCommandEngine
{
public:
    QueuedCommandEngine();                          // 32 slots
    explicit QueuedCommandEngine(uint32_t slotCount); // 0 becomes 1
    // Stop. Never destroy an engine, nor wait on it, from one of its own callbacks.
    ~QueuedCommandEngine();
    QueuedCommandEngine(const QueuedCommandEngine&) = delete;
    QueuedCommandEngine& operator=(const QueuedCommandEngine&) = delete;

    // Starts the completion thread (throws std::system_error when it cannot).
    void Start();
    // Offers `command` to the first free slot. False: no free slot (or stopping); the command
    // stays the caller's. True: the engine took it, and `status` receives its submission status:
    // 140 in flight or 0 already complete (both completed later by the thread), or the refusal
    // 129, in which case the command was completed at once with the OS error number as its
    // record status, its callbacks called on this thread, and deleted.
    bool Submit(QueuedCommand* command, int32_t* status = nullptr);
    uint32_t GetSlotCount() const { return slotCount_; }
    // Returns Drained when every slot is free.
    int32_t WaitForAll();
    // WaitForAll's answer (not a status code).
    static constexpr int32_t Drained = 1;
    // Lets the thread finish every command in flight, joins it and releases the slots. Throws
    // std::system_error when called from the completion thread itself (a callback).
    void Stop();

    // Completes a command taken from its slot: the record gets `errorState` and the elapsed
    // time, the callbacks are called, the command is deleted.
    static void CompleteCommand(int errorState, QueuedCommand* command);
    // Calls the two callbacks with a copy of the record and deletes the command.
    static void NotifyAndDelete(QueuedCommand* command);

private:
    void CompletionLoop();
    bool AnyOccupied() const;
    void Wake();

    uint32_t slotCount_;
    std::unique_ptr<uint64_t[]> values_;
    std::unique_ptr<std::atomic<QueuedCommand*>[]> slots_;
    std::thread thread_;
    // Per worker: stopping one never ends the loop of another.
    std::atomic<bool> stop_{false};
    // Commands taken and not yet completed (callbacks included).
    std::atomic<uint32_t> busy_{0};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
};

} // namespace DeviceManagement
