#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet.h"
#include "devicemanagement/commands/CommandSetBinding.h"
#include "CapturedLog.h"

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

// The identification tests' name for the shared log capture.
using RecordedLog = DeviceTest::CapturedLog;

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
