/*
 * Spreads numbered tasks over a few threads and keeps the log in task order. Run either loops on
 * the calling thread or passes the work to RunHoldingLogs, whose workers draw indexes from one
 * shared counter and store the records of task i in logs[i]. Once the threads are joined, Run
 * releases those records by index. The thread starter is shared by the whole process.
 */
#include "core/TaskPool.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "core/StringConversions.h"

namespace
{
TaskPool::ThreadStarter& Starter()
{
    static TaskPool::ThreadStarter starter;
    return starter;
}
} // namespace

namespace
{
// Called inside the catch of a failed start; must not throw while threads are running.
void NoteShortStart(size_t started, size_t wanted) noexcept
{
    try
    {
        // Rethrowing works only because a handler is active in the caller. The outer try matters
        // because building the message can itself throw, and leaving a noexcept function would
        // terminate the process.
        std::string reason = "unknown error";
        try
        {
            throw;
        }
        catch (const std::exception& error)
        {
            reason = error.what();
        }
        catch (...)
        {
        }
        Logger::Log("TaskPool", __LINE__, "Run", LogWarning,
                    "Started " + std::to_string(started) + " of " + std::to_string(wanted) + " threads (" + reason +
                        "); the calling thread runs the rest.");
    }
    catch (...)
    {
    }
}
} // namespace

void TaskPool::SetThreadStarter(ThreadStarter starter)
{
    Starter() = std::move(starter);
}

std::string TaskPool::ThreadSetting()
{
    const char* text = std::getenv("QUILLON_SCAN_THREADS");
    return text != nullptr ? std::string(text) : std::string();
}

size_t TaskPool::ThreadCount(size_t tasks)
{
    if (tasks <= 1)
        return 1;
    size_t threads = 0;
    const std::string setting = ThreadSetting();
    // At most four digits keeps stoul within range. A setting of "0" or "12a" leaves threads at 0,
    // so the processor count applies.
    if (!setting.empty() && setting.size() <= 4 && IsDigits(setting))
        threads = static_cast<size_t>(std::stoul(setting));
    if (threads == 0)
    {
        // Read once: the C library reads a sysfs file for it each time.
        static const long online = sysconf(_SC_NPROCESSORS_ONLN);
        threads = online > 0 ? static_cast<size_t>(online) : 1;
    }
    return threads < tasks ? threads : tasks;
}

void TaskPool::RunHoldingLogs(size_t count, const std::function<void(size_t)>& task,
                              std::vector<std::vector<LogRecord>>& logs)
{
    // Sized before any thread starts, so each worker writes its own element without a lock.
    logs.assign(count, {});
    const size_t threads = ThreadCount(count);
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;

    auto worker = [&]() {
        for (;;)
        {
            // The atomic step gives each index to one worker.
            const size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            Logger::LogHold hold;
            try
            {
                task(i);
            }
            catch (...)
            {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
            }
            // Reached after a caught exception too, so a failing task still hands over its
            // records.
            logs[i] = hold.Take();
        }
    };

    if (threads <= 1)
    {
        worker();
    }
    else
    {
        std::vector<std::thread> pool;
        try
        {
            // Reserving first means push_back can't fail on growth while holding a running thread,
            // whose destruction unjoined would terminate the process.
            pool.reserve(threads - 1);
            // Counts from 1 because the calling thread is a worker too: 4 threads means 3 starts.
            for (size_t t = 1; t < threads; ++t)
                pool.push_back(Starter() ? Starter()(worker) : std::thread(worker));
        }
        catch (...)
        {
            // The tasks are handed out one by one, so the threads that did start and this one
            // share all of them: fewer threads, the same tasks and the same log.
            NoteShortStart(pool.size() + 1, threads);
        }
        worker();
        for (std::thread& thread : pool)
            thread.join();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TaskPool::Run(size_t count, const std::function<void(size_t)>& task)
{
    if (ThreadCount(count) <= 1)
    {
        for (size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    std::vector<std::vector<LogRecord>> logs;
    RunHoldingLogs(count, task, logs);
    for (const std::vector<LogRecord>& records : logs)
        Logger::Release(records);
}
