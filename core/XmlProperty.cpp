/*
 * Implements the leaf kind, which has attributes and one text but no child elements, so it
 * searches, writes and copies itself without the container helpers.
 */
#include "core/XmlProperty.h"

namespace XmlMessaging
{

Property::Property() : Element(Kind::Property)
{
}

Property::~Property() = default;

std::vector<Element*> Property::Find(const std::string& kind, const std::string& propertyName,
                                     const std::string& propertyValue, int /*depth*/)
{
    // A Property is the last level of a search: it answers whatever depth is left.
    std::vector<Element*> found;
    if (Matches(kind, propertyName, propertyValue))
    {
        found.push_back(this);
    }
    return found;
}

Property* Property::Clone() const
{
    boost::property_tree::ptree tree;
    WriteTo(tree);
    // The temporary tree has one child, the node just written, and FromPtree expects that node and
    // not its parent.
    return FromPtree(tree.front().second);
}

void Property::WriteTo(boost::property_tree::ptree& parent) const
{
    // The value becomes the node's own data, while the attributes go into a child beneath it, so
    // neither can overwrite the other.
    boost::property_tree::ptree node(Value);
    WriteProperties(node);
    parent.push_back({Kind::Property, std::move(node)});
}

Property* Property::FromPtree(const boost::property_tree::ptree& node)
{
    auto* property = new Property();
    property->ReadProperties(node);
    property->Value = node.data();
    return property;
}

} // namespace XmlMessaging
