/*
 * Runs small known task sets through TaskPool and checks the thread count, the order of the log
 * records, how an exception comes back and what happens when threads cannot start. ThreadSetting
 * fixes the number of threads through an environment variable, and CapturedLog gives the records
 * back for comparison. The final test leaves the pool out and writes to one Logger from two
 * threads. Environment, thread starter and logger instance belong to the whole process, so a test
 * must undo its change before the next one runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/Logger.h"
#include "core/TaskPool.h"
#include "support/TempDirectory.h"
#include "tests/support/CapturedLog.h"

namespace
{
// Holds the setting for one scope. A null value removes the variable, since setenv needs a string.
// The destructor unsets it and does not bring back an earlier value, so two of these must not
// overlap.
class ThreadSetting
{
public:
    explicit ThreadSetting(const char* value)
    {
        if (value)
            setenv("QUILLON_SCAN_THREADS", value, 1);
        else
            unsetenv("QUILLON_SCAN_THREADS");
    }
    ~ThreadSetting() { unsetenv("QUILLON_SCAN_THREADS"); }
};
} // namespace

TEST(TaskPoolTest, ThreadCountIsBoundedByTasksAndTheSetting)
{
    struct Case
    {
        const char* setting;
        size_t tasks;
        size_t expected; // 0: the online processors, bounded by the tasks
    };
    // Zero tasks still give one thread, and "4" gives 4 for 10 tasks but 3 for 3. The last four
    // settings fall back to the processors, so 2 tasks give 1 or 2 depending on the machine.
    const Case cases[] = {
        {nullptr, 0, 1}, {nullptr, 1, 1}, {"4", 10, 4}, {"4", 3, 3}, {"1", 50, 1},
        {"0", 2, 0},     {"x", 2, 0},     {"-3", 2, 0}, {"99999", 2, 0},
    };
    for (const Case& c : cases)
    {
        ThreadSetting setting(c.setting);
        const size_t count = TaskPool::ThreadCount(c.tasks);
        if (c.expected != 0)
        {
            EXPECT_EQ(count, c.expected) << (c.setting ? c.setting : "unset") << " " << c.tasks;
        }
        else
        {
            EXPECT_GE(count, 1u);
            EXPECT_LE(count, c.tasks);
        }
    }
}

TEST(TaskPoolTest, HeldRecordsAreWrittenInTaskOrderWhateverOrderTasksEnd)
{
    // A thread for each task: all start together, so the later ones end first.
    ThreadSetting setting("6");
    QuillonTest::CapturedLog log(LogDebug);
    std::atomic<int> ended{0};
    // Each task writes its own element and the vector keeps its size, so no lock is needed.
    std::vector<int> endOrder(6, -1);
    TaskPool::Run(6, [&](size_t i) {
        Logger::Log("Test", 1, "Task", LogInfo, "start " + std::to_string(i));
        // Task 0 sleeps 90 ms and task 5 sleeps 15 ms. The cast keeps the subtraction signed.
        std::this_thread::sleep_for(std::chrono::milliseconds(15 * (6 - static_cast<int>(i))));
        Logger::Log("Test", 2, "Task", LogInfo, "end " + std::to_string(i));
        endOrder[i] = ended.fetch_add(1);
    });
    std::vector<std::string> messages;
    for (const LogRecord& record : log.records)
        messages.push_back(record.message);
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i)
    {
        expected.push_back("start " + std::to_string(i));
        expected.push_back("end " + std::to_string(i));
    }
    EXPECT_EQ(messages, expected);
    // Without this check the log comparison could pass merely because the tasks happened to end in
    // order.
    EXPECT_GT(endOrder[0], endOrder[5]);
}

TEST(TaskPoolTest, AFailingTaskLetsTheOthersEndAndIsReportedAfterwards)
{
    ThreadSetting setting("3");
    std::atomic<int> ran{0};
    EXPECT_THROW(TaskPool::Run(8,
                               [&](size_t i) {
                                   // The count rises before the throw, so the failing task is
                                   // counted too, and 8 means that no later task was dropped.
                                   ran.fetch_add(1);
                                   if (i == 2)
                                       throw std::runtime_error("task 2");
                               }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 8);
}

// A thread that cannot start (a task limit of the process or its cgroup) leaves the tasks to the
// threads that did and the calling one: every task runs once, the log reads the same, nothing
// ends the process.
TEST(TaskPoolTest, AThreadThatCannotStartLeavesItsTasksToTheOthers)
{
    // The installed starter refers to locals of the loop below, so it must be gone when the test
    // ends, even by an exception.
    struct StarterReset
    {
        ~StarterReset() { TaskPool::SetThreadStarter(nullptr); }
    } reset;
    // The calling thread is one of the 4, so three starts would be needed; each of these cases
    // falls short.
    for (const size_t startsAllowed : {size_t{0}, size_t{1}, size_t{2}})
    {
        SCOPED_TRACE(startsAllowed);
        ThreadSetting setting("4");
        size_t starts = 0;
        TaskPool::SetThreadStarter(
            [&](std::function<void()> work)
            {
                if (starts == startsAllowed)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                ++starts;
                return std::thread(std::move(work));
            });
        QuillonTest::CapturedLog log(LogDebug);
        std::vector<std::atomic<int>> ran(9);
        TaskPool::Run(9,
                      [&](size_t i)
                      {
                          ran[i].fetch_add(1);
                          Logger::Log("Test", 1, "Task", LogInfo, "task " + std::to_string(i));
                      });
        for (size_t i = 0; i < ran.size(); ++i)
            EXPECT_EQ(ran[i].load(), 1) << i;
        std::vector<std::string> tasks;
        bool warned = false;
        for (const LogRecord& record : log.records)
        {
            // Task records and the pool's own are told apart by file name. With one start allowed
            // the warning must begin with "Started 2 of 4 threads", the calling thread included.
            if (record.fileName == "Test")
                tasks.push_back(record.message);
            else if (record.fileName == "TaskPool")
                warned = record.message.find("Started " + std::to_string(startsAllowed + 1) + " of 4 threads") == 0;
        }
        std::vector<std::string> expected;
        for (int i = 0; i < 9; ++i)
            expected.push_back("task " + std::to_string(i));
        EXPECT_EQ(tasks, expected);
        EXPECT_TRUE(warned);
    }
}

TEST(LoggerThreads, RecordsFromTwoThreadsNeverInterleave)
{
    TempDirectory folder;
    const std::string path = folder.Path() + "/log.txt";
    Logger logger(path, true);
    Logger* previous = Logger::GetInstance();
    const int32_t previousLevel = Logger::GetLevel();
    Logger::SetInstance(&logger);
    Logger::SetLevel(LogDebug);

    const std::string a(3000, 'a');
    const std::string b(3000, 'b');
    const int each = 200;
    std::thread first([&] {
        for (int i = 0; i < each; ++i)
            Logger::Log("A", i, "First", LogInfo, a);
    });
    std::thread second([&] {
        for (int i = 0; i < each; ++i)
            Logger::Log("B", i, "Second", LogInfo, b);
    });
    first.join();
    second.join();
    // Both threads must be joined first, and the local logger must be out of use before it is
    // destroyed.
    Logger::SetInstance(previous);
    Logger::SetLevel(previousLevel);

    std::ifstream in(path);
    std::string line;
    int as = 0;
    int bs = 0;
    while (std::getline(in, line))
    {
        if (line.empty())
            continue;
        // The line must end in the whole run of 3000 letters. The size test comes first because
        // the subtraction would wrap on a shorter line.
        const bool isA = line.find(": A(") != std::string::npos && line.size() >= a.size() &&
                         line.compare(line.size() - a.size(), a.size(), a) == 0;
        const bool isB = line.find(": B(") != std::string::npos && line.size() >= b.size() &&
                         line.compare(line.size() - b.size(), b.size(), b) == 0;
        EXPECT_TRUE(isA || isB) << line.substr(0, 80);
        as += isA ? 1 : 0;
        bs += isB ? 1 : 0;
    }
    EXPECT_EQ(as, each);
    EXPECT_EQ(bs, each);
}
