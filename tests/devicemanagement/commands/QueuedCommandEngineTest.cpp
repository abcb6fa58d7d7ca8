/*
 * Exercises queued file transfers on the kernel's real asynchronous I/O, from spreading slots over
 * workers to completion, refusal and shutdown. A transfer with a completion record goes to a
 * worker, which later calls the record's two callbacks; without a record it runs synchronously.
 * The callbacks are plain functions, so they reach the running test through a static pointer that
 * the fixture sets. Scratch files serve transfers that finish by themselves, while empty pipes
 * hold a read in flight until the test writes to them. Tests wait for the queue before they read
 * the collected calls without the lock.
 */
#include <aio.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/QueuedCommandEngine.h"
#include "devicemanagement/commands/QueuedCommand_SendFile.h"
#include "devicemanagement/commands/QueuedCompletionRecord.h"

using namespace DeviceManagement;

namespace
{

// A scratch file with a known pattern, on the real kernel's asynchronous I/O.
class TempFile
{
public:
    explicit TempFile(size_t size)
    {
        // mkstemp writes the final name into this array, so it must be writable and path_ can be
        // set only after the call.
        char name[] = "/tmp/quillon-queue-XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        path_ = name;
        bytes_.resize(size);
        // The value is cut to one byte: 3, 10, 17 and so on, starting over every 256 bytes.
        for (size_t i = 0; i < size; ++i)
            bytes_[i] = static_cast<uint8_t>(i * 7 + 3);
        EXPECT_EQ(static_cast<ssize_t>(size), write(fd, bytes_.data(), size));
        close(fd);
    }
    ~TempFile() { unlink(path_.c_str()); }
    const std::string& Path() const { return path_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> ReadBack() const
    {
        // Reads through a fresh descriptor, so the result is what the file holds now, not the
        // bytes_ kept from its creation. The size stays that of the original file.
        std::vector<uint8_t> data(bytes_.size());
        int fd = open(path_.c_str(), O_RDONLY);
        EXPECT_EQ(static_cast<ssize_t>(data.size()), pread(fd, data.data(), data.size(), 0));
        close(fd);
        return data;
    }

private:
    std::string path_;
    std::vector<uint8_t> bytes_;
};

// Collects completions from the worker threads.
struct Completions
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, QueuedCompletionRecord>> calls; // callback number, record
    std::vector<std::vector<uint8_t>> data;                     // data seen by callback 1

    // A callback receives nothing but the record, so the collector has to be reachable from a
    // static. Only one can be active at a time.
    static Completions* current;
    static void One(QueuedCompletionRecord* record) { current->Add(1, *record); }
    static void Two(QueuedCompletionRecord* record) { current->Add(2, *record); }

    // Copies the record and its bytes under the lock, so tests can inspect them after the command
    // is gone. A negative byte count is taken as 0, which keeps the end of the range from lying
    // before its start.
    void Add(int which, const QueuedCompletionRecord& record)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(which, record);
        if (which == 1 && record.Data)
            data.emplace_back(record.Data, record.Data + std::max(record.BytesTransferred, 0));
        changed.notify_all();
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    // The two caller words differ, so a mix-up of them on the way to the callbacks would be
    // noticed.
    QueuedCompletionRecord Record() const
    {
        QueuedCompletionRecord record;
        record.Callback1 = &Completions::One;
        record.Callback2 = &Completions::Two;
        record.CallerWord1 = 0x1111;
        record.CallerWord2 = 0x2222;
        return record;
    }
};
Completions* Completions::current = nullptr;

class QueueTest : public ::testing::Test
{
protected:
    // The pointer is set before a test body can submit anything and cleared after the body's paths
    // and engines are destroyed.
    QueueTest() { Completions::current = &completions; }
    ~QueueTest() override { Completions::current = nullptr; }
    Completions completions;
};

TEST_F(QueueTest, StartQueueSpreadsTheSlotsOverTheWorkers)
{
    struct Case
    {
        uint32_t slots, workers;
        std::vector<uint32_t> expected;
    };
    // The remainder goes to the first workers: 10 over 4 is 2 each with 2 left, hence 3, 3, 2, 2.
    // Every worker gets at least one slot, so 2 over 4 yields four slots in all. With no workers
    // the slots are dropped.
    const Case cases[] = {
        {10, 4, {3, 3, 2, 2}}, {2, 4, {1, 1, 1, 1}}, {0, 1, {1}}, {7, 0, {}}, {32, 1, {32}},
    };
    CommandPath path;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.slots) + " over " + std::to_string(c.workers));
        // Starting again on the same path replaces the earlier workers; otherwise the counts would
        // pile up from case to case.
        path.StartQueue(c.slots, c.workers);
        std::vector<uint32_t> counts;
        for (size_t i = 0; i < path.GetQueueWorkerCount(); ++i)
            counts.push_back(path.GetQueueWorker(i)->GetSlotCount());
        EXPECT_EQ(c.expected, counts);
    }
    path.StopQueue();
    EXPECT_EQ(0u, path.GetQueueWorkerCount());
}

TEST_F(QueueTest, AQueuedReadCompletesOnceWithCallbackTwoFirst)
{
    TempFile file(16384);
    CommandPath path(file.Path());
    ASSERT_TRUE(path.IsOpen());
    path.StartQueue(4, 2);

    const QueuedCompletionRecord record = completions.Record();
    std::vector<uint8_t> ignored(4096);
    ASSERT_EQ(0, path.SendFile(4096, ProtocolFlags::DataIn, DataBuffer(ignored), &record));
    // Must come before the reads of completions.calls below, which take no lock: after it no
    // callback is still running.
    EXPECT_EQ(1, path.WaitForQueuedCommands());

    ASSERT_EQ(2u, completions.calls.size());
    EXPECT_EQ(2, completions.calls[0].first);
    EXPECT_EQ(1, completions.calls[1].first);
    for (const auto& [which, seen] : completions.calls)
    {
        SCOPED_TRACE(which);
        EXPECT_EQ(0, seen.Status);
        EXPECT_EQ(4096, seen.TransferLength);
        EXPECT_EQ(4096, seen.BytesTransferred);
        EXPECT_EQ(0x1111u, seen.CallerWord1);
        EXPECT_EQ(0x2222u, seen.CallerWord2);
    }
    // One entry for two callbacks, since Add keeps bytes for callback 1 only.
    ASSERT_EQ(1u, completions.data.size());
    EXPECT_EQ(std::vector<uint8_t>(file.Bytes().begin() + 4096, file.Bytes().begin() + 8192), completions.data[0]);
}

// Records the call before it throws, so the call still counts in the expected total.
void ThrowingOne(QueuedCompletionRecord* record)
{
    Completions::current->Add(1, *record);
    throw std::runtime_error("the command's work failed");
}
void ThrowingTwo(QueuedCompletionRecord* record)
{
    Completions::current->Add(2, *record);
    throw std::runtime_error("the command's work failed");
}

// A callback that throws on the completion thread fails its command (the callback after it hears
// EIO) and the worker goes on completing others; nothing ends the process.
TEST_F(QueueTest, ACallbackThatThrowsEndsItsCommandAsFailed)
{
    struct Case
    {
        const char* name;
        bool firstThrows;  // callback 2, called first
        bool secondThrows; // callback 1
        int secondStatus;
    };
    // Callback 2 runs first, so only its exception can change what the other one sees: callback 1
    // then gets EIO. When callback 1 throws, nobody is left to be told, and both have seen 0.
    const Case cases[] = {
        {"first throws", true, false, EIO},
        {"second throws", false, true, 0},
        {"both throw", true, true, EIO},
    };
    TempFile file(8192);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fixture lives through all cases, so the calls of the previous one have to go or the
        // indexes below would be off.
        completions.calls.clear();
        CommandPath path(file.Path());
        // With a single worker, the second command can complete only if the thread that met the
        // exception is still running.
        path.StartQueue(2, 1);
        QueuedCompletionRecord record = completions.Record();
        if (c.firstThrows)
            record.Callback2 = &ThrowingTwo;
        if (c.secondThrows)
            record.Callback1 = &ThrowingOne;
        std::vector<uint8_t> data(512);
        ASSERT_EQ(0, path.SendFile(0, ProtocolFlags::DataIn, DataBuffer(data), &record));
        // Waiting here fixes the order of the four calls: entries 0 and 1 belong to the throwing
        // command, 2 and 3 to the plain one.
        path.WaitForQueuedCommands();
        const QueuedCompletionRecord plain = completions.Record();
        ASSERT_EQ(0, path.SendFile(512, ProtocolFlags::DataIn, DataBuffer(data), &plain));
        path.WaitForQueuedCommands();
        path.StopQueue();
        ASSERT_EQ(4u, completions.calls.size());
        EXPECT_EQ(2, completions.calls[0].first);
        EXPECT_EQ(0, completions.calls[0].second.Status);
        EXPECT_EQ(1, completions.calls[1].first);
        EXPECT_EQ(c.secondStatus, completions.calls[1].second.Status);
        // The next command completes as usual.
        EXPECT_EQ(0, completions.calls[2].second.Status);
        EXPECT_EQ(0, completions.calls[3].second.Status);
    }
}

TEST_F(QueueTest, ManyTransfersOverSeveralWorkersEachCompleteExactlyOnce)
{
    TempFile file(64 * 512);
    CommandPath path(file.Path());
    // Five slots over three workers make 2, 2 and 1. The 64 transfers far outnumber them, so slots
    // have to be reused while the loop is still submitting.
    path.StartQueue(5, 3);
    const QueuedCompletionRecord record = completions.Record();

    // Writes of a new pattern, then reads of it back.
    std::vector<uint8_t> pattern(512);
    for (int i = 0; i < 64; ++i)
    {
        // The one buffer is refilled while earlier writes may still be in flight. Block i can be
        // relied on to hold i only if each queued write has its own copy of the bytes.
        std::memset(pattern.data(), i, pattern.size());
        ASSERT_EQ(0, path.SendFile(static_cast<uint64_t>(i) * 512, ProtocolFlags::DataOut, DataBuffer(pattern),
                                   &record));
    }
    path.WaitForQueuedCommands();
    // 64 transfers with two callbacks each. A lost or repeated completion changes the total.
    EXPECT_EQ(128u, completions.Count());
    std::vector<uint8_t> written = file.ReadBack();
    // Looks at the last byte of each block; for i = 63 that is 63 * 512 + 511 = 32767, the end of
    // the file.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(i, written[static_cast<size_t>(i) * 512 + 511]) << i;
    for (const auto& [which, seen] : completions.calls)
    {
        ASSERT_EQ(0, seen.Status);
        ASSERT_EQ(512, seen.BytesTransferred);
    }
    path.StopQueue();
}

TEST_F(QueueTest, ARefusedSubmissionCompletesAtOnceAsAFailure)
{
    // A path whose node did not open: the transfer cannot even be submitted.
    CommandPath closed("/nonexistent/quillon-node");
    ASSERT_FALSE(closed.IsOpen());
    closed.StartQueue(2, 1);
    const QueuedCompletionRecord record = completions.Record();
    std::vector<uint8_t> data(512);
    EXPECT_EQ(4, closed.SendFile(0, ProtocolFlags::DataIn, DataBuffer(data), &record));
    // Completed before SendFile returned, never left in a slot.
    ASSERT_EQ(2u, completions.Count());
    for (const auto& [which, seen] : completions.calls)
    {
        EXPECT_EQ(EBADF, seen.Status);
        EXPECT_EQ(0, seen.BytesTransferred);
    }
    EXPECT_EQ(1, closed.WaitForQueuedCommands());

    // A request the OS refuses at submission (an invalid priority) goes the same way.
    TempFile file(4096);
    CommandPath path(file.Path());
    // Fills its control block by hand to get a request that is refused: a negative aio_reqprio is
    // invalid and yields EINVAL. The path must be open, because its handle is dereferenced here.
    struct RefusedCommand : QueuedCommand
    {
        RefusedCommand(CommandPath* owner, const QueuedCompletionRecord& record)
            : QueuedCommand(owner, ProtocolFlags::DataIn, nullptr, 512, record)
        {
            controlBlock_.aio_fildes = *owner->GetHandle();
            controlBlock_.aio_buf = record_.Data;
            controlBlock_.aio_nbytes = 512;
            controlBlock_.aio_reqprio = -1;
        }
        int32_t Submit(uint64_t) override
        {
            int32_t status = owner_->SendFileCore(0, flags_, DataBuffer(record_.Data, 512), &controlBlock_);
            // errno has to be read straight after the call, before another library call can change
            // it.
            record_.Status = errno;
            return status;
        }
        std::string GetName() const override { return "Refused"; }
        uint64_t GetElapsedTime() const override { return 0; }
    };
    QueuedCommandEngine engine(1);
    int32_t status = 0;
    // True means the engine took the command, not that the transfer started; the outcome of the
    // submission comes back in status.
    ASSERT_TRUE(engine.Submit(new RefusedCommand(&path, record), &status));
    EXPECT_EQ(129, status);
    ASSERT_EQ(4u, completions.Count());
    // Entries 0 and 1 came from the closed path, 2 and 3 from this command, so 3 is its last
    // callback.
    EXPECT_EQ(EINVAL, completions.calls[3].second.Status);
    // The slot stayed free.
    int fds[2];
    // The engine has one slot. A read on an empty pipe needs it for as long as it is in flight, so
    // its acceptance shows that the refused command did not keep the slot.
    ASSERT_EQ(0, pipe(fds));
    CommandPath pipePath;
    pipePath.SetHandle(fds[0]);
    auto* reading = new QueuedCommand_SendFile(&pipePath, 0, ProtocolFlags::DataIn, nullptr, 8, record);
    ASSERT_TRUE(engine.Submit(reading, &status));
    EXPECT_EQ(140, status);
    ASSERT_EQ(8, write(fds[1], "12345678", 8));
    engine.WaitForAll();
    close(fds[1]);
}

TEST_F(QueueTest, AFullWorkerTakesNoMoreUntilASlotFrees)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    CommandPath path;
    path.SetHandle(fds[0]);
    const QueuedCompletionRecord record = completions.Record();

    QueuedCommandEngine engine(1);
    EXPECT_EQ(1u, engine.GetSlotCount());
    int32_t status = 0;
    ASSERT_TRUE(engine.Submit(new QueuedCommand_SendFile(&path, 0, ProtocolFlags::DataIn, nullptr, 4, record), &status));
    EXPECT_EQ(140, status);
    auto* second = new QueuedCommand_SendFile(&path, 0, ProtocolFlags::DataIn, nullptr, 4, record);
    // On false the command still belongs to the caller, which is why the same object can be
    // submitted again further down.
    EXPECT_FALSE(engine.Submit(second, &status));

    // The pipe has no data yet, so the read is still in flight.
    EXPECT_EQ(0u, completions.Count());
    // These four bytes let the first read finish, and that frees the only slot.
    ASSERT_EQ(4, write(fds[1], "abcd", 4));
    engine.WaitForAll();
    ASSERT_EQ(2u, completions.Count());
    EXPECT_EQ(std::vector<uint8_t>({'a', 'b', 'c', 'd'}), completions.data[0]);

    ASSERT_TRUE(engine.Submit(second, &status));
    ASSERT_EQ(4, write(fds[1], "efgh", 4));
    engine.WaitForAll();
    EXPECT_EQ(4u, completions.Count());
    close(fds[1]);
}

// The callback has no argument that leads to the engine. Both globals are atomic because the test
// thread and a worker thread use them.
std::atomic<QueuedCommandEngine*> g_engine{nullptr};
std::atomic<bool> g_threw{false};
void StopFromCallback(QueuedCompletionRecord*)
{
    try
    {
        g_engine.load()->Stop();
    }
    catch (const std::system_error& error)
    {
        // The message is checked too, so a system_error with another text leaves g_threw false and
        // the test fails.
        g_threw = std::string(error.what()).find("trying joining itself") != std::string::npos;
    }
}

TEST_F(QueueTest, StoppingFromACallbackIsRefused)
{
    TempFile file(512);
    CommandPath path(file.Path());
    QueuedCommandEngine engine(2);
    g_engine = &engine;
    g_threw = false;
    QueuedCompletionRecord record;
    record.Callback1 = &StopFromCallback;
    int32_t status = 0;
    ASSERT_TRUE(engine.Submit(new QueuedCommand_SendFile(&path, 0, ProtocolFlags::DataIn, nullptr, 512, record), &status));
    // The callback has to be finished before g_threw is read. The Stop after that comes from the
    // test's own thread and is the one that really ends the worker.
    engine.WaitForAll();
    EXPECT_TRUE(g_threw.load());
    engine.Stop();
    g_engine = nullptr;
}

TEST_F(QueueTest, SynchronousTransfersWaitAndCheckTheLength)
{
    TempFile file(8192);
    CommandPath path(file.Path());
    struct Case
    {
        const char* name;
        uint64_t offset;
        uint32_t length;
        int32_t expected;
    };
    // The file has 8192 bytes. A read of 512 at 8000 finds only 192, and one at 9000 finds none;
    // both count as failures, not as short successes.
    const Case cases[] = {
        {"whole read", 0, 4096, 0},
        {"read at an offset", 4096, 4096, 0},
        {"short read at the end", 8000, 512, 129},
        {"read past the end", 9000, 512, 129},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data(c.length);
        // Without a record the transfer runs synchronously, also on a path with workers.
        path.StartQueue(2, 1);
        EXPECT_EQ(c.expected, path.SendFile(c.offset, ProtocolFlags::DataIn, DataBuffer(data), nullptr));
        // The contents are compared only after a full read, since a failed one does not fill the
        // buffer.
        if (c.expected == 0)
        {
            EXPECT_EQ(0, std::memcmp(data.data(), file.Bytes().data() + c.offset, c.length));
        }
    }
    EXPECT_EQ(0u, completions.Count());

    std::vector<uint8_t> data(512, 0xEE);
    EXPECT_EQ(0, path.SendFileCore(512, ProtocolFlags::DataOut, DataBuffer(data), nullptr));
    // A write of 512 bytes at offset 512 ends at 1023, so this is the last byte it had to reach.
    EXPECT_EQ(0xEE, file.ReadBack()[1023]);
    // A null buffer with a length is refused with a status of its own, different from that of a
    // path that is not open.
    EXPECT_EQ(141, path.SendFileCore(0, ProtocolFlags::DataIn, DataBuffer(nullptr, 16), nullptr));
    CommandPath closed;
    EXPECT_EQ(4, closed.SendFileCore(0, ProtocolFlags::DataIn, DataBuffer(data), nullptr));

    // With a control block the call only submits.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    CommandPath pipePath;
    pipePath.SetHandle(fds[0]);
    uint8_t byte = 0;
    // The control block and the byte must stay in place until the request has finished, because
    // the asynchronous read refers to both.
    aiocb request{};
    request.aio_fildes = fds[0];
    request.aio_buf = &byte;
    request.aio_nbytes = 1;
    EXPECT_EQ(140, pipePath.SendFileCore(0, ProtocolFlags::DataIn, DataBuffer(&byte, 1), &request));
    ASSERT_EQ(1, write(fds[1], "x", 1));
    const aiocb* list[1] = {&request};
    // aio_suspend can return early, for instance on a signal, so the state is asked again each
    // time. aio_return may be called only once the request is no longer in progress.
    while (aio_error(&request) == EINPROGRESS)
        aio_suspend(list, 1, nullptr);
    EXPECT_EQ(1, aio_return(&request));
    EXPECT_EQ('x', byte);
    // Copied from a finished request with only the priority changed, so the refusal can come from
    // nothing else.
    aiocb refused = request;
    refused.aio_reqprio = -1;
    EXPECT_EQ(129, pipePath.SendFileCore(0, ProtocolFlags::DataIn, DataBuffer(&byte, 1), &refused));
    close(fds[1]);
}

} // namespace
