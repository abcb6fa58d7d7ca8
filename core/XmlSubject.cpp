/*
 * Implements a kind whose children are Objects, Lists and Properties; none of these can hold a
 * Subject, so Subjects do not nest.
 */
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
    DeleteChildren(Objects, Lists, Properties);
}

std::vector<Element*> Subject::Find(const std::string& kind, const std::string& propertyName,
                                    const std::string& propertyValue, int depth)
{
    return FindHereAndBelow(kind, propertyName, propertyValue, depth, Objects, Lists, Properties);
}

Subject* Subject::Clone() const
{
    // The helper passes the Subject's own node, as FromPtree here expects, and the copy shares no
    // child pointers with this element.
    return CloneThroughPtree(*this);
}

void Subject::WriteTo(boost::property_tree::ptree& parent) const
{
    // A copy or a reread message has its children grouped in this order, even if the source XML
    // mixed the kinds.
    WriteNode(parent, Properties, Objects, Lists);
}

Subject* Subject::FromPtree(const boost::property_tree::ptree& node)
{
    auto* subject = new Subject();
    subject->ReadProperties(node);
    for (const auto& child : node)
    {
        ReadChild(child, Kind::Object, subject->Objects);
        ReadChild(child, Kind::List, subject->Lists);
        ReadChild(child, Kind::Property, subject->Properties);
    }
    return subject;
}

} // namespace XmlMessaging
