#include "core/XmlList.h"

#include "core/XmlObject.h"

namespace XmlMessaging
{

List::List() : Element(Kind::List)
{
}

List::~List()
{
    for (Object* object : Objects)
    {
        delete object;
    }
}

std::vector<Element*> List::Find(const std::string& kind, const std::string& propertyName,
                                 const std::string& propertyValue, int depth)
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
    FindInChildren(found, Objects, kind, propertyName, propertyValue, depth - 1);
    return found;
}

List* List::Clone() const
{
    boost::property_tree::ptree tree;
    WriteTo(tree);
    return FromPtree(tree.front().second);
}

void List::WriteTo(boost::property_tree::ptree& parent) const
{
    boost::property_tree::ptree& node = parent.push_back({Kind::List, {}})->second;
    WriteProperties(node);
    for (const Object* object : Objects)
    {
        object->WriteTo(node);
    }
}

List* List::FromPtree(const boost::property_tree::ptree& node)
{
    auto* list = new List();
    list->ReadProperties(node);
    for (const auto& child : node)
    {
        if (child.first == Kind::Object)
        {
            list->Objects.push_back(Object::FromPtree(child.second));
        }
    }
    return list;
}

} // namespace XmlMessaging
