/*
 * Follows log records from the call to the bytes in the file: level filter, line format, markup
 * removal, truncating or appending, and holding records back for later release. The current
 * logger, the level and the omit-location flag are process-wide, so a test creates a Logger on a
 * temporary file, installs its address and sets a level before it logs. The fixture resets all
 * three afterwards. Other tests look at the open descriptor itself: it is opened once, kept for
 * the logger's lifetime, and refused for links and FIFOs.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "support/TempDirectory.h"
#include "core/FileSystem.h"
#include "core/Logger.h"

namespace
{

// The line without its time stamp "[HH:MM:SS:00] ", or a note when the stamp is malformed.
std::string AfterStamp(const std::string& line)
{
    // In the shape, 'd' accepts any digit and every other character must match itself, including
    // the fixed "00" and the final space. The stamp is 14 characters long, so "[09:15:02:00] TEST:
    // hello" gives "TEST: hello". The notes returned for a bad line make the caller's comparison
    // fail with a readable reason.
    const std::string shape = "[dd:dd:dd:00] ";
    if (line.size() < shape.size())
    {
        return "<no stamp>";
    }
    for (std::size_t i = 0; i < shape.size(); ++i)
    {
        bool ok = shape[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == shape[i];
        if (!ok)
        {
            return "<bad stamp>";
        }
    }
    return line.substr(shape.size());
}

// Every test leaves the process-wide logger as it found it: off.
class LoggerTest : public ::testing::Test
{
protected:
    // GoogleTest runs this even when a fatal assertion ended the test early. By then the loggers
    // local to the test body are destroyed, so the installed address must be cleared before
    // anything logs again.
    void TearDown() override
    {
        Logger::SetInstance(nullptr);
        Logger::SetLevel(0);
        Logger::SetOmitLocation(false);
    }

    // Splits the file at its line feeds and keeps empty lines, so "\na\n" gives "" and "a". Text
    // after the last line feed is not returned but fails the check at the end.
    std::vector<std::string> Lines(const std::string& name) const
    {
        std::vector<std::string> lines;
        std::string text = dir.Read(name);
        std::size_t start = 0;
        std::size_t end;
        while ((end = text.find('\n', start)) != std::string::npos)
        {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(start, text.size()) << "the file must end with a line feed";
        return lines;
    }

    // GoogleTest builds a new fixture object for each test, so tests can reuse file names such as
    // "log.txt" without meeting each other's content.
    TempDirectory dir;
};

TEST_F(LoggerTest, LineFormat)
{
    Logger logger(dir.File("log.txt"), false);
    Logger::SetInstance(&logger);
    Logger::SetLevel(5);
    Logger::Log("Example", 12, "Run", LogWarning, "text");
    Logger::Log("CommandPath", 7, "SendOpcodeCore", LogError, "TRANS_ioctl <c:LIGHTRED>failed</c>");
    Logger::SetOmitLocation(true);
    Logger::Log("Example", 13, "Run", LogInfo, "no location");

    std::vector<std::string> lines = Lines("log.txt");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(AfterStamp(lines[0]), "WARNING: Example(12): Run: text");
    // Level names are padded to seven characters, which lines up the text after them. The TRANS_
    // marker and the colour tags are removed before the line is written.
    EXPECT_EQ(AfterStamp(lines[1]), "ERROR  : CommandPath(7): SendOpcodeCore: ioctl failed");
    EXPECT_EQ(AfterStamp(lines[2]), "INFO   : no location");
}

TEST_F(LoggerTest, LevelFilterAndNoLogger)
{
    // Nothing without a logger, whatever the level.
    Logger::SetLevel(5);
    Logger::Log("F", 1, "f", LogError, "lost");

    Logger logger(dir.File("levels.txt"), false);
    Logger::SetInstance(&logger);
    Logger::SetLevel(0);
    // At level 0 even errors are dropped, although a logger is installed.
    for (int level = LogError; level <= LogDebug; ++level)
    {
        Logger::Log("F", 1, "f", level, "dropped");
    }
    // A record passes when its level is not above the one set: with 3, LogInfo (3) is kept and
    // LogDebug (4) is dropped.
    Logger::SetLevel(3);
    Logger::Log("F", 1, "f", LogDebug, "dropped");
    Logger::Log("F", 1, "f", LogInfo, "kept");
    EXPECT_EQ(Logger::GetLevel(), 3);

    std::vector<std::string> lines = Lines("levels.txt");
    // A single line also proves that "lost", logged before a logger was installed, was not saved
    // up for the next one.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("INFO   : F(1): f: kept"), std::string::npos);
}

TEST_F(LoggerTest, LevelTexts)
{
    struct Case
    {
        int32_t level;
        std::string text;
    };
    // Values outside 1 to 4 give an empty text, on both sides of the range.
    const std::vector<Case> cases = {
        {1, "ERROR  "}, {2, "WARNING"}, {3, "INFO   "}, {4, "DEBUG  "}, {0, ""}, {5, ""}, {-1, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Logger::LevelText(c.level), c.text) << c.level;
    }
}

TEST_F(LoggerTest, TruncateAndAppend)
{
    const std::string path = dir.Write("old.txt", "earlier run\n");
    {
        Logger appending(path, false);
        Logger::SetInstance(&appending);
        Logger::SetLevel(5);
        Logger::Log("F", 2, "f", LogInfo, "second run");
    }
    std::vector<std::string> lines = Lines("old.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier run");

    // The inner block has ended, so the first logger is gone before the same file is opened again,
    // this time truncating. The constructor alone leaves one line feed, before any record is
    // written.
    Logger truncating(path, true);
    EXPECT_EQ(dir.Read("old.txt"), "\n");  // one empty line
    // The level set in the inner block still applies, as it belongs to the process and not to a
    // logger.
    Logger::SetInstance(&truncating);
    Logger::Log("F", 3, "f", LogInfo, "a\nb");  // a dump continues over several lines
    lines = Lines("old.txt");
    // The three lines are the empty one from truncating, the stamped line ending in "a", and "b".
    // The stamp is written once per record, so continuation lines carry none.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[2], "b");
}

TEST_F(LoggerTest, TestRecordAndUnwritableFile)
{
    Logger logger(dir.File("test.txt"), false);
    // The logger is passed in directly and never installed, so a test record depends on neither
    // the current instance nor a level set here. A null logger is accepted and does nothing.
    Logger::WriteTestRecord(&logger, "hello");
    Logger::WriteTestRecord(nullptr, "ignored");
    std::vector<std::string> lines = Lines("test.txt");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(AfterStamp(lines[0]), "TEST: hello");

    // A log line that cannot be written is lost quietly.
    Logger nowhere(dir.File("missing/folder/log.txt"), false);
    Logger::SetInstance(&nowhere);
    Logger::SetLevel(5);
    Logger::Log("F", 1, "f", LogError, "lost");
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

// Records with fixed times, covering what the line builder and the markup filter change.
std::vector<LogRecord> SampleRecords()
{
    auto make = [](std::string file, int32_t line, std::string function, std::string level, bool omit,
                   std::string message) {
        LogRecord record;
        // The time is fixed so that whole lines can be compared byte for byte.
        record.timeText = "09:15:02:00";
        record.fileName = std::move(file);
        record.line = line;
        record.functionName = std::move(function);
        record.levelText = std::move(level);
        record.omitLocation = omit;
        record.message = std::move(message);
        return record;
    };
    // The order must match SampleLines entry by entry. The edge cases are a message with its own
    // line breaks, an empty level text, which leaves ": " right after the stamp, a negative line
    // number, and a message already ending in a line feed, which is kept and so followed by an
    // empty line.
    return {
        make("Example", 12, "Run", "WARNING", false, "text"),
        make("CommandPath", 7, "SendOpcodeCore", "ERROR  ", false, "TRANS_ioctl <c:LIGHTRED>failed</c>"),
        make("CommandPath", 88, "LogCommand", "INFO   ", false, "CDB: 12 00 00 00 60 00\nData in:\n  0000: 00 80"),
        make("Scan", -1, "ScanDrives", "", false, ""),
        make("", 0, "", "TEST", true, "no location\n"),
    };
}

// The lines SampleRecords gives, written out by hand, each without the line end a write adds.
const std::vector<std::string> SampleLines = {
    "[09:15:02:00] WARNING: Example(12): Run: text",
    "[09:15:02:00] ERROR  : CommandPath(7): SendOpcodeCore: ioctl failed",
    "[09:15:02:00] INFO   : CommandPath(88): LogCommand: CDB: 12 00 00 00 60 00\nData in:\n  0000: 00 80",
    "[09:15:02:00] : Scan(-1): ScanDrives: ",
    "[09:15:02:00] TEST: no location\n",
};

// The bytes a logger writing each record on its own gives: one WriteFileText, which ends the
// line, per record.
std::string PerRecordBytes(TempDirectory& dir, const std::string& before, bool truncate)
{
    const std::string path = dir.Write("reference.txt", before);
    // Replacing with an empty text leaves a single line feed, the same start a truncating logger
    // gives its file. Without truncation the earlier content stays in front of the records.
    if (truncate)
        ReplaceFileText(path, "");
    for (const std::string& line : SampleLines)
        WriteFileText(path, line, true);
    return dir.Read("reference.txt");
}

TEST_F(LoggerTest, OneOpenFileWritesTheSameBytesAsAWritePerRecord)
{
    std::string records;
    for (const std::string& line : SampleLines)
        records += line + "\n";
    struct Case
    {
        const char* name;
        std::string before;  // the file before the logger is made ("" and missing: a new file)
        bool exists;
        bool truncate;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"append to an earlier run", "earlier run\n", true, false, "earlier run\n" + records},
        {"truncate an earlier run", "earlier run\n", true, true, "\n" + records},
        {"new file, appending", "", false, false, records},
        {"new file, truncating", "", false, true, "\n" + records},
    };
    // Each file is compared twice: with the bytes written out in the table and with the output of
    // the separate writer. This way a change in the shared text helper cannot shift both sides
    // unnoticed.
    for (const Case& c : cases)
    {
        const std::string path = dir.File("log.txt");
        // The cases share one path, so the file left by the previous case is removed first;
        // removing a missing file is not an error.
        std::filesystem::remove(path);
        if (c.exists)
            dir.Write("log.txt", c.before);
        {
            Logger logger(path, c.truncate);
            ASSERT_TRUE(logger.IsOpen()) << c.name;
            Logger::SetInstance(&logger);
            Logger::SetLevel(5);
            Logger::Release(SampleRecords());
            // The current logger is only an address of this local object, so it is cleared before
            // the block destroys it.
            Logger::SetInstance(nullptr);
        }
        EXPECT_EQ(dir.Read("log.txt"), c.after) << c.name;
        EXPECT_EQ(dir.Read("log.txt"), PerRecordBytes(dir, c.before, c.truncate)) << c.name;
    }
}

// The descriptor the logger holds for PATH, or -1.
int DescriptorOf(const std::string& path)
{
    std::error_code error;
    // The links in /proc/self/fd name resolved paths, so the wanted path is resolved too; a link
    // in the temporary folder's path would otherwise prevent a match.
    const std::filesystem::path wanted = std::filesystem::canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
    {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == wanted)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

TEST_F(LoggerTest, TheFileIsOpenedOnceAndClosedWithTheLogger)
{
    const std::string path = dir.File("run.log");
    {
        Logger logger(path, false);
        Logger::SetInstance(&logger);
        Logger::SetLevel(5);
        const int fd = DescriptorOf(path);
        ASSERT_GE(fd, 0) << "the logger keeps its file open";
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "a started program must not inherit it";
        // With O_APPEND the kernel moves to the end of the file for every write, so records do not
        // overwrite what another writer has added.
        EXPECT_NE(fcntl(fd, F_GETFL) & O_APPEND, 0);

        // Records go to the file that was opened and checked, whatever the name points to later:
        // moved away and replaced by a link, the link's target receives nothing.
        Logger::Log("F", 1, "f", LogInfo, "first");
        // A rename leaves the open descriptor on the same file. A logger that opened the name
        // again for each record would now reach the link instead.
        std::filesystem::rename(path, dir.File("moved.log"));
        const std::string target = dir.Write("target.txt", "keep\n");
        std::filesystem::create_symlink(target, path);
        Logger::Log("F", 2, "f", LogInfo, "second");
        Logger::SetInstance(nullptr);

        std::vector<std::string> lines = Lines("moved.log");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(AfterStamp(lines[0]), "INFO   : F(1): f: first");
        EXPECT_EQ(AfterStamp(lines[1]), "INFO   : F(2): f: second");
        EXPECT_EQ(dir.Read("target.txt"), "keep\n");
    }
    // The open file was renamed, so its descriptor would appear under the new name; searching for
    // the old path would follow the link to target.txt and prove nothing.
    EXPECT_EQ(DescriptorOf(dir.File("moved.log")), -1) << "closed with the logger";
}

TEST_F(LoggerTest, ALinkOrAFifoIsRefusedAndTheNullDeviceTaken)
{
    // A planted link is not followed, with or without truncate: its target stays as it was.
    const std::string target = dir.Write("target.txt", "keep\n");
    std::filesystem::create_symlink(target, dir.File("link.log"));
    for (bool truncate : {false, true})
    {
        Logger logger(dir.File("link.log"), truncate);
        EXPECT_FALSE(logger.IsOpen()) << truncate;
        Logger::SetInstance(&logger);
        Logger::SetLevel(5);
        Logger::Log("F", 1, "f", LogError, "lost");
        Logger::SetInstance(nullptr);
        EXPECT_EQ(dir.Read("target.txt"), "keep\n") << truncate;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.log")));
    }

    // A FIFO neither stalls the logger (no reader) nor receives records (with one).
    const std::string fifo = dir.File("fifo.log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        // A plain blocking open for writing would wait here for a reader and hang the test.
        Logger noReader(fifo, true);
        EXPECT_FALSE(noReader.IsOpen());
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        Logger withReader(fifo, false);
        EXPECT_FALSE(withReader.IsOpen());
        Logger::WriteTestRecord(&withReader, "lost");
    }
    char byte = 0;
    // The read gives 0 when no writer has the FIFO open and -1 when one does but has sent nothing.
    // Either way no byte has arrived.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the FIFO";
    ::close(reader);

    // "-log /dev/null" throws the records away and leaves the device a device.
    {
        Logger null("/dev/null", true);
        EXPECT_TRUE(null.IsOpen());
        Logger::SetInstance(&null);
        Logger::SetLevel(5);
        Logger::Log("F", 1, "f", LogInfo, "thrown away");
        Logger::SetInstance(nullptr);
    }
    // Still being a character device shows that truncating neither removed the node nor put a
    // regular file in its place.
    struct stat info{};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(LoggerTest, FormatRecordBuildsTheLine)
{
    LogRecord record;
    record.timeText = "09:15:02:00";
    record.fileName = "Example";
    record.functionName = "Run";
    record.line = 12;
    record.levelText = "WARNING";
    record.message = "text";
    // Formatting needs no installed logger and no file. The result has no line end, as that is
    // added by the write.
    EXPECT_EQ(Logger::FormatRecord(record), "[09:15:02:00] WARNING: Example(12): Run: text");
    record.omitLocation = true;
    EXPECT_EQ(Logger::FormatRecord(record), "[09:15:02:00] WARNING: text");
}

}  // namespace

// Records released while the thread holds its own keep their place in that hold: the scan's
// per-device blocks stay in order even when the whole scan runs inside a hold.
TEST_F(LoggerTest, ReleaseInsideAHoldJoinsIt)
{
    Logger logger(dir.File("log.txt"), false);
    Logger::SetInstance(&logger);
    Logger::SetLevel(5);
    std::vector<LogRecord> outer;
    {
        Logger::LogHold hold;
        Logger::Log("F", 1, "f", LogInfo, "first");
        std::vector<LogRecord> inner;
        {
            Logger::LogHold innerHold;
            Logger::Log("F", 2, "f", LogInfo, "second");
            // Take hands over the records of the inner hold, so they can outlive it and be
            // released later.
            inner = innerHold.Take();
        }
        // The outer hold is still active on this thread, so the released record joins it between
        // "first" and "third" and does not go to the file.
        Logger::Release(inner);
        Logger::Log("F", 3, "f", LogInfo, "third");
        EXPECT_TRUE(dir.Read("log.txt").empty()) << "nothing is written while the outer hold lasts";
        outer = hold.Take();
    }
    // No hold is left, so this record is written at once and comes before the three that are still
    // waiting in outer. The file order is therefore fourth, first, second, third.
    Logger::Log("F", 4, "f", LogInfo, "fourth");
    Logger::Release(outer);

    std::vector<std::string> lines = Lines("log.txt");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(AfterStamp(lines[0]), "INFO   : F(4): f: fourth");
    EXPECT_EQ(AfterStamp(lines[1]), "INFO   : F(1): f: first");
    EXPECT_EQ(AfterStamp(lines[2]), "INFO   : F(2): f: second");
    EXPECT_EQ(AfterStamp(lines[3]), "INFO   : F(3): f: third");
}
