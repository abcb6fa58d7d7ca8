#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Levels of Logger::Log. Command and ioctl failures are Error, command dumps Info, step detail
// Debug.
enum LogLevel : int32_t
{
    LogError = 1,
    LogWarning = 2,
    LogInfo = 3,
    LogDebug = 4,
};

// What Logger::Log hands to the sink.
struct LogRecord
{
    std::string timeText;   // HH:MM:SS:00
    std::string fileName;   // base name of the calling source file
    std::string functionName;
    int32_t line = 0;
    std::string levelText;  // seven characters, "" for an unknown level
    bool omitLocation = false;
    std::string message;
};

// The process-wide debug log. One record is one line of the log file:
//   [HH:MM:SS:00] LEVEL  : File(123): Function: message
// (without "File(123): Function: " when the omit-location switch is on). The file is opened once,
// when the logger is made, and each record's line goes to it with one write, so it is in the
// kernel when Log returns. Lines go through the console writer's rules: no "TRANS_" marker or
// colour markup reaches the file.
//
// A record names the operation a reader looks for, not the C++ function it sits in: a helper
// logs under the name of the entry point it serves (a feature's "RunCLI" or "Initialize", a
// path's "SendOpcodeCore"), so splitting a long function never changes the log.
//
// The logger writes exactly what it is given. Never hand it the contents of a data-out buffer
// or any other secret (passwords and keys travel in data-out buffers): log the command block
// and the length, not the payload.
//
// Records from several threads never interleave: each is formatted and written whole under one
// lock. A thread can also hold its records back (LogHold) so that work run side by side, such
// as the scan's identification of several drives, still logs in the order a sequential run
// would: the caller hands the held records on in its own order with Release.
class Logger
{
public:
    // While an object of this class lives, the records its thread logs are kept in it instead of
    // being written. Holds do not nest: an inner hold takes over until it ends.
    class LogHold
    {
    public:
        LogHold();
        ~LogHold();
        LogHold(const LogHold&) = delete;
        LogHold& operator=(const LogHold&) = delete;
        // The records kept so far, oldest first; the hold starts empty again.
        std::vector<LogRecord> Take();

    private:
        friend class Logger;
        std::vector<LogRecord> records_;
        LogHold* previous_ = nullptr;
    };

    // Writes held records to the current logger, in their order, as one block; inside a hold of
    // the calling thread they join that hold instead.
    static void Release(const std::vector<LogRecord>& records);

    Logger();
    // Opens the file for appending with the checks of the file helpers (no symbolic link as its
    // last component, a regular file or the null device; made when missing). With truncate the
    // file is rewritten at once to one empty line; without it new lines are appended to what the
    // file holds. A file that is refused or cannot be opened receives nothing.
    Logger(const std::string& logFilePath, bool truncate);
    virtual ~Logger();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The program-wide call; costs one test while no logger is installed or the level is above
    // the maximum. Never fails towards the caller.
    static void Log(std::string_view fileName, int32_t line, std::string_view functionName,
                    int32_t level, const std::string& message);

    // Installs (or with null removes) the current logger; the caller keeps ownership.
    static void SetInstance(Logger* logger);
    static Logger* GetInstance();
    static void SetLevel(int32_t level);
    static int32_t GetLevel();
    static void SetOmitLocation(bool omit);
    static bool GetOmitLocation();

    // "ERROR  ", "WARNING", "INFO   ", "DEBUG  ", or "" for any other level.
    static std::string LevelText(int32_t level);
    // The line a record makes, without the line feed.
    static std::string FormatRecord(const LogRecord& record);
    // Hands the logger a record with level text "TEST", the omit-location flag set and the
    // message. Nothing for a null logger.
    static void WriteTestRecord(Logger* logger, const std::string& message);

    // Formats one record and appends it as a line to the log file with one write. A line that
    // cannot be written is lost without a report.
    virtual void Write(const LogRecord& record);

    const std::string& GetLogFilePath() const;
    bool GetTruncate() const;
    // Whether the constructor opened the file (records can reach it).
    bool IsOpen() const;

private:
    // Hands each record to Write; the lines this class writes itself are gathered and reach the
    // file in one write at the end, so a released block costs one system call, not one a record.
    void WriteBlock(const std::vector<LogRecord>& records);

    std::string logFilePath_;
    bool truncate_ = false;
    int fd_ = -1;  // the log file, open for appending; -1 when there is none
    std::string* gathered_ = nullptr;  // set while WriteBlock runs, under the write lock
};
