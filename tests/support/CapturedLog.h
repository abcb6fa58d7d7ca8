/*
 * Puts a recording logger in place of the current one for the length of a scope, then lets the
 * test search what was written. The constructor and destructor swap the logger and level in and
 * out, and the query methods only read the list that Write() fills.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Logger.h"

namespace QuillonTest
{

// Keeps every log record of one test; the previous logger and level come back afterwards.
class CapturedLog : public Logger
{
public:
    // The initializers read the old level and logger before the body replaces them. Nested objects
    // must end in reverse order for the first logger to return.
    explicit CapturedLog(int32_t level = LogDebug) : previousLevel_(Logger::GetLevel()), previous_(Logger::GetInstance())
    {
        Logger::SetInstance(this);
        Logger::SetLevel(level);
    }
    ~CapturedLog() override
    {
        Logger::SetInstance(previous_);
        Logger::SetLevel(previousLevel_);
    }
    // A copy's destructor would restore the old logger a second time.
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    void Write(const LogRecord& record) override { records.push_back(record); }

    // Counts whole-message matches, repeats included.
    int Count(const std::string& message) const
    {
        int count = 0;
        for (const LogRecord& record : records)
            count += record.message == message ? 1 : 0;
        return count;
    }
    // Records written by one function.
    std::vector<LogRecord> From(const std::string& function) const
    {
        std::vector<LogRecord> found;
        for (const LogRecord& record : records)
            if (record.functionName == function)
                found.push_back(record);
        return found;
    }
    // The error records one source file wrote.
    std::vector<LogRecord> ErrorsFrom(const std::string& fileName) const
    {
        std::vector<LogRecord> found;
        for (const LogRecord& record : records)
            if (record.fileName == fileName && record.levelText == Logger::LevelText(LogError))
                found.push_back(record);
        return found;
    }

    std::vector<LogRecord> records;

private:
    int32_t previousLevel_;
    Logger* previous_;
};

} // namespace QuillonTest
