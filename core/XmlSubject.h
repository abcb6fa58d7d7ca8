#pragma once

#include <vector>

#include "core/XmlElement.h"

namespace XmlMessaging
{

class List;
class Object;
class Property;

// The subject of a request Message (for example a device selection): Objects, Lists, Properties.
class Subject : public Element
{
public:
    Subject();
    ~Subject() override;

    std::vector<Element*> Find(const std::string& kind, const std::string& propertyName,
                               const std::string& propertyValue, int depth) override;
    Subject* Clone() const override;

    // Adds a "Subject" child to the parent: properties, then Properties, Objects, Lists.
    void WriteTo(boost::property_tree::ptree& parent) const;
    // From the element's own node; "Object", "List" and "Property" children are read. The
    // caller owns it.
    static Subject* FromPtree(const boost::property_tree::ptree& node);

    std::vector<Object*> Objects;
    std::vector<List*> Lists;
    std::vector<Property*> Properties;
};

} // namespace XmlMessaging
