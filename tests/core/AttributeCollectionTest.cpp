/*
 * Exercises AttributeCollection as an ordered list of heap-allocated attributes looked up by name,
 * from adding, removing, copying and moving to sorted text and XML objects. Every test builds its
 * own collections, so the tests can run in any order and share only the constant keys and small
 * helpers. Attributes made with new are handed to a collection and not deleted here, while the
 * objects returned by FromObject and ToObject belong to the caller and go into unique_ptr. Most
 * checks compare the full list of names, because position is part of the expected behaviour.
 */
#include "core/AttributeCollection.h"

#include <limits>
#include <memory>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "core/StringConversions.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"

namespace
{

// These keys carry a name, display name and type but no value. They serve both as lookup keys and
// as the base from which attributes with values are built.
const Attribute SerialKey("SerialNumber", "Serial Number", AttributeType::String);
const Attribute SizeKey("SectorSize", "Sector Size", AttributeType::UInt32);
const Attribute XKey("X", "X", AttributeType::String);
const Attribute MissingKey("Missing", "Missing", AttributeType::String);

// Keeps iteration order and repeated names, so one comparison checks order, count and duplicates
// together.
std::vector<std::string> Names(const AttributeCollection& collection)
{
    std::vector<std::string> names;
    for (const Attribute* attribute : collection)
    {
        names.push_back(attribute->GetName());
    }
    return names;
}

// The type is free text rather than an AttributeType, which lets a test pass a spelling that the
// loader rejects. Callers push the returned heap object straight into an object's Properties.
XmlMessaging::Property* TextProperty(const std::string& name, const std::string& type,
                                     const std::string& value)
{
    auto* property = new XmlMessaging::Property();
    property->SetProperty("name", name);
    property->SetProperty("displayName", name);
    property->SetProperty("type", type);
    property->SetProperty("value", value);
    return property;
}

} // namespace

TEST(AttributeCollectionTest, AddReplacesTheAttributeOfTheSameName)
{
    AttributeCollection collection;
    collection.Add(new Attribute(SerialKey, "first"));
    collection.Add(new Attribute(SizeKey, uint32_t(512)));
    // Replacing does not reuse the old slot: the new attribute goes to the end, so SerialNumber
    // now follows SectorSize.
    collection.Add(new Attribute(SerialKey, "second"));
    collection.Add(nullptr);
    EXPECT_EQ(Names(collection), (std::vector<std::string>{"SectorSize", "SerialNumber"}));
    EXPECT_EQ(collection.GetString(SerialKey), "second");

    // Type codes play no part: a uint32 key finds a text attribute of its name.
    collection.Add(new Attribute(SizeKey, "4096"));
    EXPECT_EQ(collection.Count(), 2u);
    EXPECT_EQ(collection.Find(SizeKey)->GetType(), AttributeType::String);
}

TEST(AttributeCollectionTest, HandingOverAHeldAttributeAgainKeepsItOnce)
{
    AttributeCollection collection;
    auto* serial = new Attribute(SerialKey, "s");
    collection.Add(serial);
    collection.Add(new Attribute(SizeKey, uint32_t(1)));
    // Old and new are the same object here. Deleting the held entry of that name before appending
    // would leave a dangling pointer in the list; instead the attribute just moves to the end.
    collection.Add(serial);
    EXPECT_EQ(Names(collection), (std::vector<std::string>{"SectorSize", "SerialNumber"}));
    EXPECT_EQ(collection.GetString(SerialKey), "s");
}

TEST(AttributeCollectionTest, LookupsOfAbsentNamesGiveNeutralResults)
{
    AttributeCollection collection;
    collection.Add(new Attribute(SerialKey, "S1"));
    collection.Add(new Attribute(SizeKey));  // a copy of a key: present, without value
    EXPECT_EQ(collection.Find(MissingKey), nullptr);
    EXPECT_EQ(collection.Find(static_cast<const Attribute*>(nullptr)), nullptr);
    EXPECT_EQ(collection.GetString(MissingKey), "");
    EXPECT_EQ(collection.GetUInt64(MissingKey), 0u);
    // Signed lookups report absence as -1 and unsigned ones as 0. A caller for whom these are real
    // values has to ask Contains as well.
    EXPECT_EQ(collection.GetInt32(MissingKey), -1);
    EXPECT_EQ(collection.GetInt64(MissingKey), -1);
    EXPECT_FALSE(collection.GetBool(MissingKey));
    EXPECT_TRUE(collection.GetStringList(MissingKey).empty());
    EXPECT_FALSE(collection.Contains(MissingKey));
    EXPECT_EQ(collection.GetAttributeSize(MissingKey), 0u);

    // Presence and value are separate: the valueless copy counts as contained, yet its numeric
    // lookups give the same results as a missing name.
    EXPECT_TRUE(collection.Contains(SizeKey));
    EXPECT_EQ(collection.GetUInt64(SizeKey), 0u);
    EXPECT_EQ(collection.GetInt32(SizeKey), -1);
    // The size is one more than the two characters of the text.
    EXPECT_EQ(collection.GetAttributeSize(SerialKey), 3u);

    // Names are compared exactly, letter case included.
    EXPECT_EQ(collection.Find(Attribute("serialnumber", "", AttributeType::String)), nullptr);
}

TEST(AttributeCollectionTest, SameNamePropertiesFromXmlBothStay)
{
    XmlMessaging::Object object;
    object.Properties.push_back(TextProperty("X", "string", "a"));
    // Type names are matched with letter case, so "String" is not accepted and this property is
    // left out without stopping the load.
    object.Properties.push_back(TextProperty("Bad", "String", "skipped"));
    object.Properties.push_back(TextProperty("X", "string", "b"));
    object.Properties.push_back(TextProperty("Y", "uint32", "7"));
    // Only the object's own properties are loaded; those of nested objects do not appear in the
    // collection.
    object.Objects.push_back(new XmlMessaging::Object());
    object.Objects.back()->Properties.push_back(TextProperty("Nested", "string", "n"));

    AttributeCollection collection(object);
    EXPECT_EQ(Names(collection), (std::vector<std::string>{"X", "X", "Y"}));
    // Find answers with the last of a name, the typed lookups with the first.
    EXPECT_EQ(collection.Find(XKey)->GetString(), "b");
    EXPECT_EQ(collection.GetString(XKey), "a");
    EXPECT_EQ(collection.GetUInt64(Attribute("Y", "", AttributeType::UInt32)), 7u);

    // Remove drops one entry, the first match. From a, b, 7 the a goes, so the typed lookup now
    // reaches b and two entries remain.
    collection.Remove(XKey);
    EXPECT_EQ(collection.GetString(XKey), "b");
    EXPECT_EQ(collection.Count(), 2u);

    // The source object is untouched by the removal above, so building from it again gives all
    // three accepted properties.
    std::unique_ptr<AttributeCollection> built(AttributeCollection::FromObject(object));
    EXPECT_EQ(built->Count(), 3u);
}

TEST(AttributeCollectionTest, RemoveAndClearDeleteWhatTheyDrop)
{
    AttributeCollection collection;
    collection.Add(new Attribute(SerialKey, "s"));
    collection.Add(new Attribute(SizeKey, uint32_t(1)));
    // An absent name and a null key are both ignored.
    collection.Remove(MissingKey);
    collection.Remove(nullptr);
    EXPECT_EQ(collection.Count(), 2u);

    // The key may be the very attribute that goes.
    collection.Remove(collection.Find(SerialKey));
    EXPECT_EQ(Names(collection), std::vector<std::string>{"SectorSize"});

    collection.Clear();
    EXPECT_TRUE(collection.IsEmpty());
    collection.Add(new Attribute(SerialKey, "again"));
    EXPECT_EQ(collection.GetString(SerialKey), "again");
}

TEST(AttributeCollectionTest, AddCopiesMakesDeepCopiesThatReplaceSameNames)
{
    AttributeCollection source;
    source.Add(new Attribute(SerialKey, "new"));
    source.Add(new Attribute(SizeKey, uint32_t(4096)));

    AttributeCollection target;
    target.Add(new Attribute(SerialKey, "old"));
    target.Add(new Attribute(XKey, "kept"));
    // The target starts as SerialNumber, X. The copied SerialNumber replaces the old one at the
    // end, giving X, SerialNumber, and SectorSize is then appended.
    target.AddCopies(&source);
    target.AddCopies(nullptr);
    // Here the list being read is also the list being changed; names and order must still come out
    // the same.
    target.AddCopies(target);
    EXPECT_EQ(Names(target), (std::vector<std::string>{"X", "SerialNumber", "SectorSize"}));
    EXPECT_EQ(target.GetString(SerialKey), "new");

    // Changing and then deleting the source attributes shows that the target shares no storage
    // with them.
    source.Find(SerialKey)->SetValue(std::string("changed"));
    source.Clear();
    EXPECT_EQ(target.GetString(SerialKey), "new");
    EXPECT_EQ(target.GetUInt64(SizeKey), 4096u);

    const AttributeCollection copied(&target);
    EXPECT_EQ(Names(copied), Names(target));
    const AttributeCollection empty(static_cast<const AttributeCollection*>(nullptr));
    EXPECT_TRUE(empty.IsEmpty());
}

namespace
{

// Produces the value of a deferred attribute from its context, which must point to zero-terminated
// text.
Attribute ContextName(void* context)
{
    return Attribute(XKey, static_cast<const char*>(context));
}

} // namespace

TEST(AttributeCollectionTest, SetDeferredContextReachesOnlyDeferredAttributes)
{
    // The arrays are writable because the context is a plain void pointer, and they are declared
    // before the collection so that they outlive it.
    char first[] = "first";
    char second[] = "second";
    AttributeCollection collection;
    collection.Add(new Attribute(XKey, first, &ContextName));
    collection.Add(new Attribute(SerialKey, "plain"));
    // Reading before the switch matters: a value cached at this point would make the lookup after
    // the context change return "first".
    EXPECT_EQ(collection.GetString(XKey), "first");

    collection.SetDeferredContext(second);
    EXPECT_EQ(collection.GetString(XKey), "second");
    EXPECT_EQ(collection.Find(SerialKey)->GetContext(), nullptr);
}

TEST(AttributeCollectionTest, MovedCollectionsKeepTheirAttributes)
{
    AttributeCollection original;
    original.Add(new Attribute(SerialKey, "s"));
    AttributeCollection moved(std::move(original));
    EXPECT_EQ(moved.GetString(SerialKey), "s");

    AttributeCollection assigned;
    assigned.Add(new Attribute(XKey, "dropped"));
    // Assignment replaces rather than merges, so X disappears from the result.
    assigned = std::move(moved);
    EXPECT_EQ(Names(assigned), std::vector<std::string>{"SerialNumber"});
}

TEST(AttributeCollectionTest, ToTextSortsByDisplayNameInPlace)
{
    AttributeCollection collection;
    // Each value is the insertion position, so the text output shows directly how the entries were
    // reordered: A, a, ab, b and the accented letter give 2, 3, 4, 1, 5.
    collection.Add(new Attribute(Attribute("k1", "b", AttributeType::UInt32), uint32_t(1)));
    collection.Add(new Attribute(Attribute("k2", "A", AttributeType::UInt32), uint32_t(2)));
    collection.Add(new Attribute(Attribute("k3", "a", AttributeType::UInt32), uint32_t(3)));
    collection.Add(new Attribute(Attribute("k4", "ab", AttributeType::UInt32), uint32_t(4)));
    // These two bytes are negative where char is signed, so the comparison has to treat them as
    // unsigned for this entry to sort last.
    collection.Add(new Attribute(Attribute("k5", "\xC3\xA9", AttributeType::UInt32), uint32_t(5)));
    // Upper case before lower case, a prefix before its longer names, bytes above 127 last.
    EXPECT_EQ(AttributeCollection::ToText(collection), "2\n3\n4\n1\n5\n");
    // The sort changes the collection itself, so later iteration sees the new order too.
    EXPECT_EQ(Names(collection), (std::vector<std::string>{"k2", "k3", "k4", "k1", "k5"}));

    AttributeCollection empty;
    EXPECT_EQ(empty.ToText(), "");
}

TEST(AttributeCollectionTest, ToObjectListsEveryAttributeAsAProperty)
{
    // Null and empty differ: a null collection yields an object with one placeholder property, an
    // empty one yields an object without any.
    std::unique_ptr<XmlMessaging::Object> none(AttributeCollection::ToObject(nullptr));
    // GetPropertyNames covers the object's own named values, not the child entries held in
    // Properties.
    EXPECT_EQ(none->GetPropertyNames(), std::vector<std::string>{"name"});
    EXPECT_EQ(none->GetProperty("name"), "attributeCollection");
    ASSERT_EQ(none->Properties.size(), 1u);
    EXPECT_EQ(none->Properties[0]->GetProperty("name"), "A name");

    AttributeCollection empty;
    std::unique_ptr<XmlMessaging::Object> emptyObject(AttributeCollection::ToObject(empty));
    EXPECT_EQ(emptyObject->GetProperty("name"), "attributeCollection");
    EXPECT_TRUE(emptyObject->Properties.empty());
    EXPECT_TRUE(emptyObject->Lists.empty());
    EXPECT_TRUE(emptyObject->Objects.empty());

    AttributeCollection collection;
    collection.Add(new Attribute(SizeKey, uint32_t(512)));
    collection.Add(new Attribute(SerialKey, "S1"));
    std::unique_ptr<XmlMessaging::Object> object(AttributeCollection::ToObject(collection));
    ASSERT_EQ(object->Properties.size(), 2u);
    EXPECT_EQ(object->Properties[0]->GetProperty("name"), "SectorSize");
    EXPECT_EQ(object->Properties[1]->GetProperty("value"), "S1");
}

TEST(AttributeCollectionTest, TravelsAsXmlTextAndBack)
{
    AttributeCollection collection;
    collection.Add(new Attribute(SizeKey, uint32_t(512)));
    // The ampersand and angle brackets have to be escaped in the XML text and restored on reading.
    collection.Add(new Attribute(SerialKey, "A&B <1>"));
    // The largest uint64 fits neither a signed 64-bit integer nor a double exactly, so a detour
    // through either would alter it.
    collection.Add(new Attribute(Attribute("Max", "Max", AttributeType::UInt64),
                                 std::numeric_limits<uint64_t>::max()));

    std::unique_ptr<XmlMessaging::Object> object(AttributeCollection::ToObject(collection));
    boost::property_tree::ptree tree;
    object->WriteTo(tree);
    const std::string text = PtreeToXmlText(tree);
    // The searched fragment is contiguous, so it also fixes the order of the XML attributes. The
    // size of 4 is the byte count of a uint32.
    EXPECT_NE(text.find("<Object name=\"attributeCollection\"><Property displayName=\"Sector "
                        "Size\" name=\"SectorSize\" size=\"4\" type=\"uint32\" value=\"512\""),
              std::string::npos)
        << text;

    boost::property_tree::ptree parsed;
    ASSERT_TRUE(XmlTextToPtree(text, parsed));
    // The parsed tree has a single root element, and its content, without the element name, is
    // what FromPtree receives.
    ASSERT_EQ(parsed.size(), 1u);
    std::unique_ptr<XmlMessaging::Object> back(
        XmlMessaging::Object::FromPtree(parsed.front().second));
    const AttributeCollection restored(*back);
    EXPECT_EQ(Names(restored), Names(collection));
    EXPECT_EQ(restored.GetUInt64(SizeKey), 512u);
    EXPECT_EQ(restored.Find(SizeKey)->GetType(), AttributeType::UInt32);
    EXPECT_EQ(restored.GetString(SerialKey), "A&B <1>");
    EXPECT_EQ(restored.GetUInt64(Attribute("Max", "", AttributeType::UInt64)),
              std::numeric_limits<uint64_t>::max());
}
