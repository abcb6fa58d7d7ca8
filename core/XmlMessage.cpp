#include "core/XmlMessage.h"

#include "core/StringConversions.h"
#include "core/XmlList.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "core/XmlSubject.h"

namespace XmlMessaging
{

Message::Message() : Element(Kind::Message)
{
}

Message::~Message()
{
    for (Subject* subject : Subjects)
    {
        delete subject;
    }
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

std::vector<Element*> Message::Find(const std::string& kind, const std::string& propertyName,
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
    FindInChildren(found, Subjects, kind, propertyName, propertyValue, depth - 1);
    FindInChildren(found, Objects, kind, propertyName, propertyValue, depth - 1);
    FindInChildren(found, Lists, kind, propertyName, propertyValue, depth - 1);
    FindInChildren(found, Properties, kind, propertyName, propertyValue, depth - 1);
    return found;
}

Message* Message::Clone() const
{
    boost::property_tree::ptree tree;
    WriteTo(tree);
    return FromPtree(tree);
}

void Message::WriteTo(boost::property_tree::ptree& parent) const
{
    boost::property_tree::ptree& node = parent.push_back({Kind::Message, {}})->second;
    WriteProperties(node);
    for (const Property* property : Properties)
    {
        property->WriteTo(node);
    }
    for (const Subject* subject : Subjects)
    {
        subject->WriteTo(node);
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

Message* Message::FromPtree(const boost::property_tree::ptree& tree)
{
    const auto found = tree.find(Kind::Message);
    if (found == tree.not_found())
    {
        return nullptr;
    }
    const boost::property_tree::ptree& node = found->second;
    auto* message = new Message();
    message->ReadProperties(node);
    for (const auto& child : node)
    {
        if (child.first == Kind::Subject)
        {
            message->Subjects.push_back(Subject::FromPtree(child.second));
        }
        else if (child.first == Kind::Object)
        {
            message->Objects.push_back(Object::FromPtree(child.second));
        }
        else if (child.first == Kind::List)
        {
            message->Lists.push_back(List::FromPtree(child.second));
        }
        else if (child.first == Kind::Property)
        {
            message->Properties.push_back(Property::FromPtree(child.second));
        }
    }
    return message;
}

Message* Message::Parse(const std::string& xmlText)
{
    boost::property_tree::ptree tree;
    XmlTextToPtree(xmlText, tree);
    return FromPtree(tree);
}

std::string Message::ToXmlText() const
{
    boost::property_tree::ptree tree;
    WriteTo(tree);
    return PtreeToXmlText(tree);
}

} // namespace XmlMessaging

