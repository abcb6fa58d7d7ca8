#pragma once

#include <string>

#include "core/XmlElement.h"

namespace XmlMessaging
{

// A leaf element: its properties and one value text (the XML element's text).
class Property : public Element
{
public:
    Property();
    ~Property() override;

    std::vector<Element*> Find(const std::string& kind, const std::string& propertyName,
                               const std::string& propertyValue, int depth) override;
    Property* Clone() const override;

    // Adds a "Property" child to the parent.
    void WriteTo(boost::property_tree::ptree& parent) const;
    // From the element's own node; the node's data becomes the value. The caller owns it.
    static Property* FromPtree(const boost::property_tree::ptree& node);

    std::string Value;
};

} // namespace XmlMessaging
