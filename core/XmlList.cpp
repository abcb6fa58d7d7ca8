/*
 * Implements the kind that holds only Objects, handing its one child vector to the shared base
 * helpers for searching, writing, copying and deleting.
 */
#include "core/XmlList.h"

#include "core/XmlObject.h"

namespace XmlMessaging
{

List::List() : Element(Kind::List)
{
}

List::~List()
{
    // Deleting needs the complete Object type, hence the XmlObject.h include; the header only
    // forward-declares it.
    DeleteChildren(Objects);
}

std::vector<Element*> List::Find(const std::string& kind, const std::string& propertyName,
                                 const std::string& propertyValue, int depth)
{
    return FindHereAndBelow(kind, propertyName, propertyValue, depth, Objects);
}

List* List::Clone() const
{
    return CloneThroughPtree(*this);
}

void List::WriteTo(boost::property_tree::ptree& parent) const
{
    WriteNode(parent, Objects);
}

List* List::FromPtree(const boost::property_tree::ptree& node)
{
    auto* list = new List();
    list->ReadProperties(node);
    for (const auto& child : node)
    {
        // The loop also meets the attribute child, which ReadChild passes over because its key is
        // not the Object kind.
        ReadChild(child, Kind::Object, list->Objects);
    }
    return list;
}

} // namespace XmlMessaging
