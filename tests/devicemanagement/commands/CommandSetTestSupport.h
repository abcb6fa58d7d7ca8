#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "devicemanagement/DevAttr.h"

namespace QuillonTest
{

// Keeps every log record of one test.
class CapturedLog : public Logger
{
public:
    CapturedLog() : previousLevel_(Logger::GetLevel()), previous_(Logger::GetInstance())
    {
        Logger::SetInstance(this);
        Logger::SetLevel(LogDebug);
    }
    ~CapturedLog() override
    {
        Logger::SetInstance(previous_);
        Logger::SetLevel(previousLevel_);
    }
    void Write(const LogRecord& record) override { records.push_back(record); }

    // Records written by one function.
    std::vector<LogRecord> From(const std::string& function) const
    {
        std::vector<LogRecord> found;
        for (const LogRecord& record : records)
            if (record.functionName == function)
                found.push_back(record);
        return found;
    }

    std::vector<LogRecord> records;

private:
    int32_t previousLevel_;
    Logger* previous_;
};

// A device attribute store with a sector size (or none with 0).
inline void SetSectorSize(AttributeCollection& attributes, uint32_t bytes)
{
    if (bytes == 0)
        attributes.Remove(DeviceManagement::DevAttr::SectorSize);
    else
        attributes.Add(new Attribute(DeviceManagement::DevAttr::SectorSize, bytes));
}

inline std::array<uint8_t, 8> TaskfileBytes(const void* taskfile)
{
    std::array<uint8_t, 8> bytes{};
    const auto* source = static_cast<const uint8_t*>(taskfile);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = source[i];
    return bytes;
}

} // namespace QuillonTest
