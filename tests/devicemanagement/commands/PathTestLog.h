/*
 * Replaces the program's logger while an instance lives, keeps the records in memory for tests to
 * search or print, and puts the former logger and level back at the end.
 */
#pragma once

#include <string>
#include <vector>

#include "core/Logger.h"

namespace QuillonTest
{

// Installs itself as the program's logger for one test and keeps every record.
class PathTestLog : public Logger
{
public:
    // Both old settings are read in the initializer list, before the body overwrites them.
    PathTestLog() : previousLevel_(Logger::GetLevel()), previous_(Logger::GetInstance())
    {
        Logger::SetInstance(this);
        Logger::SetLevel(5);
    }
    ~PathTestLog() override
    {
        // Nested instances must end in reverse order of creation, or a destroyed logger would be
        // installed again.
        Logger::SetInstance(previous_);
        Logger::SetLevel(previousLevel_);
    }

    void Write(const LogRecord& record) override { records.push_back(record); }

    bool Contains(const std::string& text) const
    {
        for (const LogRecord& record : records)
            if (record.message.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string All() const
    {
        std::string all;
        for (const LogRecord& record : records)
            all += record.functionName + ": " + record.message + "\n";
        return all;
    }

    std::vector<LogRecord> records;

private:
    int32_t previousLevel_;
    Logger* previous_;
};

} // namespace QuillonTest
