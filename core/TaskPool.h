#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/Logger.h"

// Runs independent tasks side by side on a small bounded set of threads, for work that waits on
// drives (the scan identifies every drive; each answers on its own). Task i's log records are
// held and handed to the logger in task order once every task has ended, so the log reads as a
// sequential run's would. Tasks must not touch each other's data.
class TaskPool
{
public:
    // How many threads a run of `tasks` tasks uses: the online processors, never more than the
    // tasks, at least one. QUILLON_SCAN_THREADS (a number from 1; 1 runs everything on the
    // calling thread, for debugging) replaces the processor count.
    static size_t ThreadCount(size_t tasks);

    // Runs task(0) ... task(count - 1) and returns when all have ended; their log records are
    // written in task order before it returns. With one thread the tasks run in order on the
    // calling thread and log as they go. An exception from a task is thrown again here after
    // every thread has ended.
    static void Run(size_t count, const std::function<void(size_t)>& task);

    // As Run, but task i's held records are returned in logs[i] instead of written, for a caller
    // that interleaves them with records of its own.
    static void RunHoldingLogs(size_t count, const std::function<void(size_t)>& task,
                               std::vector<std::vector<LogRecord>>& logs);

    // The environment text of the thread setting, or "" (tests set it through this).
    static std::string ThreadSetting();

    // Starts one worker thread. A start that throws (a task limit of the process or its cgroup,
    // no memory) ends the starting: the threads already running are joined and the calling thread
    // runs the tasks left. Tests replace it to make a start fail; null puts std::thread back.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    static void SetThreadStarter(ThreadStarter starter);
};
