/*
 * Turns one raw SMART value into display text, table rows and message objects. The constructor
 * runs FormatRawValue once, which fills rawText_ and breakdown_; ToTable and ToObject only read
 * these, so they can be called in any order and repeatedly. RowsWith and BaseObject build the
 * parts that a subclass can extend. GetDescription stands apart as a static lookup of an ID's
 * name. The name given to the constructor also affects formatting, since "Vendor Specific"
 * switches the raw text to hexadecimal.
 */
#include "parsers/ata/SmartAttribute.h"

#include <list>

#include "core/AttributeCollection.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "parsers/ata/SmartAttributeNames.h"
#include "products/Products.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{

// A missing collection reads as empty text, which spares the callers a null check of their own.
std::string DriveText(const AttributeCollection* attributes, const Attribute& key)
{
    return attributes != nullptr ? attributes->GetString(key) : std::string();
}

// Both ends are included and bit 0 is the lowest. Bits(0x0005000A0002, 16, 31) has width 16 and
// mask FFFFh and gives 10. lastBit must not be below firstBit, and firstBit must be under 64.
uint64_t Bits(uint64_t value, unsigned firstBit, unsigned lastBit)
{
    const unsigned width = lastBit - firstBit + 1;
    // Shifting a 64-bit value by 64 is undefined in C++, so the full width gets its mask directly.
    const uint64_t mask = width >= 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1);
    return (value >> firstBit) & mask;
}

// The products whose temperature attribute holds current, highest and lowest in 16-bit fields.
bool HasWideTemperatureFields(const std::string& product)
{
    // Whole names are compared, so each refresh product needs an entry of its own.
    for (const std::string* name : {&PRODUCTS::Azdrel, &PRODUCTS::Hoskar, &PRODUCTS::Voltrane, &PRODUCTS::Zandrel,
                                    &PRODUCTS::ZandrelRefresh, &PRODUCTS::ZandrelRefresh535})
    {
        if (product == *name)
            return true;
    }
    return false;
}

} // namespace

XmlMessaging::Property* SmartAttribute::NewProperty(const std::string& name, const std::string& displayName,
                                                    const std::string& type, const std::string& column,
                                                    const std::string& value)
{
    auto* property = new XmlMessaging::Property();
    property->SetProperty("name", name);
    // An empty displayName or column is left out, whereas name is set even when empty, as it is
    // for the fields of BreakdownToObject.
    if (!displayName.empty())
        property->SetProperty("displayName", displayName);
    property->SetProperty("type", type);
    if (!column.empty())
        property->SetProperty("column", column);
    property->Value = value;
    return property;
}

SmartAttribute::SmartAttribute(AttributeCollection* driveAttributes, const std::string& id,
                               const std::string& description, uint64_t rawValue, uint8_t normalizedValue)
    : id_(id), description_(description), rawValue_(rawValue), normalized_(normalizedValue),
      driveAttributes_(driveAttributes)
{
    // Runs in the body, once the members are set, because it reads the ID, description, raw value
    // and, for BE, the drive's attributes.
    FormatRawValue();
}

SmartAttribute::~SmartAttribute() = default;

void SmartAttribute::AddField(const std::string& label, unsigned firstBit, unsigned lastBit)
{
    // Field values are decimal even where the raw text is hexadecimal.
    breakdown_.emplace_back(label, ToDecimalString(Bits(rawValue_, firstBit, lastBit)));
}

void SmartAttribute::FormatRawValue()
{
    // AF, BE and EA pack several numbers into the raw value, and hexadecimal keeps their parts
    // visible. IDs are compared as upper-case text.
    const bool hexadecimal = description_ == "Vendor Specific" || id_ == "AF" || id_ == "BE" || id_ == "EA";
    if (hexadecimal)
    {
        rawText_ = "0x" + ToHexString(rawValue_, 0);
    }
    else
    {
        rawText_ = ToDecimalString(rawValue_);
        if (id_ == "C2")
            rawText_ += " degree C (direct from PCB without offset)";
    }

    // At most one branch applies, and none shows bits 48 to 63. For AD, raw 0x0005000A0002 gives
    // minimum 2, maximum 10 and average 5.
    if (id_ == "AD")
    {
        AddField("Minimum erase cycles", 0, 15);
        AddField("Maximum erase cycles", 16, 31);
        AddField("Average erase cycles", 32, 47);
    }
    else if (id_ == "AF")
    {
        AddField("Last test result (microseconds)", 0, 15);
        AddField("Minutes since last test", 16, 31);
        AddField("Total number of tests", 32, 47);
    }
    else if (id_ == "EA")
    {
        // Raw 0x132 splits into 32h, a status of 50 %, and an event count of 1.
        AddField("Throttle status (%)", 0, 7);
        AddField("Throttling event count", 8, 31);
        AddField("Reserved", 32, 39);
    }
    else if (id_ == "BE")
    {
        const std::string product = DriveText(driveAttributes_, DevAttr::Product);
        const std::string oem = DriveText(driveAttributes_, DevAttr::OEM);
        // The order of the tests matters. Listed products keep the 16-bit layout even if they also
        // count as SATA, and the OEM case must precede the general SATA case, which would
        // otherwise take it. A product that fits no test gets no breakdown, just the hexadecimal
        // text.
        if (HasWideTemperatureFields(product))
        {
            AddField("Current degree C", 0, 15);
            AddField("Highest degree C", 16, 31);
            AddField("Lowest degree C", 32, 47);
        }
        else if (IsSATAProductLine(product) && oem == OEMS::Dorv)
        {
            // Highest and lowest change places against the layout above: bits 32 to 47 hold the
            // highest here.
            AddField("Current degree C", 0, 15);
            AddField("Highest degree C", 32, 47);
            AddField("Lowest degree C", 16, 31);
        }
        else if (IsSATAProductLine(product))
        {
            // The temperatures are single bytes: raw 0x00022D14001E gives current 30, highest 45,
            // lowest 20 and a counter of 2. Bits 8 to 15 are not shown.
            AddField("Current degree C", 0, 7);
            AddField("Highest degree C", 24, 31);
            AddField("Lowest degree C", 16, 23);
            AddField("Over Temperature Counter", 32, 47);
        }
    }
}

TextTable* SmartAttribute::ToTable()
{
    return RowsWith({});
}

TextTable* SmartAttribute::RowsWith(const std::vector<std::string>& moreCells) const
{
    auto* rows = new TextTable();
    std::list<std::string> cells{id_, description_, rawText_, ToDecimalString(normalized_)};
    cells.insert(cells.end(), moreCells.begin(), moreCells.end());
    rows->AddDataRow(cells);
    for (const auto& [label, value] : breakdown_)
    {
        // The empty first cell puts the label under the description and the value under the raw
        // text.
        std::list<std::string> fieldCells{"", label, value, ""};
        rows->AddDataRow(fieldCells);
    }
    return rows;
}

std::string SmartAttribute::GetObjectName() const
{
    // Without a collection the name starts with the dot, as in ".C2".
    return DriveText(driveAttributes_, DevAttr::SerialNumber) + "." + id_;
}

XmlMessaging::Object* SmartAttribute::BaseObject() const
{
    auto* object = new XmlMessaging::Object();
    object->SetProperty("name", "SMART Attribute");
    object->SetProperty("cimClass", "SMARTAttribute");
    object->Properties.push_back(NewProperty("Name", "", "string", "", GetObjectName()));
    object->Properties.push_back(NewProperty("ID", "ID", "string", "0", id_));
    object->Properties.push_back(NewProperty("Description", "Description", "string", "1", description_));
    // Sends the plain number instead of rawText_, whose "0x" prefix or temperature suffix would
    // not fit the type uint64. The columns "0" to "3" follow the cell order of RowsWith.
    object->Properties.push_back(NewProperty("Raw", "Raw", "uint64", "2", ToDecimalString(rawValue_)));
    object->Properties.push_back(NewProperty("Normalized", "Normalized", "uint8", "3", ToDecimalString(normalized_)));
    return object;
}

XmlMessaging::Object* SmartAttribute::BreakdownToObject() const
{
    // Null instead of an empty object lets ToObject leave the child out.
    if (breakdown_.empty())
        return nullptr;
    auto* object = new XmlMessaging::Object();
    object->SetProperty("name", "breakdown");
    object->SetProperty("direction", "o");
    for (const auto& [label, value] : breakdown_)
    {
        auto* field = new XmlMessaging::Object();
        // Column 0 stays empty like the first cell of a breakdown row in RowsWith; that row's
        // empty fourth cell has no counterpart here.
        field->Properties.push_back(NewProperty("", "", "string", "0", ""));
        field->Properties.push_back(NewProperty("", "", "string", "1", label));
        field->Properties.push_back(NewProperty("", "", "string", "2", value));
        object->Objects.push_back(field);
    }
    return object;
}

XmlMessaging::Object* SmartAttribute::ToObject()
{
    XmlMessaging::Object* object = BaseObject();
    if (XmlMessaging::Object* breakdown = BreakdownToObject())
        object->Objects.push_back(breakdown);
    return object;
}

std::string SmartAttribute::GetDescription(AttributeCollection* driveAttributes, const std::string& id)
{
    using SmartAttributeNames::Variant;
    const std::string oem = DriveText(driveAttributes, DevAttr::OEM);
    const std::string product = DriveText(driveAttributes, DevAttr::Product);
    const bool sata = IsSATAProductLine(product);
    const bool nvme = IsNVMeProductLine(product);
    for (const SmartAttributeNames::Row& row : SmartAttributeNames::Table)
    {
        // The first row with the ID ends the search with a variant or its default text, so a later
        // row with the same ID would never be reached.
        if (id != row.id)
            continue;
        for (const SmartAttributeNames::Alternative& alternative : row.variants)
        {
            // The first variant that holds wins, so their order in the row counts. The two OEM
            // variants need a SATA product and the matching customer, while Nvme looks at the
            // product alone; a SATA drive of another customer therefore matches neither OEM
            // variant.
            const bool holds = (alternative.when == Variant::SataSarn && sata && oem == OEMS::Sarn) ||
                               (alternative.when == Variant::SataVylo && sata && oem == OEMS::Vylo) ||
                               (alternative.when == Variant::Nvme && nvme);
            if (holds)
                return alternative.text;
        }
        return row.defaultText;
    }
    return "Unknown";
}
