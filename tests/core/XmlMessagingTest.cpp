/*
 * Checks the tree of XML message elements: building it by hand, writing it to a property tree or
 * text, reading it back, searching it and copying it. Children are added with new and are not
 * deleted one by one here; the tests release just the outermost element. Where order and nesting
 * matter, the written text is compared as a whole.
 */
#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "core/StringConversions.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "core/XmlSubject.h"

using boost::property_tree::ptree;
using namespace XmlMessaging;

namespace
{

// The XML text of the document without its declaration line.
std::string Body(const ptree& tree)
{
    const std::string text = PtreeToXmlText(tree);
    // Moves past the two characters that end the declaration, or stays at 0 when there is none;
    // the loop then drops the line breaks before the root element.
    size_t start = text.find("?>");
    start = start == std::string::npos ? 0 : start + 2;
    while (start < text.size() && text[start] == '\n')
    {
        ++start;
    }
    return text.substr(start);
}

// Reports a parse failure together with the text but still returns, since ASSERT_TRUE can't be
// used in a function that returns a value.
ptree Parse(const std::string& text)
{
    ptree tree;
    EXPECT_TRUE(XmlTextToPtree(text, tree)) << text;
    return tree;
}

// The caller owns the result; the tests hand it straight to a container's Properties.
Property* NamedProperty(const std::string& name)
{
    auto* property = new Property();
    property->SetProperty("name", name);
    return property;
}

// Turns a search result into kind:name texts, so that one vector comparison checks kind, identity
// and order. An element without a name leaves the part after the colon empty.
std::vector<std::string> Describe(const std::vector<Element*>& found)
{
    std::vector<std::string> names;
    for (const Element* element : found)
    {
        names.push_back(element->GetKind() + ":" + element->GetProperty("name"));
    }
    return names;
}

} // namespace

TEST(XmlMessagingTest, ElementsStartEmptyWithTheirKind)
{
    EXPECT_EQ(List().GetKind(), "List");
    EXPECT_EQ(Message().GetKind(), "Message");
    EXPECT_EQ(Object().GetKind(), "Object");
    EXPECT_EQ(Subject().GetKind(), "Subject");
    const Property property;
    EXPECT_EQ(property.GetKind(), "Property");
    EXPECT_EQ(property.Value, "");
    EXPECT_TRUE(property.GetPropertyNames().empty());
    // An absent property reads as empty text and is no error; the search by value further down
    // builds on this.
    EXPECT_EQ(property.GetProperty("missing"), "");
}

TEST(XmlMessagingTest, PropertiesAreWrittenInNameOrder)
{
    Object object;
    object.SetProperty("value", "1");
    object.SetProperty("name", "n");
    // Setting a name again replaces its value. The names come out sorted: value was set first but
    // is written after name.
    object.SetProperty("value", "2");
    EXPECT_EQ(object.GetPropertyNames(), (std::vector<std::string>{"name", "value"}));
    ptree tree;
    object.WriteTo(tree);
    EXPECT_EQ(Body(tree), "<Object name=\"n\" value=\"2\"/>");
}

TEST(XmlMessagingTest, AttributeCollectionObjectWithoutChildrenIsOneEmptyElement)
{
    Object object;
    object.SetProperty("name", "attributeCollection");
    ptree tree;
    // Without children this name gets no special form: the element is written with its attribute
    // and nothing inside.
    object.WriteTo(tree);
    EXPECT_EQ(Body(tree), "<Object name=\"attributeCollection\"/>");
}

TEST(XmlMessagingTest, ElementWithoutPropertiesWritesNoAttributeNode)
{
    Property property;
    property.Value = "text";
    ptree tree;
    property.WriteTo(tree);
    // The text is the node's own data and not a child. An attribute node written without content
    // would count as a child and fail the last check of this group.
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.front().first, "Property");
    EXPECT_EQ(tree.front().second.data(), "text");
    EXPECT_TRUE(tree.front().second.empty());

    // FromPtree is given the element's own node, not the tree around it, and returns an object
    // that the caller has to delete.
    std::unique_ptr<Property> back(Property::FromPtree(tree.front().second));
    EXPECT_TRUE(back->GetPropertyNames().empty());
    EXPECT_EQ(back->Value, "text");
}

TEST(XmlMessagingTest, ChildrenAreWrittenByKindGroupsAfterExistingNodes)
{
    Message message;
    message.SetProperty("name", "m");
    // The kinds are added in the reverse of the order in which Message writes them, so output in
    // insertion order would fail. Message writes Property, Subject, Object, List, while inside an
    // Object the List comes before the nested Object.
    message.Lists.push_back(new List());
    message.Objects.push_back(new Object());
    message.Subjects.push_back(new Subject());
    message.Properties.push_back(NamedProperty("p"));
    message.Objects.back()->Objects.push_back(new Object());
    message.Objects.back()->Lists.push_back(new List());
    message.Objects.back()->Properties.push_back(NamedProperty("q"));

    ptree tree;
    tree.add("Earlier", "");
    message.WriteTo(tree);
    EXPECT_EQ(Body(tree), "<Earlier/><Message name=\"m\"><Property name=\"p\"/><Subject/>"
                          "<Object><Property name=\"q\"/><List/><Object/></Object><List/>"
                          "</Message>");
    // ToXmlText starts from the message alone, so what else stood in the caller's tree does not
    // get in.
    EXPECT_EQ(message.ToXmlText().find("<Earlier"), std::string::npos);
}

TEST(XmlMessagingTest, ReadersKeepOnlyTheChildKindsTheyKnow)
{
    // Between the children that are kept stand a comment, a Subject, an unknown element and loose
    // text, and the List holds a Property and a Subject beside its Object. None of these may
    // disturb the counts below or stop the reading.
    const ptree tree = Parse(
        "<Object name=\"o\"><!-- note --><Subject/><Property name=\"p\">v</Property>"
        "<List><Object name=\"in\"/><Property/><Subject/></List><Unknown/><Object/>text</Object>");
    std::unique_ptr<Object> object(Object::FromPtree(tree.front().second));
    EXPECT_EQ(object->GetProperty("name"), "o");
    ASSERT_EQ(object->Properties.size(), 1u);
    EXPECT_EQ(object->Properties[0]->Value, "v");
    EXPECT_EQ(object->Properties[0]->GetProperty("name"), "p");
    ASSERT_EQ(object->Lists.size(), 1u);
    ASSERT_EQ(object->Lists[0]->Objects.size(), 1u);
    EXPECT_EQ(object->Lists[0]->Objects[0]->GetProperty("name"), "in");
    EXPECT_EQ(object->Objects.size(), 1u);
}

TEST(XmlMessagingTest, ReadPropertiesKeepsEarlierOnesAndLaterKeysWin)
{
    ptree node;
    // Unlike put, add makes a second node with the same key, so a really occurs twice and is read
    // in order: first 1, then 2.
    node.add("<xmlattr>.a", "1");
    node.add("<xmlattr>.a", "2");
    node.add("<xmlattr>.b", "3");
    Subject subject;
    subject.SetProperty("kept", "k");
    subject.SetProperty("b", "old");
    subject.ReadProperties(node);
    EXPECT_EQ(subject.GetProperty("a"), "2");
    EXPECT_EQ(subject.GetProperty("b"), "3");
    EXPECT_EQ(subject.GetProperty("kept"), "k");

    Subject untouched;
    untouched.SetProperty("x", "y");
    // A node without attributes leaves the element as it was instead of clearing it.
    untouched.ReadProperties(ptree());
    EXPECT_EQ(untouched.GetPropertyNames(), std::vector<std::string>{"x"});
}

TEST(XmlMessagingTest, FindHonoursKindPropertyAndDepth)
{
    // The tree searched: root holds p1 and p2, an Object named child with p3 below it, and an
    // unnamed List with the Object listed inside.
    Object root;
    root.SetProperty("name", "root");
    root.Properties.push_back(NamedProperty("p1"));
    root.Properties.push_back(NamedProperty("p2"));
    root.Objects.push_back(new Object());
    root.Objects[0]->SetProperty("name", "child");
    root.Objects[0]->Properties.push_back(NamedProperty("p3"));
    root.Lists.push_back(new List());
    root.Lists[0]->Objects.push_back(new Object());
    root.Lists[0]->Objects[0]->SetProperty("name", "listed");

    struct Case
    {
        std::string kind, name, value;
        int depth;
        std::vector<std::string> found;
    };
    // An empty kind or property name matches everything. An element comes before what it holds,
    // and its Objects and Lists come before its own Properties, so p3 precedes p1. At depth 1 the
    // List is found but not the Object in it, which is one level deeper and needs depth 2.
    const Case cases[] = {
        // Depth 0 reaches the Properties one level down, not the child containers.
        {"", "", "", 0, {"Object:root", "Property:p1", "Property:p2"}},
        {"", "", "", -1, {}},
        {"", "", "", 1,
         {"Object:root", "Object:child", "Property:p3", "List:", "Property:p1", "Property:p2"}},
        {"Object", "", "", 2, {"Object:root", "Object:child", "Object:listed"}},
        {"", "name", "child", 5, {"Object:child"}},
        // An absent property reads as empty text, so it matches an empty value.
        {"List", "name", "", 5, {"List:"}},
        {"Property", "name", "p3", 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind + "/" + c.name + "/" + std::to_string(c.depth));
        EXPECT_EQ(Describe(root.Find(c.kind, c.name, c.value, c.depth)), c.found);
    }

    Property leaf;
    // A Property has nothing below it and matches even at depth -1, where a container finds
    // nothing. The kind is still compared.
    EXPECT_EQ(leaf.Find("", "", "", -1).size(), 1u);
    EXPECT_TRUE(leaf.Find("Object", "", "", 3).empty());
}

TEST(XmlMessagingTest, FindReturnsPointersIntoTheTree)
{
    Message message;
    message.Subjects.push_back(new Subject());
    message.Subjects[0]->SetProperty("name", "s");
    auto found = message.Find("Subject", "", "", 1);
    ASSERT_EQ(found.size(), 1u);
    // The search returns the very elements of the tree, not copies. The caller must not delete
    // them, and they are valid only as long as the message keeps them.
    EXPECT_EQ(found[0], message.Subjects[0]);
    found[0]->SetProperty("name", "changed");
    EXPECT_EQ(message.Subjects[0]->GetProperty("name"), "changed");
}

TEST(XmlMessagingTest, ClonesAreDeepAndIndependent)
{
    auto* source = new Message();
    source->SetProperty("name", "request");
    source->Subjects.push_back(new Subject());
    source->Subjects[0]->Properties.push_back(NamedProperty("device"));
    source->Subjects[0]->Properties[0]->Value = "v";

    std::unique_ptr<Message> clone(source->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone.get(), source);
    // The source goes away before the clone is read, so the values below can only come from
    // children that the clone owns itself.
    delete source;
    EXPECT_EQ(clone->GetProperty("name"), "request");
    ASSERT_EQ(clone->Subjects.size(), 1u);
    ASSERT_EQ(clone->Subjects[0]->Properties.size(), 1u);
    EXPECT_EQ(clone->Subjects[0]->Properties[0]->GetProperty("name"), "device");
    EXPECT_EQ(clone->Subjects[0]->Properties[0]->Value, "v");

    List list;
    list.Objects.push_back(new Object());
    list.Objects[0]->Properties.push_back(NamedProperty("x"));
    std::unique_ptr<List> listClone(list.Clone());
    ASSERT_EQ(listClone->Objects.size(), 1u);
    EXPECT_NE(listClone->Objects[0], list.Objects[0]);
    EXPECT_EQ(listClone->Objects[0]->Properties[0]->GetProperty("name"), "x");

    // Through the base pointer the clone keeps its kind.
    const Element& element = *list.Objects[0]->Properties[0];
    // Clone called on the base type has to build the derived object; a plain Element would lose
    // the kind.
    std::unique_ptr<Element> elementClone(element.Clone());
    EXPECT_EQ(elementClone->GetKind(), "Property");
}

TEST(XmlMessagingTest, ParseReadsOnlyMessages)
{
    std::unique_ptr<Message> message(Message::Parse(
        "<?xml version=\"1.0\"?><Message id=\"7\"><Subject><Object name=\"drive\"/></Subject>"
        "<Property name=\"p\">1</Property><List/><Object/></Message>"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetProperty("id"), "7");
    ASSERT_EQ(message->Subjects.size(), 1u);
    EXPECT_EQ(message->Subjects[0]->Objects[0]->GetProperty("name"), "drive");
    EXPECT_EQ(message->Properties[0]->Value, "1");
    EXPECT_EQ(message->Lists.size(), 1u);
    EXPECT_EQ(message->Objects.size(), 1u);

    // The round trip is compared as text: writing, parsing and writing again must give the same
    // characters.
    std::unique_ptr<Message> again(Message::Parse(message->ToXmlText()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ToXmlText(), message->ToXmlText());

    // Another root element, an unclosed tag, no text and text that isn't XML all give null and no
    // exception, so a caller has to test the pointer.
    for (const char* text : {"<Object/>", "<Message>", "", "not xml"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(Message::Parse(text), nullptr);
    }
    EXPECT_EQ(Message::FromPtree(ptree()), nullptr);
}
