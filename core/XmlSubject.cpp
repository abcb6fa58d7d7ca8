#include "core/XmlSubject.h"

#include "core/XmlList.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"

namespace XmlMessaging
{

Subject::Subject() : Element(Kind::Subject)
{
}

Subject::~Subject()
{
    for (Object* object : Objects)
    {
        delete object;
    }
    for (List* list : Lists)
    {
        delete list;
    }
    for (Property* property : Properties)
    {
        delete property;
    }
}

std::vector<Element*> Subject::Find(const std::string& kind, const std::string& propertyName,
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

Subject* Subject::Clone() const
{
    boost::property_tree::ptree tree;
    WriteTo(tree);
    return FromPtree(tree.front().second);
}

void Subject::WriteTo(boost::property_tree::ptree& parent) const
{
    boost::property_tree::ptree& node = parent.push_back({Kind::Subject, {}})->second;
    WriteProperties(node);
    for (const Property* property : Properties)
    {
        property->WriteTo(node);
    }
    for (const Object* object : Objects)
    {
        object->WriteTo(node);
    }
    for (const List* list : Lists)
    {
        list->WriteTo(node);
    }
}

Subject* Subject::FromPtree(const boost::property_tree::ptree& node)
{
    auto* subject = new Subject();
    subject->ReadProperties(node);
    for (const auto& child : node)
    {
        if (child.first == Kind::Object)
        {
            subject->Objects.push_back(Object::FromPtree(child.second));
        }
        else if (child.first == Kind::List)
        {
            subject->Lists.push_back(List::FromPtree(child.second));
        }
        else if (child.first == Kind::Property)
        {
            subject->Properties.push_back(Property::FromPtree(child.second));
        }
    }
    return subject;
}

} // namespace XmlMessaging
