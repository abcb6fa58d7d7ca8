#pragma once

#include <vector>

#include "core/XmlElement.h"

namespace XmlMessaging
{

class List;
class Property;

// An object: its properties, Property children, Lists and nested Objects.
class Object : public Element
{
public:
    Object();
    ~Object() override;

    std::vector<Element*> Find(const std::string& kind, const std::string& propertyName,
                               const std::string& propertyValue, int depth) override;
    Object* Clone() const override;

    // Adds an "Object" child to the parent: properties, then Properties, Lists, Objects.
    void WriteTo(boost::property_tree::ptree& parent) const;
    // From the element's own node; "List", "Property" and "Object" children are read, others
    // ignored. The caller owns it.
    static Object* FromPtree(const boost::property_tree::ptree& node);

    std::vector<List*> Lists;
    std::vector<Property*> Properties;
    std::vector<Object*> Objects;
};

} // namespace XmlMessaging
