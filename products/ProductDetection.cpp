#include "products/ProductDetection.h"

#include <array>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "core/StringConversions.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlSubject.h"
#include "devicemanagement/DevAttr.h"
#include "products/ProductRuleTable.h"
#include "products/ProductText.h"
#include "products/Products.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{

const std::string kPlainMarketing = "Vexel SSD";
const std::string kMakerName = "VEXEL";

// Older drives carry their family in the serial number. A null product or marketing text means
// the row gives none.
struct LegacyFamily
{
    const char* code;
    // Empty: any variant letter; otherwise the letters this row takes.
    const char* variants;
    bool lsi;
    const std::string* product;
    const char* marketing;
};

constexpr size_t kLegacySerialLength = 18;
constexpr size_t kLegacyCodeOffset = 2;
constexpr size_t kLegacyVariantOffset = 15;

const std::array<LegacyFamily, 16> kLegacyFamilies = {{
    {"QJ", "AHKT", false, &PRODUCTS::Olvast_SLC, "Vexel SSD Q0"},
    {"QJ", "", false, &PRODUCTS::Olvast, nullptr},
    {"QZ", "", false, &PRODUCTS::Galdrin, nullptr},
    {"QW", "", false, &PRODUCTS::Galdrin_Refresh, "Vexel SSD Q1 Series"},
    {"JZ", "", false, &PRODUCTS::Plavind, "Vexel SSD Q2 Series"},
    {"JW", "", false, &PRODUCTS::Wendmore, "Vexel SSD Q3 Series"},
    {"JK", "", false, &PRODUCTS::Quistral, "Vexel SSD Q4 Series"},
    {"ZJ", "", false, &PRODUCTS::Tessarine, "Vexel SSD Q5 Series"},
    {"ZQ", "", true, &PRODUCTS::Sondrin, "Vexel SSD Q6 Series"},
    {"ZW", "", true, &PRODUCTS::Ubrel, "Vexel SSD Q7 Series"},
    {"ZK", "", true, &PRODUCTS::Lirabel, "Vexel SSD Q8 Series"},
    {"WJ", "", true, &PRODUCTS::Strenn, "Vexel SSD Q9 Series"},
    {"WQ", "", true, &PRODUCTS::Azdrel, "Vexel SSD Q10 Series"},
    {"WZ", "", true, nullptr, nullptr},
    {"KJ", "", false, &PRODUCTS::Belvorn, "Vexel SSD R1 Series"},
    {"KQ", "", false, &PRODUCTS::Kastrin, "Vexel SSD R2 Series"},
}};

// The attributes the rules give; detection is their only writer.
const std::array<const Attribute*, 7> kRuleAttributes = {{
    &DevAttr::Vexel,
    &DevAttr::Product,
    &DevAttr::MarketingString,
    &DevAttr::OEM,
    &DevAttr::ConfigID,
    &DevAttr::LSI,
    &DevAttr::ProductProtocol,
}};

// The capability flags that detection gives the Voltrane and Zandrel families.
const std::array<const Attribute*, 2> kFamilyFlags = {{
    &DevAttr::DigitalFenceSupported,
    &DevAttr::RemoteSecureEraseSupported,
}};

bool HasFamilyFlags(const std::string& product)
{
    return product == PRODUCTS::Voltrane || product == PRODUCTS::Zandrel ||
           product == PRODUCTS::ZandrelRefresh;
}

bool VariantMatches(const LegacyFamily& family, char variant)
{
    const std::string letters(family.variants);
    return letters.empty() || letters.find(variant) != std::string::npos;
}

void RemoveAll(AttributeCollection& collection, const Attribute& key)
{
    while (collection.Find(key) != nullptr)
    {
        collection.Remove(key);
    }
}

} // namespace

void DetectLegacyProduct(AttributeCollection& result, const AttributeCollection& device)
{
    const std::string serial = device.GetString(DevAttr::SerialNumber);
    if (serial.size() != kLegacySerialLength)
    {
        return;
    }
    const std::string code = serial.substr(kLegacyCodeOffset, 2);
    const char variant = serial[kLegacyVariantOffset];
    for (const LegacyFamily& family : kLegacyFamilies)
    {
        if (code != family.code || !VariantMatches(family, variant))
        {
            continue;
        }
        result.Add(new Attribute(DevAttr::Vexel, true));
        if (family.lsi)
        {
            result.Add(new Attribute(DevAttr::LSI, true));
        }
        if (family.product != nullptr)
        {
            result.Add(new Attribute(DevAttr::Product, *family.product));
        }
        if (family.marketing != nullptr)
        {
            result.Add(new Attribute(DevAttr::MarketingString, family.marketing));
        }
        return;
    }
}

void ProductTable(const AttributeCollection& device, AttributeCollection& result)
{
    ProductRuleTable::BuiltIn().Evaluate(device, result);
}

void DetectProductAttributes(AttributeCollection& result, AttributeCollection& device,
                             const ProductRuleTable& table)
{
    table.Evaluate(device, result);

    // The family as the table found it; the serial-number rule does not change it.
    const std::string product = result.GetString(DevAttr::Product);
    const std::string serial = device.GetString(DevAttr::SerialNumber);
    const bool raid = device.GetBool(DevAttr::RAID);

    if (product.empty() && !serial.empty())
    {
        DetectLegacyProduct(result, device);
    }

    if (HasFamilyFlags(product))
    {
        const std::string marketing = result.GetString(DevAttr::MarketingString);
        const char* suffix = device.GetBool(DevAttr::TCGSupported) ? " Opal Ready" : " No Opal";
        result.Add(new Attribute(DevAttr::MarketingString, marketing + suffix));
        result.Add(new Attribute(DevAttr::DigitalFenceSupported, true));
        if (product != PRODUCTS::Voltrane)
        {
            result.Add(new Attribute(DevAttr::RemoteSecureEraseSupported, true));
        }
    }

    // These families always have 8-character serial numbers; another length means the model
    // number was reused by a drive that is not one of them.
    if ((product == PRODUCTS::Orrisk || product == PRODUCTS::Orrisk_Plus) && serial.size() != 8)
    {
        result.Remove(DevAttr::Vexel);
        result.Remove(DevAttr::Product);
        result.Remove(DevAttr::MarketingString);
    }

    if (result.GetBool(DevAttr::Vexel))
    {
        if (!raid && result.GetString(DevAttr::MarketingString).empty())
        {
            result.Add(new Attribute(DevAttr::MarketingString, kPlainMarketing));
        }
    }
    else
    {
        const std::string model = ProductText::UpperCase(device.GetString(DevAttr::ModelNumber));
        if (ContainsNoCase(model, kMakerName) && !raid)
        {
            result.Add(new Attribute(DevAttr::Vexel, true));
            result.Add(new Attribute(DevAttr::MarketingString, kPlainMarketing));
        }
    }

    // A RAID volume is not one product, whatever its members are.
    if (raid)
    {
        result.Remove(DevAttr::Product);
        result.Remove(DevAttr::MarketingString);
        device.Remove(DevAttr::Product);
        device.Remove(DevAttr::MarketingString);
    }
}

void DetectProductAttributes(AttributeCollection& result, AttributeCollection& device)
{
    DetectProductAttributes(result, device, ProductRuleTable::BuiltIn());
}

void DetectProduct(AttributeCollection*& result, AttributeCollection& device,
                   const ProductRuleTable& table)
{
    const std::string earlierProduct = device.GetString(DevAttr::Product);
    delete result;
    result = new AttributeCollection();
    DetectProductAttributes(*result, device, table);

    // What an earlier run found and this one does not would otherwise survive the merge.
    for (const Attribute* key : kRuleAttributes)
    {
        if (!result->Contains(*key))
        {
            RemoveAll(device, *key);
        }
    }
    // ATA identification also writes these flags, from the drive's identify data, so they are
    // taken back only when the earlier run's family is what gave them. A flag left standing
    // would let a maker-only command reach a drive that may not have it.
    if (HasFamilyFlags(earlierProduct))
    {
        for (const Attribute* key : kFamilyFlags)
        {
            if (!result->Contains(*key))
            {
                RemoveAll(device, *key);
            }
        }
    }
}

void DetectProduct(AttributeCollection*& result, AttributeCollection& device)
{
    DetectProduct(result, device, ProductRuleTable::BuiltIn());
}

void DescribeProductDetection(XmlMessaging::Message& message, std::vector<std::string>& methodNames)
{
    const std::string method = "Product Detection";
    const std::string objectName = "VexelSSD";
    methodNames.push_back(method);

    auto* subject = new XmlMessaging::Subject();
    subject->SetProperty("name", method);
    subject->SetProperty("description",
                         "Determines the product and supported features for a given drive");
    subject->SetProperty("subject", method);
    message.Subjects.push_back(subject);

    XmlMessaging::Object* output = AttributeCollection::ToObject(nullptr);
    output->SetProperty("name", objectName);
    output->SetProperty("direction", "o");
    subject->Objects.push_back(output);

    auto* input = new XmlMessaging::Object();
    input->SetProperty("name", objectName);
    input->SetProperty("required", "False");
    input->SetProperty("direction", "i");
    subject->Objects.push_back(input);
}
