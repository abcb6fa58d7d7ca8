#pragma once

#include <vector>

#include "core/XmlElement.h"

namespace XmlMessaging
{

class Object;

// A list of Objects.
class List : public Element
{
public:
    List();
    ~List() override;

    std::vector<Element*> Find(const std::string& kind, const std::string& propertyName,
                               const std::string& propertyValue, int depth) override;
    List* Clone() const override;

    // Adds a "List" child to the parent: properties, then the Objects.
    void WriteTo(boost::property_tree::ptree& parent) const;
    // From the element's own node; only "Object" children are read. The caller owns it.
    static List* FromPtree(const boost::property_tree::ptree& node);

    std::vector<Object*> Objects;
};

} // namespace XmlMessaging
