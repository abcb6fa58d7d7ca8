#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class AttributeCollection;
class TextTable;

namespace XmlMessaging
{
class Object;
class Property;
} // namespace XmlMessaging

// One SMART attribute as the SMART display shows it: ID text, name, raw value with its display
// form, normalized value and, for a few IDs, the raw value broken into labelled fields. The
// constructor does all the formatting; the object does not change afterwards. The drive's
// attribute collection is borrowed and must outlive the attribute.
class SmartAttribute
{
public:
    using Breakdown = std::vector<std::pair<std::string, std::string>>;

    SmartAttribute(AttributeCollection* driveAttributes, const std::string& id, const std::string& description,
                   uint64_t rawValue, uint8_t normalizedValue);
    virtual ~SmartAttribute();

    SmartAttribute(const SmartAttribute&) = delete;
    SmartAttribute& operator=(const SmartAttribute&) = delete;

    // The display rows: the attribute's row (ID, description, raw text, normalized) and one row
    // per breakdown pair (empty, label, value, empty). The caller deletes the table.
    virtual TextTable* ToTable();
    // The message form ("SMART Attribute", cimClass "SMARTAttribute"); the caller owns it.
    virtual XmlMessaging::Object* ToObject();

    std::string GetId() const { return id_; }
    std::string GetDescriptionText() const { return description_; }
    std::string GetRawText() const { return rawText_; }
    Breakdown GetBreakdown() const { return breakdown_; }
    uint64_t GetRawValue() const { return rawValue_; }
    uint8_t GetNormalizedValue() const { return normalized_; }
    // The drive's serial number + "." + the ID text.
    std::string GetObjectName() const;

    // The attribute name table: the name of the ID on this drive (its product line and OEM
    // customer choose among variants); "Unknown" for an ID the table does not hold. The ID is
    // compared exactly: "05", not "5" or "e2".
    static std::string GetDescription(AttributeCollection* driveAttributes, const std::string& id);

protected:
    // The display rows with more cells on the attribute's own row; breakdown rows keep four.
    TextTable* RowsWith(const std::vector<std::string>& moreCells) const;
    // The "breakdown" child object; null when there is no breakdown. The caller owns it.
    XmlMessaging::Object* BreakdownToObject() const;
    // One value of the message form: "name", "displayName" and "column" when not empty, "type",
    // the value as text. The caller owns it.
    static XmlMessaging::Property* NewProperty(const std::string& name, const std::string& displayName,
                                               const std::string& type, const std::string& column,
                                               const std::string& value);
    // The object with the base's five values, to which a subclass adds its own.
    XmlMessaging::Object* BaseObject() const;

private:
    void FormatRawValue();
    void AddField(const std::string& label, unsigned firstBit, unsigned lastBit);

    std::string id_;
    std::string description_;
    std::string rawText_;
    uint64_t rawValue_ = 0;
    uint8_t normalized_ = 0;
    AttributeCollection* driveAttributes_ = nullptr;
    Breakdown breakdown_;
};
