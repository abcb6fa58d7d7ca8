/*
 * Holds an element's kind and its named texts, moves those texts to and from the attribute child
 * of a property tree node, and supplies the match test that searches are built on. The kind is
 * fixed at construction, while the texts sit in a std::map, so names come out sorted and each
 * occurs once. Reading and writing here touch attributes only; child elements and value text are
 * left to the derived kinds.
 */
#include "core/XmlElement.h"

namespace XmlMessaging
{

Element::Element(const std::string& kind) : kind_(kind)
{
}

Element::~Element() = default;

std::string Element::GetKind() const
{
    return kind_;
}

std::string Element::GetProperty(const std::string& name) const
{
    const auto found = properties_.find(name);
    return found != properties_.end() ? found->second : std::string();
}

void Element::SetProperty(const std::string& name, const std::string& value)
{
    properties_[name] = value;
}

std::vector<std::string> Element::GetPropertyNames() const
{
    std::vector<std::string> names;
    names.reserve(properties_.size());
    for (const auto& entry : properties_)
    {
        names.push_back(entry.first);
    }
    return names;
}

void Element::ReadProperties(const boost::property_tree::ptree& node)
{
    const auto attributes = node.find(XmlAttributesKey);
    if (attributes == node.not_found())
    {
        return;
    }
    for (const auto& child : attributes->second)
    {
        // A name that is already set is overwritten, so the node wins over the old value.
        properties_[child.first] = child.second.data();
    }
}

void Element::WriteProperties(boost::property_tree::ptree& node) const
{
    if (properties_.empty())
    {
        return;
    }
    boost::property_tree::ptree attributes;
    for (const auto& entry : properties_)
    {
        attributes.push_back({entry.first, boost::property_tree::ptree(entry.second)});
    }
    // push_back does not look for an earlier attribute child, so calling this twice on one node
    // would give it two.
    node.push_back({XmlAttributesKey, std::move(attributes)});
}

bool Element::Matches(const std::string& kind, const std::string& propertyName,
                      const std::string& propertyValue) const
{
    if (!kind.empty() && kind != kind_)
    {
        return false;
    }
    // A missing property reads as empty text, so a search for name "id" with value "" also matches
    // elements without an "id".
    return propertyName.empty() || GetProperty(propertyName) == propertyValue;
}

std::vector<Element*> Element::Find(const std::string& kind, const std::string& propertyName,
                                    const std::string& propertyValue, int depth)
{
    std::vector<Element*> found;
    if (depth >= 0 && Matches(kind, propertyName, propertyValue))
    {
        found.push_back(this);
    }
    return found;
}

} // namespace XmlMessaging
