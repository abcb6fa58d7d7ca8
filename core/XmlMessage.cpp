/*
 * Turns XML text into a tree of owned elements and back, with a property tree as the step between.
 * Parse and Clone both end in FromPtree, which looks for the message below the tree it is given,
 * whereas the other kinds are read from their own node. Writing puts Properties first but
 * searching puts them last, so Find's results do not follow the order of the XML.
 */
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
    DeleteChildren(Subjects, Objects, Lists, Properties);
}

std::vector<Element*> Message::Find(const std::string& kind, const std::string& propertyName,
                                    const std::string& propertyValue, int depth)
{
    return FindHereAndBelow(kind, propertyName, propertyValue, depth, Subjects, Objects, Lists,
                            Properties);
}

Message* Message::Clone() const
{
    // The shared clone helper would pass the Message's own node, where FromPtree would find no
    // "Message" child and return null, so the enclosing tree is passed instead.
    boost::property_tree::ptree tree;
    WriteTo(tree);
    return FromPtree(tree);
}

void Message::WriteTo(boost::property_tree::ptree& parent) const
{
    WriteNode(parent, Properties, Subjects, Objects, Lists);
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
        // The four kind names differ, so at most one call takes a child. Order is kept within a
        // kind, but not between kinds.
        ReadChild(child, Kind::Subject, message->Subjects);
        ReadChild(child, Kind::Object, message->Objects);
        ReadChild(child, Kind::List, message->Lists);
        ReadChild(child, Kind::Property, message->Properties);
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

