/*
 * Turns log calls into lines appended to one file through a process-wide current logger. Log
 * filters by level, builds a record, then either parks it in the calling thread's hold or writes
 * it under the write mutex. Parked records leave a hold through Take and come back through
 * Release, which joins them to the caller's own hold or writes them as one block. The logger
 * pointer, level and location switch are shared atomics, while the hold pointer belongs to each
 * thread.
 */
#include "core/Logger.h"

#include "core/FileSystem.h"
#include "core/StringConversions.h"
#include "core/TimeUtils.h"

#include <unistd.h>

#include <atomic>
#include <mutex>

namespace
{
std::atomic<Logger*> currentLogger{nullptr};
std::atomic<int32_t> maximumLevel{0};
std::atomic<bool> omitLocation{false};
// One record at a time reaches a logger's file, whichever thread logs it.
std::mutex writeMutex;
// The innermost hold of this thread; being per thread, it needs no lock.
thread_local Logger::LogHold* currentHold = nullptr;
}  // namespace

Logger::LogHold::LogHold() : previous_(currentHold)
{
    currentHold = this;
}

Logger::LogHold::~LogHold()
{
    // Puts the outer hold back, so holds must end in reverse order of their making; records not
    // taken by now are dropped.
    currentHold = previous_;
}

std::vector<LogRecord> Logger::LogHold::Take()
{
    std::vector<LogRecord> taken;
    taken.swap(records_);
    return taken;
}

void Logger::Release(const std::vector<LogRecord>& records)
{
    if (records.empty())
        return;
    // Released inside another hold, they join it and keep their place in its order.
    if (currentHold != nullptr)
    {
        currentHold->records_.insert(currentHold->records_.end(), records.begin(), records.end());
        return;
    }
    std::lock_guard<std::mutex> lock(writeMutex);
    // Read under the lock; with no logger installed the records are discarded.
    Logger* logger = currentLogger.load();
    if (logger == nullptr)
        return;
    logger->WriteBlock(records);
}

void Logger::WriteBlock(const std::vector<LogRecord>& records)
{
    std::string block;
    // While this is set, Write appends to the block instead of the file, so the caller must hold
    // the write mutex.
    gathered_ = &block;
    for (const LogRecord& record : records)
        Write(record);
    gathered_ = nullptr;
    // The block stays empty when no file is open, because Write returns before gathering.
    if (!block.empty())
        WriteAllBytes(fd_, reinterpret_cast<const uint8_t*>(block.data()), block.size());
}

Logger::Logger() = default;

Logger::Logger(const std::string& logFilePath, bool truncate)
    : logFilePath_(logFilePath), truncate_(truncate)
{
    if (logFilePath_.empty())
    {
        return;
    }
    fd_ = OpenFileForAppend(logFilePath_, truncate_);
    if (fd_ >= 0 && truncate_)
    {
        const std::string emptyLine = PlainTextLine("");
        WriteAllBytes(fd_, reinterpret_cast<const uint8_t*>(emptyLine.data()), emptyLine.size());
    }
}

Logger::~Logger()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
    }
}

void Logger::Log(std::string_view fileName, int32_t line, std::string_view functionName,
                 int32_t level, const std::string& message)
{
    // Higher numbers mean more detail: with a maximum of 2, LogWarning (2) passes and LogInfo (3)
    // is dropped. The initial maximum of 0 drops all four named levels.
    if (currentLogger.load() == nullptr || level > maximumLevel.load())
    {
        return;
    }
    LogRecord record;
    // Time and location switch are fixed here, so a held record shows when it was logged, not when
    // it was released.
    record.timeText = GetCurrentDateTimeText(false, false);
    record.fileName = std::string(fileName);
    record.functionName = std::string(functionName);
    record.line = line;
    record.levelText = LevelText(level);
    record.omitLocation = omitLocation;
    record.message = message;
    if (currentHold != nullptr)
    {
        currentHold->records_.push_back(std::move(record));
        return;
    }
    std::lock_guard<std::mutex> lock(writeMutex);
    // Loaded again because the logger may have been removed since the first test.
    if (Logger* logger = currentLogger.load())
        logger->Write(record);
}

void Logger::SetInstance(Logger* logger)
{
    currentLogger = logger;
}

Logger* Logger::GetInstance()
{
    return currentLogger;
}

void Logger::SetLevel(int32_t level)
{
    maximumLevel = level;
}

int32_t Logger::GetLevel()
{
    return maximumLevel;
}

void Logger::SetOmitLocation(bool omit)
{
    omitLocation = omit;
}

bool Logger::GetOmitLocation()
{
    return omitLocation;
}

std::string Logger::LevelText(int32_t level)
{
    switch (level)
    {
    case LogError:
        return "ERROR  ";
    case LogWarning:
        return "WARNING";
    case LogInfo:
        return "INFO   ";
    case LogDebug:
        return "DEBUG  ";
    default:
        return "";
    }
}

std::string Logger::FormatRecord(const LogRecord& record)
{
    std::string line = "[" + record.timeText + "] " + record.levelText + ": ";
    if (!record.omitLocation)
    {
        line += record.fileName + "(" + ToSignedDecimalString(record.line) + "): " +
                record.functionName + ": ";
    }
    line += record.message;
    return line;
}

void Logger::WriteTestRecord(Logger* logger, const std::string& message)
{
    if (logger == nullptr)
    {
        return;
    }
    LogRecord record;
    record.timeText = GetCurrentDateTimeText(false, false);
    record.levelText = "TEST";
    record.omitLocation = true;
    record.message = message;
    // Goes straight to Write, so neither the maximum level nor a hold applies.
    logger->Write(record);
}

void Logger::Write(const LogRecord& record)
{
    if (fd_ < 0)
    {
        return;
    }
    // The whole line in one write: O_APPEND puts it at the end as one piece.
    const std::string line = PlainTextLine(FormatRecord(record));
    if (gathered_ != nullptr)
    {
        *gathered_ += line;
        return;
    }
    WriteAllBytes(fd_, reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

const std::string& Logger::GetLogFilePath() const
{
    return logFilePath_;
}

bool Logger::GetTruncate() const
{
    return truncate_;
}

bool Logger::IsOpen() const
{
    return fd_ >= 0;
}
