#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "devicemanagement/DevAttr.h"

namespace ProductTestHelpers
{

// What identification would have stored for a drive. Flags are written only when set, the way
// plain drives carry no RAID attribute at all.
inline std::unique_ptr<AttributeCollection> MakeDevice(const std::string& model,
                                                       const std::string& serial,
                                                       const std::string& firmware,
                                                       bool tcg = false, bool raid = false)
{
    namespace DevAttr = DeviceManagement::DevAttr;
    auto device = std::make_unique<AttributeCollection>();
    device->Add(new Attribute(DevAttr::ModelNumber, model));
    device->Add(new Attribute(DevAttr::SerialNumber, serial));
    device->Add(new Attribute(DevAttr::Firmware, firmware));
    if (tcg)
    {
        device->Add(new Attribute(DevAttr::TCGSupported, true));
    }
    if (raid)
    {
        device->Add(new Attribute(DevAttr::RAID, true));
    }
    return device;
}

using Snapshot = std::map<std::string, std::string>;

// Name to value text ("true"/"false" for flags) of every attribute of the collection.
inline Snapshot Take(const AttributeCollection& collection)
{
    Snapshot snapshot;
    for (const Attribute* attribute : collection)
    {
        snapshot[attribute->GetName()] = attribute->GetType() == AttributeType::Boolean
                                             ? (attribute->GetBool() ? "true" : "false")
                                             : attribute->GetString();
    }
    return snapshot;
}

// Only the attributes that product detection writes.
inline Snapshot TakeProductAttributes(const AttributeCollection& collection)
{
    static const char* const kNames[] = {"Vexel", "Product", "ProductFamily", "OEM",
                                         "ConfigID", "LSI", "ProductProtocol",
                                         "DigitalFenceSupported", "RemoteSecureEraseSupported"};
    Snapshot all = Take(collection);
    Snapshot product;
    for (const char* name : kNames)
    {
        auto it = all.find(name);
        if (it != all.end())
        {
            product.insert(*it);
        }
    }
    return product;
}

inline std::string ReadTestFile(const std::string& relativePath)
{
    std::ifstream in(std::string(QUILLON_TEST_DATA) + "/" + relativePath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows that show the rule table's source form, one of each kind of condition.
inline std::string SampleRules()
{
    return ReadTestFile("products/SampleModelRules.tsv");
}

} // namespace ProductTestHelpers
