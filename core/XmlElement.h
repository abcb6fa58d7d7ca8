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

    // The container kinds share their search, writing, reading, copying and cleanup; each passes
    // its child vectors in the order its format gives them.

    // Nothing below depth 0; otherwise this element when it matches, then each child vector
    // searched one level deeper, in the order given.
    template <typename... Child>
    std::vector<Element*> FindHereAndBelow(const std::string& kind, const std::string& propertyName,
                                           const std::string& propertyValue, int depth,
                                           const std::vector<Child*>&... children)
    {
        std::vector<Element*> found;
        if (depth < 0)
        {
            return found;
        }
        if (Matches(kind, propertyName, propertyValue))
        {
            found.push_back(this);
        }
        (FindInChildren(found, children, kind, propertyName, propertyValue, depth - 1), ...);
        return found;
    }

    // Adds a child named for this element's kind to the parent: properties, then each child
    // vector in the order given.
    template <typename... Child>
    void WriteNode(boost::property_tree::ptree& parent,
                   const std::vector<Child*>&... children) const
    {
        boost::property_tree::ptree& node = parent.push_back({kind_, {}})->second;
        WriteProperties(node);
        (WriteChildren(node, children), ...);
    }

    // Reads the child into the vector when its key is the given kind name.
    template <typename Child>
    static void ReadChild(const boost::property_tree::ptree::value_type& child,
                          const std::string& kindName, std::vector<Child*>& children)
    {
        if (child.first == kindName)
        {
            children.push_back(Child::FromPtree(child.second));
        }
    }

    // A deep copy made by writing the element out and reading it back from its own node.
    template <typename Self>
    static Self* CloneThroughPtree(const Self& self)
    {
        boost::property_tree::ptree tree;
        self.WriteTo(tree);
        return Self::FromPtree(tree.front().second);
    }

    // Deletes the children of each vector, in the order given.
    template <typename... Child>
    static void DeleteChildren(const std::vector<Child*>&... children)
    {
        (DeleteEach(children), ...);
    }

private:
    template <typename Child>
    static void WriteChildren(boost::property_tree::ptree& node,
                              const std::vector<Child*>& children)
    {
        for (const Child* child : children)
        {
            child->WriteTo(node);
        }
    }

    template <typename Child>
    static void DeleteEach(const std::vector<Child*>& children)
    {
        for (Child* child : children)
        {
            delete child;
        }
    }

    std::string kind_;
    std::map<std::string, std::string> properties_;
};

} // namespace XmlMessaging
