#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

namespace XmlMessaging
{

// Kind names: the kind of an element and the key of its XML element.
namespace Kind
{
inline const std::string List = "List";
inline const std::string Message = "Message";
inline const std::string Object = "Object";
inline const std::string Property = "Property";
inline const std::string Subject = "Subject";
} // namespace Kind

// The key under which a property tree keeps an element's XML attributes.
inline const std::string XmlAttributesKey = "<xmlattr>";

// Base of the five message element kinds. An element has a kind name and named text properties
// (its XML attributes, kept in name order); the container kinds own their children through the
// public child vectors and delete them with themselves.
class Element
{
public:
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element();

    // Elements below this one (itself first) whose kind and property match; an empty kind or
    // property name matches any. Containers stop below depth 0; a Property ignores the depth.
    // The pointers point into the tree.
    virtual std::vector<Element*> Find(const std::string& kind, const std::string& propertyName,
                                       const std::string& propertyValue, int depth);
    // A deep copy owned by the caller.
    virtual Element* Clone() const = 0;

    std::string GetKind() const;
    // "" when the element has no property of that name.
    std::string GetProperty(const std::string& name) const;
    void SetProperty(const std::string& name, const std::string& value);
    std::vector<std::string> GetPropertyNames() const;

    // Sets one property per child of the node's "<xmlattr>" child; others are kept.
    void ReadProperties(const boost::property_tree::ptree& node);
    // Adds the "<xmlattr>" child holding the properties (nothing without properties).
    void WriteProperties(boost::property_tree::ptree& node) const;

protected:
    explicit Element(const std::string& kind);
    // Whether this element's kind and property match a Find request.
    bool Matches(const std::string& kind, const std::string& propertyName,
                 const std::string& propertyValue) const;
    // Appends what a search of the given depth finds in each child, in child order.
    template <typename Child>
    static void FindInChildren(std::vector<Element*>& found, const std::vector<Child*>& children,
                               const std::string& kind, const std::string& propertyName,
                               const std::string& propertyValue, int depth)
    {
        for (Child* child : children)
        {
            const std::vector<Element*> below =
                child->Find(kind, propertyName, propertyValue, depth);
            found.insert(found.end(), below.begin(), below.end());
        }
    }

private:
    std::string kind_;
    std::map<std::string, std::string> properties_;
};

} // namespace XmlMessaging
