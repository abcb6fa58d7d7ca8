/*
 * Adds the ATA-only values to the two outputs the base class starts: four more cells for the text
 * table and four more properties for the message object. The constructor only stores what it is
 * given; the pass or fail result arrives as text and is shown here, not worked out again.
 */
#include "parsers/ata/SmartAttribute_ATA.h"

#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"

SmartAttribute_ATA::SmartAttribute_ATA(AttributeCollection* driveAttributes, const std::string& id,
                                       const std::string& description, uint64_t rawValue, uint8_t normalizedValue,
                                       uint8_t threshold, uint8_t worst, uint16_t statusFlags,
                                       const std::string& result)
    : SmartAttribute(driveAttributes, id, description, rawValue, normalizedValue), threshold_(threshold), worst_(worst),
      statusFlags_(statusFlags), result_(result)
{
}

SmartAttribute_ATA::~SmartAttribute_ATA() = default;

TextTable* SmartAttribute_ATA::ToTable()
{
    // The four cells go on the attribute's own row only; its breakdown rows keep their four.
    return RowsWith({ToDecimalString(threshold_), ToDecimalString(worst_), ToDecimalString(statusFlags_),
                     result_ == "Pass" ? "<c:LIGHTGREEN>Pass</c>" : "<c:LIGHTRED>Fail</c>"});
}

// The result goes out here as the stored text, without the colour tags that ToTable wraps around
// it.
XmlMessaging::Object* SmartAttribute_ATA::ToObject()
{
    XmlMessaging::Object* object = BaseObject();
    object->Properties.push_back(NewProperty("Threshold", "Threshold", "uint8", "4", ToDecimalString(threshold_)));
    object->Properties.push_back(NewProperty("Worst", "", "uint8", "", ToDecimalString(worst_)));
    object->Properties.push_back(NewProperty("Status", "", "uint16", "", ToDecimalString(statusFlags_)));
    object->Properties.push_back(NewProperty("Action", "Action", "string", "5", result_));
    // A null breakdown means there is nothing to nest, so no child object is added.
    if (XmlMessaging::Object* breakdown = BreakdownToObject())
        object->Objects.push_back(breakdown);
    return object;
}
