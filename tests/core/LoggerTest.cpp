#include <gtest/gtest.h>

#include <vector>

#include "TempDirectory.h"
#include "core/Logger.h"

namespace
{

// The line without its time stamp "[HH:MM:SS:00] ", or a note when the stamp is malformed.
std::string AfterStamp(const std::string& line)
{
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
    void TearDown() override
    {
        Logger::SetInstance(nullptr);
        Logger::SetLevel(0);
        Logger::SetOmitLocation(false);
    }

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
    for (int level = LogError; level <= LogDebug; ++level)
    {
        Logger::Log("F", 1, "f", level, "dropped");
    }
    Logger::SetLevel(3);
    Logger::Log("F", 1, "f", LogDebug, "dropped");
    Logger::Log("F", 1, "f", LogInfo, "kept");
    EXPECT_EQ(Logger::GetLevel(), 3);

    std::vector<std::string> lines = Lines("levels.txt");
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

    Logger truncating(path, true);
    EXPECT_EQ(dir.Read("old.txt"), "\n");  // one empty line
    Logger::SetInstance(&truncating);
    Logger::Log("F", 3, "f", LogInfo, "a\nb");  // a dump continues over several lines
    lines = Lines("old.txt");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[2], "b");
}

TEST_F(LoggerTest, TestRecordAndUnwritableFile)
{
    Logger logger(dir.File("test.txt"), false);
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

TEST_F(LoggerTest, FormatRecordBuildsTheLine)
{
    LogRecord record;
    record.timeText = "09:15:02:00";
    record.fileName = "Example";
    record.functionName = "Run";
    record.line = 12;
    record.levelText = "WARNING";
    record.message = "text";
    EXPECT_EQ(Logger::FormatRecord(record), "[09:15:02:00] WARNING: Example(12): Run: text");
    record.omitLocation = true;
    EXPECT_EQ(Logger::FormatRecord(record), "[09:15:02:00] WARNING: text");
}

}  // namespace
