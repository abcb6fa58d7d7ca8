#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet.h"
#include "devicemanagement/commands/CommandSetBinding.h"

namespace IdentificationTest
{

// A command set that carries only a type name: enough for the dispatcher to choose by it.
class NamedCommandSet : public DeviceManagement::CommandSet
{
public:
    NamedCommandSet(const std::string& type, AttributeCollection* attributes, DeviceManagement::CommandPath* path)
        : CommandSet(attributes, path)
    {
        SetType(type);
    }
    CommandSet* Clone(const DeviceManagement::CommandSetBinding& device) const override
    {
        return new NamedCommandSet(GetType(), device.attributes, device.path);
    }
};

// Keeps every log record of one test.
class RecordedLog : public Logger
{
public:
    RecordedLog() : previousLevel_(Logger::GetLevel()), previous_(Logger::GetInstance())
    {
        Logger::SetInstance(this);
        Logger::SetLevel(5);
    }
    ~RecordedLog() override
    {
        Logger::SetInstance(previous_);
        Logger::SetLevel(previousLevel_);
    }
    void Write(const LogRecord& record) override { records.push_back(record); }

    int Count(const std::string& message) const
    {
        int count = 0;
        for (const LogRecord& record : records)
            count += record.message == message ? 1 : 0;
        return count;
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

// One expected attribute: its stored type and its value as Attribute::ToText shows it.
struct Expected
{
    const Attribute* key;
    AttributeType type;
    std::string text;
};

inline void ExpectAttributes(const DeviceManagement::Device& device, const std::vector<Expected>& expected)
{
    for (const Expected& row : expected)
    {
        SCOPED_TRACE(row.key->GetName());
        const Attribute* found = device.GetAttributes()->Find(*row.key);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(row.type, found->GetType());
        EXPECT_EQ(row.text, found->ToText());
    }
}

// The attribute's value as Attribute::ToText shows it; "(absent)" when it is not there.
inline std::string ValueText(const DeviceManagement::Device& device, const Attribute& key)
{
    const Attribute* found = device.GetAttributes()->Find(key);
    return found != nullptr ? found->ToText() : "(absent)";
}

inline bool Has(const DeviceManagement::Device& device, const Attribute& key)
{
    return device.GetAttributes()->Find(key) != nullptr;
}

} // namespace IdentificationTest
