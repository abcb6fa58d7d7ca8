#include <gtest/gtest.h>

#include <memory>

#include "core/Attribute.h"
#include "core/XmlProperty.h"
#include "parsers/ata/FeatureControlParser.h"

namespace
{

// The message getters start from the attribute's own property, its value emptied so that only
// a read can fill it.
TEST(FeatureControlProperty, EmptyPropertyKeepsTheNameAndDropsTheValue)
{
    EXPECT_EQ(FeatureControlParser::EmptyProperty(nullptr), nullptr);

    Attribute attribute("WriteCacheState", "Write cache state", AttributeType::UInt32);
    attribute.SetValue(3);
    const std::unique_ptr<XmlMessaging::Property> property(FeatureControlParser::EmptyProperty(&attribute));
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->GetProperty("name"), "WriteCacheState");
    EXPECT_EQ(property->Value, "");
}

} // namespace
