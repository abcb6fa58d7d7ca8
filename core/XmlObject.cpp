/*
 * Implements the recursive kind: Objects can nest directly or through Lists, so searching,
 * writing, reading and deleting go as deep as the data does.
 */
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
    DeleteChildren(Lists, Properties, Objects);
}

std::vector<Element*> Object::Find(const std::string& kind, const std::string& propertyName,
                                   const std::string& propertyValue, int depth)
{
    // At depth 0 the children are searched with -1: nested Objects and Lists return nothing, but
    // Property children still answer.
    return FindHereAndBelow(kind, propertyName, propertyValue, depth, Objects, Lists, Properties);
}

Object* Object::Clone() const
{
    return CloneThroughPtree(*this);
}

void Object::WriteTo(boost::property_tree::ptree& parent) const
{
    WriteNode(parent, Properties, Lists, Objects);
}

Object* Object::FromPtree(const boost::property_tree::ptree& node)
{
    auto* object = new Object();
    object->ReadProperties(node);
    for (const auto& child : node)
    {
        ReadChild(child, Kind::List, object->Lists);
        ReadChild(child, Kind::Property, object->Properties);
        // This leads back into FromPtree for the nested node, and the recursion ends at nodes
        // without Object or List children.
        ReadChild(child, Kind::Object, object->Objects);
    }
    return object;
}

} // namespace XmlMessaging
