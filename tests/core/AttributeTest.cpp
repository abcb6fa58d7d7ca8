/*
 * Pins down how an Attribute stores a typed value as raw bytes, reads it back through getters of
 * other types, and travels to and from an XmlMessaging::Property. Most tests build attributes from
 * the shared Key, then compare type, size, bytes and display text, because a value can look right
 * in one view and be wrong in another. Bytes reads an attribute's storage and Buffer makes storage
 * for an attribute to adopt. The deferred tests pass a Counter through the void* context, so the
 * order of reads within them decides the expected texts.
 */
#include "core/Attribute.h"

#include <cstring>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "core/Platform.h"
#include "core/XmlProperty.h"

namespace
{

// Supplies only the two names to the attributes built from it. Its own String type is not carried
// over: Attribute(Key, int16_t(-2)) reports SInt16.
const Attribute Key("Key", "Key Name", AttributeType::String);

// Copies the stored bytes out for comparison. The null check matters for deferred attributes,
// which report size 8 but have no bytes to read. A null pointer and a zero-length value both come
// back as an empty vector, so this helper cannot tell them apart.
std::vector<uint8_t> Bytes(const Attribute& attribute)
{
    const uint8_t* bytes = attribute.GetValueBytes();
    return bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + attribute.GetSize())
                            : std::vector<uint8_t>();
}

// Makes an allocation for the raw-value constructor and SetRawValue. Ownership passes to the
// attribute with the pointer, so callers here neither free it nor hand the same buffer to two
// attributes.
uint8_t* Buffer(const std::vector<uint8_t>& bytes)
{
    uint8_t* buffer = AllocZeroed(static_cast<uint32_t>(bytes.size()));
    // An empty vector's data() may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!bytes.empty())
    {
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    return buffer;
}

// Builds the property form by hand, so that type names and values ToProperty would not write can
// be tried as well. The result is null when the type name is refused.
std::unique_ptr<Attribute> FromProperty(const std::string& type, const std::string& value)
{
    XmlMessaging::Property property;
    property.SetProperty("name", "N");
    property.SetProperty("displayName", "D");
    property.SetProperty("type", type);
    property.SetProperty("value", value);
    // A deliberately wrong size. The byte comparisons in the callers use GetSize, so they hold
    // only if the size is worked out from the value and this text is ignored.
    property.SetProperty("size", "999");
    return std::unique_ptr<Attribute>(Attribute::FromProperty(property));
}

} // namespace

TEST(AttributeTest, KeyAttributeHasNoValueAndReadsNeutral)
{
    struct Case
    {
        AttributeType type;
        const char* text;
    };
    // Without value bytes the display text follows the neutral reads: -1 for signed and 0 for
    // unsigned numbers, "False" for a flag and "" for texts and bytes.
    const Case cases[] = {
        {AttributeType::String, ""},      {AttributeType::SInt16, "-1"},
        {AttributeType::SInt32, "-1"},    {AttributeType::SInt64, "-1"},
        {AttributeType::UInt16, "0"},     {AttributeType::UInt32, "0"},
        {AttributeType::UInt64, "0"},     {AttributeType::Boolean, "False"},
        {AttributeType::BytePointer, ""}, {AttributeType::ListUInt64, ""},
        {AttributeType::Deferred, ""},    {AttributeType::StringVector, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        const Attribute key("Name", "Display", c.type);
        EXPECT_EQ(key.GetName(), "Name");
        EXPECT_EQ(key.GetDisplayName(), "Display");
        EXPECT_EQ(key.GetType(), c.type);
        EXPECT_EQ(key.GetSize(), 0u);
        EXPECT_EQ(key.GetContext(), nullptr);
        EXPECT_EQ(key.GetString(), "");
        EXPECT_FALSE(key.GetBool());
        // The getters do not look at the type code: even a Boolean or UInt64 key gives -1 here and
        // 0 from the unsigned getters. Only ToText chooses its neutral text by type.
        EXPECT_EQ(key.GetInt32(), -1);
        EXPECT_EQ(key.GetInt64(), -1);
        EXPECT_EQ(key.GetUInt16(), 0);
        EXPECT_EQ(key.GetUInt32(), 0u);
        EXPECT_EQ(key.GetUInt64(), 0u);
        EXPECT_TRUE(key.GetStringList().empty());
        EXPECT_EQ(key.GetValueBytes(), nullptr);
        EXPECT_EQ(key.ToText(), c.text);
    }
}

TEST(AttributeTest, TypedConstructorsStoreLittleEndianBytesAndTakeTheValueType)
{
    struct Case
    {
        Attribute attribute;
        AttributeType type;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // Numbers are stored low byte first: 0x1234 becomes 34 12 and prints as 4660, and 512 is
    // 0x200, so its bytes are 00 02 00 00. Texts carry a closing zero byte, and a string list is
    // one text joined with tildes, so "a", "" and "b" become "a~~b" plus the zero. An empty list
    // therefore stores the same single zero byte as an empty text, and only the type differs. Raw
    // bytes get no terminator and print as upper-case hex.
    const Case cases[] = {
        {Attribute(Key, int16_t(-2)), AttributeType::SInt16, {0xFE, 0xFF}, "-2"},
        {Attribute(Key, int32_t(-1)), AttributeType::SInt32, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {Attribute(Key, int64_t(-1)), AttributeType::SInt64, std::vector<uint8_t>(8, 0xFF), "-1"},
        {Attribute(Key, std::numeric_limits<int64_t>::min()), AttributeType::SInt64,
         {0, 0, 0, 0, 0, 0, 0, 0x80}, "-9223372036854775808"},
        {Attribute(Key, uint16_t(0x1234)), AttributeType::UInt16, {0x34, 0x12}, "4660"},
        {Attribute(Key, uint32_t(512)), AttributeType::UInt32, {0x00, 0x02, 0, 0}, "512"},
        {Attribute(Key, std::numeric_limits<uint64_t>::max()), AttributeType::UInt64,
         std::vector<uint8_t>(8, 0xFF), "18446744073709551615"},
        {Attribute(Key, true), AttributeType::Boolean, {1}, "True"},
        {Attribute(Key, false), AttributeType::Boolean, {0}, "False"},
        {Attribute(Key, std::string("ab")), AttributeType::String, {'a', 'b', 0}, "ab"},
        // A literal must give a text attribute, not fall through to the bool constructor.
        {Attribute(Key, "xy"), AttributeType::String, {'x', 'y', 0}, "xy"},
        {Attribute(Key, std::string()), AttributeType::String, {0}, ""},
        {Attribute(Key, std::vector<std::string>{"a", "", "b"}), AttributeType::StringVector,
         {'a', '~', '~', 'b', 0}, "a~~b"},
        {Attribute(Key, std::vector<std::string>{}), AttributeType::StringVector, {0}, ""},
        {Attribute(Key, Buffer({0x0A, 0xFF}), 2), AttributeType::BytePointer, {0x0A, 0xFF},
         "0AFF"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.attribute.GetName(), "Key");
        EXPECT_EQ(c.attribute.GetDisplayName(), "Key Name");
        EXPECT_EQ(c.attribute.GetType(), c.type);
        // The size counts the terminator of a text: 3 for "ab" and 1 for the empty string.
        EXPECT_EQ(c.attribute.GetSize(), c.bytes.size());
        EXPECT_EQ(Bytes(c.attribute), c.bytes);
        EXPECT_EQ(c.attribute.ToText(), c.text);
        EXPECT_EQ(c.attribute.GetContext(), nullptr);
    }
}

TEST(AttributeTest, ReadsReinterpretStoredBytesWithoutSignExtension)
{
    // The value is stored as FF FF. A wider read fills the missing high bytes with zeros, which
    // gives 65535 and not -1.
    const Attribute u16(Key, uint16_t(65535));
    EXPECT_EQ(u16.GetInt32(), 65535);
    EXPECT_EQ(u16.GetInt64(), 65535);
    EXPECT_EQ(u16.GetUInt64(), 65535u);

    // A narrower read takes the first stored bytes, which are the low ones: 88 77 gives 0x7788 and
    // 88 77 66 55 gives 0x55667788.
    const Attribute u64(Key, uint64_t(0x1122334455667788));
    EXPECT_EQ(u64.GetUInt16(), 0x7788);
    EXPECT_EQ(u64.GetUInt32(), 0x55667788u);
    EXPECT_EQ(u64.GetInt32(), 0x55667788);

    // The four FF bytes read back as -1 at their own width, but the 64-bit read adds four zero
    // bytes and gives 4294967295. Callers that need the sign must read at the stored width.
    const Attribute s32(Key, int32_t(-1));
    EXPECT_EQ(s32.GetInt32(), -1);
    EXPECT_EQ(s32.GetInt64(), 4294967295);
    EXPECT_EQ(s32.GetUInt16(), 0xFFFF);

    const Attribute text(Key, std::string("AB"));
    // The bytes 41 42 00 are padded with one zero byte and read low byte first, which makes
    // 0x00004241.
    EXPECT_EQ(text.GetUInt32(), 0x004241u);
    const Attribute flag(Key, true);
    // The flag's single byte 01 yields no text, although it still reads as the number 1.
    EXPECT_EQ(flag.GetString(), "");
    EXPECT_EQ(flag.GetInt32(), 1);
}

TEST(AttributeTest, StringListSplitsAtTildeKeepingEmptyPieces)
{
    EXPECT_EQ(Attribute(Key, std::vector<std::string>{"a", "", "b"}).GetStringList(),
              (std::vector<std::string>{"a", "", "b"}));
    // An empty list does not survive the round trip. It is stored as an empty text, and splitting
    // that gives one empty piece, so callers cannot test for "no entries" with empty().
    EXPECT_EQ(Attribute(Key, std::vector<std::string>{}).GetStringList(),
              std::vector<std::string>{""});
    EXPECT_EQ(Attribute(Key, std::string()).GetStringList(), std::vector<std::string>{""});
    // A tilde at the end opens one more, empty piece. A piece that itself contains a tilde would
    // come back as two.
    EXPECT_EQ(Attribute(Key, std::string("x~")).GetStringList(),
              (std::vector<std::string>{"x", ""}));
}

TEST(AttributeTest, RawValuesAreAdoptedAndChecked)
{
    Attribute flag(Key, true);
    // Only the byte 1 counts as true. A raw 2 reads as false, and the text follows the same rule.
    flag.SetRawValue(Buffer({2}), 1);
    EXPECT_FALSE(flag.GetBool());
    EXPECT_EQ(flag.ToText(), "False");

    // A count without bytes behind it must not turn into reads past a null buffer.
    Attribute raw(Key, Buffer({1, 2}), 2);
    raw.SetRawValue(nullptr, 16);
    EXPECT_EQ(raw.GetSize(), 0u);
    EXPECT_EQ(raw.GetUInt64(), 0u);
    EXPECT_EQ(raw.ToText(), "");

    // Setters replace the value and keep the type code.
    Attribute number(Key, uint32_t(7));
    // The text occupies three bytes, 'h', 'i' and the zero, in an attribute still marked UInt32.
    // GetString works from the bytes here, not from the type code.
    number.SetValue(std::string("hi"));
    EXPECT_EQ(number.GetType(), AttributeType::UInt32);
    EXPECT_EQ(number.GetSize(), 3u);
    EXPECT_EQ(number.GetString(), "hi");
    // The storage shrinks to the two bytes of the int16_t and is not widened to the four that the
    // UInt32 type suggests.
    number.SetValue(int16_t(-1));
    EXPECT_EQ(Bytes(number), (std::vector<uint8_t>{0xFF, 0xFF}));
    number.SetStringList({"p", "q"});
    EXPECT_EQ(number.GetString(), "p~q");
}

TEST(AttributeTest, CopiesOwnTheirBytes)
{
    // Held on the heap so that it can be destroyed before its copies are read.
    auto original = std::make_unique<Attribute>(Key, std::string("first"));
    Attribute copy(*original);
    copy.SetValue(std::string("second"));
    EXPECT_EQ(original->GetString(), "first");

    // Copies through a pointer without taking ownership. Once the original is gone, the reads
    // below work only if the bytes and names were duplicated.
    Attribute fromPointer(original.get());
    original.reset();
    EXPECT_EQ(fromPointer.GetString(), "first");
    EXPECT_EQ(fromPointer.GetName(), "Key");

    // The cast selects the pointer constructor. A null source gives empty names, type String and
    // no value instead of a crash.
    const Attribute fromNull(static_cast<const Attribute*>(nullptr));
    EXPECT_EQ(fromNull.GetName(), "");
    EXPECT_EQ(fromNull.GetDisplayName(), "");
    EXPECT_EQ(fromNull.GetType(), AttributeType::String);
    EXPECT_EQ(fromNull.GetSize(), 0u);

    Attribute assigned(Key, uint32_t(1));
    // Assignment replaces the type together with the value, UInt32 becoming String here, whereas
    // SetValue keeps the type.
    assigned = fromPointer;
    // Self-assignment: an operator that released its own bytes before copying them would lose
    // "first".
    assigned = *&assigned;
    EXPECT_EQ(assigned.GetString(), "first");
    EXPECT_EQ(assigned.GetType(), AttributeType::String);

    Attribute moved(std::move(assigned));
    EXPECT_EQ(moved.GetString(), "first");
}

namespace
{

// State shared between a test and its callbacks. The attribute holds just its address, so it must
// outlive every read of the deferred attributes that point to it.
struct Counter
{
    // Runs of CountingText so far; the number ends up in the text, so a test can see which reads
    // called back.
    int calls = 0;
    // Links of the chain produced by Chained.
    int depth = 0;
};

// Counts before building the text, so the first run gives "call 1". The context must point to a
// Counter.
Attribute CountingText(void* context)
{
    auto* counter = static_cast<Counter*>(context);
    ++counter->calls;
    return Attribute(Key, "call " + std::to_string(counter->calls));
}

// Returns another deferred attribute on its first two runs and the number 0x2A on the third, so
// one read has to follow the chain through three calls. The depth is not reset, so a second read
// with the same Counter would get the number at once.
Attribute Chained(void* context)
{
    auto* counter = static_cast<Counter*>(context);
    if (++counter->depth < 3)
    {
        return Attribute(Key, context, &Chained);
    }
    return Attribute(Key, uint32_t(0x2A));
}

// Ignores its context, which is why the test can pass null.
Attribute Endless(void* context)
{
    return Attribute(Key, context, &Endless);
}

} // namespace

TEST(AttributeTest, DeferredValuesAreComputedAtEveryRead)
{
    Counter counter;
    Attribute deferred(Key, &counter, &CountingText);
    EXPECT_TRUE(deferred.IsDeferred());
    // A fixed size for deferred attributes, not that of the computed text: "call 1" with its
    // terminator would take 7 bytes. Asking for it does not run the callback, as the next text
    // read is still "call 1".
    EXPECT_EQ(deferred.GetSize(), 8u);
    EXPECT_EQ(deferred.GetContext(), &counter);
    EXPECT_EQ(deferred.GetString(), "call 1");
    EXPECT_EQ(deferred.ToText(), "call 2");
    // Gives no bytes and runs no callback; the next text read is "call 3", directly after "call
    // 2".
    EXPECT_EQ(deferred.GetValueBytes(), nullptr);

    // A copy keeps the callback and the context.
    const Attribute copy(deferred);
    EXPECT_EQ(copy.GetString(), "call 3");

    Counter moved;
    // Only this attribute is redirected. The fresh Counter starts the numbering again at "call 1".
    deferred.SetContext(&moved);
    EXPECT_EQ(deferred.GetString(), "call 1");

    // Building the property runs the callback exactly once, giving "call 2". The value is thereby
    // frozen as text, while the size stays the deferred 8.
    std::unique_ptr<XmlMessaging::Property> property(Attribute::ToProperty(deferred));
    EXPECT_EQ(property->GetProperty("type"), "string");
    EXPECT_EQ(property->GetProperty("value"), "call 2");
    EXPECT_EQ(property->GetProperty("size"), "8");
}

TEST(AttributeTest, DeferredChainsResolveAndLoopsEndWithoutValue)
{
    Counter counter;
    const Attribute chained(Key, &counter, &Chained);
    EXPECT_EQ(chained.GetUInt32(), 0x2Au);
    EXPECT_EQ(counter.depth, 3);

    // A callback that only ever hands back itself must not exhaust the stack.
    const Attribute endless(Key, nullptr, &Endless);
    // When following the chain is given up, each getter returns the same neutral value as for an
    // attribute without a value.
    EXPECT_EQ(endless.GetString(), "");
    EXPECT_EQ(endless.GetInt32(), -1);
    EXPECT_EQ(endless.GetUInt64(), 0u);
    EXPECT_FALSE(endless.GetBool());
}

TEST(AttributeTest, ToPropertyDescribesTheAttribute)
{
    const Attribute sectorSizeKey("SectorSize", "Sector Size", AttributeType::UInt32);
    std::unique_ptr<XmlMessaging::Property> property(
        Attribute::ToProperty(Attribute(sectorSizeKey, uint32_t(512))));
    // The names come out in alphabetical order, not in the order they were set.
    EXPECT_EQ(property->GetPropertyNames(),
              (std::vector<std::string>{"displayName", "name", "size", "type", "value"}));
    EXPECT_EQ(property->GetProperty("displayName"), "Sector Size");
    EXPECT_EQ(property->GetProperty("name"), "SectorSize");
    EXPECT_EQ(property->GetProperty("size"), "4");
    EXPECT_EQ(property->GetProperty("type"), "uint32");
    EXPECT_EQ(property->GetProperty("value"), "512");
    // The value travels in the property named "value"; the element's own text stays empty.
    EXPECT_EQ(property->Value, "");

    // A null attribute still yields a complete property with sample texts. It cannot be read back,
    // since FromProperty refuses the type name "A type".
    std::unique_ptr<XmlMessaging::Property> placeholder(Attribute::ToProperty(nullptr));
    EXPECT_EQ(placeholder->GetProperty("name"), "A name");
    EXPECT_EQ(placeholder->GetProperty("displayName"), "Display name");
    EXPECT_EQ(placeholder->GetProperty("type"), "A type");
    EXPECT_EQ(placeholder->GetProperty("size"), "1");
    EXPECT_EQ(placeholder->GetProperty("value"), "0");

    // Passes a plain int32_t where other keys pass an AttributeType. The property must still carry
    // a type name, and it is "string".
    std::unique_ptr<XmlMessaging::Property> odd(
        Attribute::ToProperty(Attribute("Odd", "Odd", int32_t(42))));
    EXPECT_EQ(odd->GetProperty("type"), "string");
}

TEST(AttributeTest, FromPropertyReadsEachTypeName)
{
    struct Case
    {
        const char* type;
        const char* value;
        AttributeType expectedType;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // The parsing rules differ by type. Only the exact text "True" sets a flag. For uint16, 70000
    // is 0x11170, and keeping the low 16 bits leaves 0x1170, which is 4464. For uint64, a number
    // that is too large stops at the maximum, while "-1" wraps round to it; leading blanks are
    // skipped and reading stops at the first non-digit, so " 12abc" gives 12. Text without digits
    // gives 0, and hex with an odd number of digits gives no bytes at all.
    const Case cases[] = {
        {"boolean", "True", AttributeType::Boolean, {1}, "True"},
        {"boolean", "true", AttributeType::Boolean, {0}, "False"},
        {"sint16", "-2", AttributeType::SInt16, {0xFE, 0xFF}, "-2"},
        {"uint16", "70000", AttributeType::UInt16, {0x70, 0x11}, "4464"},
        {"sint32", "-5", AttributeType::SInt32, {0xFB, 0xFF, 0xFF, 0xFF}, "-5"},
        {"uint32", "abc", AttributeType::UInt32, {0, 0, 0, 0}, "0"},
        {"sint64", "-9223372036854775808", AttributeType::SInt64, {0, 0, 0, 0, 0, 0, 0, 0x80},
         "-9223372036854775808"},
        // uint64 values keep their full range on the way back in.
        {"uint64", "18446744073709551615", AttributeType::UInt64, std::vector<uint8_t>(8, 0xFF),
         "18446744073709551615"},
        {"uint64", "9223372036854775808", AttributeType::UInt64, {0, 0, 0, 0, 0, 0, 0, 0x80},
         "9223372036854775808"},
        {"uint64", "99999999999999999999", AttributeType::UInt64, std::vector<uint8_t>(8, 0xFF),
         "18446744073709551615"},
        {"uint64", " 12abc", AttributeType::UInt64, {12, 0, 0, 0, 0, 0, 0, 0}, "12"},
        {"uint64", "-1", AttributeType::UInt64, std::vector<uint8_t>(8, 0xFF),
         "18446744073709551615"},
        {"string", "text", AttributeType::String, {'t', 'e', 'x', 't', 0}, "text"},
        {"vector_string", "a~b", AttributeType::StringVector, {'a', '~', 'b', 0}, "a~b"},
        {"bytepointer", "0aFF", AttributeType::BytePointer, {0x0A, 0xFF}, "0AFF"},
        {"bytepointer", "0aF", AttributeType::BytePointer, {}, ""},
        {"list_uint64", "", AttributeType::ListUInt64, {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        const auto attribute = FromProperty(c.type, c.value);
        // Ends the test here, because the lines below dereference the pointer.
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(attribute->GetName(), "N");
        EXPECT_EQ(attribute->GetDisplayName(), "D");
        EXPECT_EQ(attribute->GetType(), c.expectedType);
        EXPECT_EQ(Bytes(*attribute), c.bytes);
        EXPECT_EQ(attribute->ToText(), c.text);
    }
}

TEST(AttributeTest, FromPropertyRefusesUnknownTypeNames)
{
    // Type names match exactly, including case, so "String" is refused although "string" is known.
    // A deferred attribute has no type name of its own that could be read back.
    for (const char* type : {"String", "", "uint8", "A type", "deferred"})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(FromProperty(type, "1"), nullptr);
    }
    // The cast is needed to choose the pointer overload over the one taking a reference.
    EXPECT_EQ(Attribute::FromProperty(static_cast<const XmlMessaging::Property*>(nullptr)),
              nullptr);
}

TEST(AttributeTest, PropertyFormRoundTripsEveryStoredType)
{
    // Uses the extreme values, where a lost sign or a narrower parse would show, and raw bytes
    // that begin with 0, which would vanish if the value were handled as terminated text.
    const Attribute originals[] = {
        Attribute(Key, int16_t(-32768)),
        Attribute(Key, int32_t(std::numeric_limits<int32_t>::min())),
        Attribute(Key, std::numeric_limits<int64_t>::min()),
        Attribute(Key, uint16_t(65535)),
        Attribute(Key, uint32_t(4294967295u)),
        Attribute(Key, std::numeric_limits<uint64_t>::max()),
        Attribute(Key, true),
        Attribute(Key, std::string("with blanks & <marks>")),
        Attribute(Key, std::vector<std::string>{"x", "", "y"}),
        Attribute(Key, Buffer({0, 1, 0xAB, 0xFF}), 4),
    };
    for (const Attribute& original : originals)
    {
        SCOPED_TRACE(original.ToText());
        std::unique_ptr<XmlMessaging::Property> property(Attribute::ToProperty(original));
        std::unique_ptr<Attribute> back(Attribute::FromProperty(*property));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetName(), original.GetName());
        EXPECT_EQ(back->GetDisplayName(), original.GetDisplayName());
        EXPECT_EQ(back->GetType(), original.GetType());
        // Compares the stored bytes as well as the type, so a value that merely prints the same
        // does not pass.
        EXPECT_EQ(Bytes(*back), Bytes(original));
    }
}
