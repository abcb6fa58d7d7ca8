#include "core/XmlObject.h"

#include "core/XmlList.h"
#include "core/XmlProperty.h"

namespace XmlMessaging
{

Object::Object() : Element(Kind::Object)
{
}

Object::~Object()
{
    for (List* list : Lists)
    {
        delete list;
    }
    for (Property* property : Properties)
    {
        delete property;
    }
    for (Object* object : Objects)
    {
        delete object;
    }
}

std::vector<Element*> Object::Find(const std::string& kind, const std::string& propertyName,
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
    FindInChildren(found, Lists, kind, propertyName, propertyValue, depth - 1);
    FindInChildren(found, Properties, kind, propertyName, propertyValue, depth - 1);
    return found;
}

Object* Object::Clone() const
{
    boost::property_tree::ptree tree;
    WriteTo(tree);
    return FromPtree(tree.front().second);
}

void Object::WriteTo(boost::property_tree::ptree& parent) const
{
    boost::property_tree::ptree& node = parent.push_back({Kind::Object, {}})->second;
    WriteProperties(node);
    for (const Property* property : Properties)
    {
        property->WriteTo(node);
    }
    for (const List* list : Lists)
    {
        list->WriteTo(node);
    }
    for (const Object* object : Objects)
    {
        object->WriteTo(node);
    }
}

Object* Object::FromPtree(const boost::property_tree::ptree& node)
{
    auto* object = new Object();
    object->ReadProperties(node);
    for (const auto& child : node)
    {
        if (child.first == Kind::List)
        {
            object->Lists.push_back(List::FromPtree(child.second));
        }
        else if (child.first == Kind::Property)
        {
            object->Properties.push_back(Property::FromPtree(child.second));
        }
        else if (child.first == Kind::Object)
        {
            object->Objects.push_back(Object::FromPtree(child.second));
        }
    }
    return object;
}

} // namespace XmlMessaging
