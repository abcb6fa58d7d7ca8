/*
 * Holds a named value whose type is known at run time, and converts it to numbers, text, lists and
 * XML properties. A value is an owned byte buffer with a size: numbers lie in it low byte first,
 * strings with a closing NUL, and lists as one string joined with "~". A deferred attribute has a
 * callback instead of bytes, and the typed getters run it through Resolve on each read. Setters
 * replace the bytes but leave the type alone, so type and stored width agree only if the caller
 * keeps them so. Size 0 means "no value", for which getters return a fixed default.
 */
#include "core/Attribute.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "core/Platform.h"
#include "core/StringConversions.h"
#include "core/XmlProperty.h"

namespace
{

// A callback may hand back another deferred attribute; a chain this long is a loop, and reads as
// an attribute without a value instead of exhausting the stack.
constexpr int MaxDeferredDepth = 32;

// Indexed directly by the numeric type code, so the order must follow the AttributeType numbering.
// "string" stands in two slots, which means that a type name read back from XML does not identify
// a single code.
constexpr const char* TypeNames[] = {
    "string", "sint16", "sint32", "sint64", "uint16", "uint32",
    "uint64", "boolean", "bytepointer", "list_uint64", "string", "vector_string",
};

// {"a", "b"} becomes "a~b". An element must not contain "~" itself, since GetStringList would
// split it in two, and an empty list gives the same text as a list with one empty string.
std::string JoinTexts(const std::vector<std::string>& values)
{
    std::string joined;
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i != 0)
        {
            joined += '~';
        }
        joined += values[i];
    }
    return joined;
}

// Reads an unsigned decimal number the way formatted stream input does (leading white space
// skipped, digits up to the first other character), so uint64 values above the signed range
// survive the XML form. Too large a number gives the largest value; no digits give 0. A leading
// minus sign is left to ToInteger, whose two's-complement pattern is what the writer stored.
uint64_t ReadUnsignedDecimal(const std::string& text)
{
    size_t pos = 0;
    // The cast matters: isspace is undefined for negative values, which a plain char above 127 can
    // be.
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
    {
        ++pos;
    }
    if (pos < text.size() && text[pos] == '-')
    {
        return static_cast<uint64_t>(ToInteger(text));
    }
    if (pos < text.size() && text[pos] == '+')
    {
        ++pos;
    }
    uint64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    {
        const uint64_t digit = static_cast<uint64_t>(text[pos] - '0');
        // Tests for overflow before multiplying, as the product itself could wrap unnoticed. With
        // 1844674407370955161 read so far, a next digit 5 gives exactly the maximum and passes;
        // for a 6 the limit drops to 1844674407370955160 and the result saturates.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
        {
            return std::numeric_limits<uint64_t>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

Attribute::Attribute() = default;

// Sets no value. The destructor frees the buffer pointer, so the class must initialise that member
// to null for constructors like this one that do not mention it.
Attribute::Attribute(const std::string& name, const std::string& displayName, AttributeType type)
    : name_(name), displayName_(displayName), type_(type)
{
}

// The code is cast without a range check. An unknown one is tolerated later: TypeName calls it
// "string" and ToText returns an empty text.
Attribute::Attribute(const std::string& name, const std::string& displayName, int32_t typeCode)
    : name_(name), displayName_(displayName), type_(static_cast<AttributeType>(typeCode))
{
}

// The key lends its two names and nothing else. The type follows from the C++ type of the value,
// so a key declared with another type does not influence the result; the overloads below work the
// same way.
Attribute::Attribute(const Attribute& key, int16_t value)
    : name_(key.name_), displayName_(key.displayName_), type_(AttributeType::SInt16)
{
    SetValue(value);
}

Attribute::Attribute(const Attribute& key, int32_t value)
    : name_(key.name_), displayName_(key.displayName_), type_(AttributeType::SInt32)
{
    SetValue(value);
}

Attribute::Attribute(const Attribute& key, int64_t value)
    : name_(key.name_), displayName_(key.displayName_), type_(AttributeType::SInt64)
{
    SetValue(value);
}

Attribute::Attribute(const Attribute& key, uint16_t value)
    : name_(key.name_), displayName_(key.displayName_), type_(AttributeType::UInt16)
{
    SetValue(value);
}

Attribute::Attribute(const Attribute& key, uint32_t value)
    : name_(key.name_), displayName_(key.displayName_), type_(AttributeType::UInt32)
{
    SetValue(value);
}

Attribute::Attribute(const Attribute& key, uint64_t value)
    : name_(key.name_), displayName_(key.displayName_), type_(AttributeType::UInt64)
{
    SetValue(value);
}

// Calls SetBool because a bool passed to SetValue would be promoted to int and stored as four
// bytes instead of one.
Attribute::Attribute(const Attribute& key, bool value)
    : name_(key.name_), displayName_(key.displayName_), type_(AttributeType::Boolean)
{
    SetBool(value);
}

Attribute::Attribute(const Attribute& key, const std::string& value)
    : name_(key.name_), displayName_(key.displayName_), type_(AttributeType::String)
{
    SetValue(value);
}

// Needed beside the std::string overload: without it a string literal would convert to bool, which
// C++ prefers over building a std::string.
Attribute::Attribute(const Attribute& key, const char* value)
    : name_(key.name_), displayName_(key.displayName_), type_(AttributeType::String)
{
    SetValue(value);
}

Attribute::Attribute(const Attribute& key, const std::vector<std::string>& values)
    : name_(key.name_), displayName_(key.displayName_), type_(AttributeType::StringVector)
{
    SetStringList(values);
}

// There are no bytes yet, but the size must not be 0, because the getters return their default on
// size 0 before they would look at the callback.
Attribute::Attribute(const Attribute& key, void* context, AttributeCallback callback)
    : name_(key.name_), displayName_(key.displayName_), callback_(callback), size_(8),
      type_(AttributeType::Deferred), context_(context)
{
}

// Takes ownership of the buffer, which is later released with FreeBuffer and so must come from a
// matching allocation.
Attribute::Attribute(const Attribute& key, uint8_t* buffer, uint32_t count)
    : name_(key.name_), displayName_(key.displayName_), type_(AttributeType::BytePointer)
{
    SetRawValue(buffer, count);
}

Attribute::Attribute(const Attribute& other)
{
    CopyFrom(other);
}

// A null pointer gives an attribute without a name or value instead of a crash.
Attribute::Attribute(const Attribute* other)
{
    if (other != nullptr)
    {
        CopyFrom(*other);
    }
}

Attribute::Attribute(Attribute&& other) noexcept
{
    MoveFrom(other);
}

Attribute& Attribute::operator=(const Attribute& other)
{
    if (this != &other)
    {
        // Copy first: other may be owned by a value this attribute releases.
        Attribute copy(other);
        ReleaseValue();
        MoveFrom(copy);
    }
    return *this;
}

Attribute& Attribute::operator=(Attribute&& other) noexcept
{
    if (this != &other)
    {
        ReleaseValue();
        MoveFrom(other);
    }
    return *this;
}

Attribute::~Attribute()
{
    ReleaseValue();
}

// Name, type and context survive. Clearing the callback is what lets a plain value replace a
// deferred one: the type still says Deferred, but Resolve then stops at the stored bytes.
void Attribute::ReleaseValue()
{
    FreeBuffer(value_);
    value_ = nullptr;
    callback_ = nullptr;
    size_ = 0;
}

// Overwrites the buffer pointer without freeing it, so the target must be new or already released.
// The bytes are duplicated, whereas the context pointer is shared between both attributes.
void Attribute::CopyFrom(const Attribute& other)
{
    name_ = other.name_;
    displayName_ = other.displayName_;
    type_ = other.type_;
    context_ = other.context_;
    callback_ = other.callback_;
    size_ = other.size_;
    value_ = nullptr;
    // A deferred source has size 8 and no buffer, so the size alone would not show whether there
    // is something to copy.
    if (other.value_ != nullptr && other.size_ != 0)
    {
        value_ = AllocZeroed(other.size_);
        std::memcpy(value_, other.value_, other.size_);
    }
}

// Like CopyFrom, expects a target that holds no buffer. The source ends with size 0 and no
// pointer, so its destructor cannot free the bytes that now belong here.
void Attribute::MoveFrom(Attribute& other) noexcept
{
    name_ = std::move(other.name_);
    displayName_ = std::move(other.displayName_);
    type_ = other.type_;
    context_ = other.context_;
    callback_ = other.callback_;
    size_ = other.size_;
    value_ = other.value_;
    other.value_ = nullptr;
    other.callback_ = nullptr;
    other.size_ = 0;
    other.context_ = nullptr;
}

// Copies before releasing, so the source may lie inside the buffer this attribute currently holds.
void Attribute::StoreBytes(const void* bytes, uint32_t count)
{
    uint8_t* buffer = AllocZeroed(count);
    if (count != 0)
    {
        std::memcpy(buffer, bytes, count);
    }
    ReleaseValue();
    value_ = buffer;
    size_ = count;
}

std::string Attribute::GetName() const
{
    return name_;
}

std::string Attribute::GetDisplayName() const
{
    return displayName_;
}

AttributeType Attribute::GetType() const
{
    return type_;
}

int32_t Attribute::GetTypeCode() const
{
    return static_cast<int32_t>(type_);
}

uint32_t Attribute::GetSize() const
{
    return size_;
}

void* Attribute::GetContext() const
{
    return context_;
}

void Attribute::SetContext(void* context)
{
    context_ = context;
}

// Tells the declared type, not whether a callback is still there; it stays true after a setter has
// replaced the callback with bytes.
bool Attribute::IsDeferred() const
{
    return type_ == AttributeType::Deferred;
}

void Attribute::SetValue(int64_t value)
{
    SetValue(static_cast<uint64_t>(value));
}

// Shifting fixes the byte order whatever the host uses: 0x0102 is stored as 02 01 followed by six
// zero bytes. The signed overload passes its bit pattern through here unchanged.
void Attribute::SetValue(uint64_t value)
{
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
    {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    StoreBytes(bytes, sizeof(bytes));
}

void Attribute::SetValue(int32_t value)
{
    SetValue(static_cast<uint32_t>(value));
}

void Attribute::SetValue(uint32_t value)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    StoreBytes(bytes, sizeof(bytes));
}

void Attribute::SetValue(int16_t value)
{
    SetValue(static_cast<uint16_t>(value));
}

void Attribute::SetValue(uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    StoreBytes(bytes, sizeof(bytes));
}

// The size counts the NUL, so "abc" has size 4 and an empty string size 1, which keeps it distinct
// from no value at all. NULs inside the text are kept, because the length comes from the string
// object.
void Attribute::SetValue(const std::string& value)
{
    // The stored form ends with a NUL and its size must fit 32 bits.
    const size_t length = std::min<size_t>(value.size(), std::numeric_limits<uint32_t>::max() - 1);
    uint8_t* buffer = AllocZeroed(static_cast<uint32_t>(length + 1));
    std::memcpy(buffer, value.data(), length);
    ReleaseValue();
    value_ = buffer;
    size_ = static_cast<uint32_t>(length + 1);
}

void Attribute::SetValue(const char* value)
{
    SetValue(std::string(value != nullptr ? value : ""));
}

void Attribute::SetBool(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    StoreBytes(&byte, 1);
}

// The list exists only in joined form; GetStringList splits it again on each call.
void Attribute::SetStringList(const std::vector<std::string>& values)
{
    SetValue(JoinTexts(values));
}

// Adopts the buffer without copying, so the caller must not free it or hand it to a second
// attribute. Null simply drops the current value.
void Attribute::SetRawValue(uint8_t* buffer, uint32_t count)
{
    if (buffer == value_ && buffer != nullptr)
    {
        // Re-adopting the held buffer only changes how much of it counts; never grow past it.
        size_ = std::min(size_, count);
        callback_ = nullptr;
        return;
    }
    ReleaseValue();
    value_ = buffer;
    // A count without bytes behind it would make every read run off the end.
    size_ = buffer != nullptr ? count : 0;
}

// On success, stored points either to this attribute or to holder, so holder must live as long as
// stored is used. False means the chain of callbacks did not end within the limit; the getters
// then answer as if there were no value.
bool Attribute::Resolve(Attribute& holder, const Attribute*& stored) const
{
    stored = this;
    if (type_ != AttributeType::Deferred || callback_ == nullptr)
    {
        return true;
    }
    holder = callback_(context_);
    // The first callback has already run, so at most 32 run in total. Stopping at size 0 matters
    // as well: the getter called on the result returns its default at once, and therefore does not
    // start another chain.
    for (int depth = 1; holder.type_ == AttributeType::Deferred && holder.callback_ != nullptr &&
                        holder.size_ != 0;
         ++depth)
    {
        if (depth >= MaxDeferredDepth)
        {
            return false;
        }
        Attribute next = holder.callback_(holder.context_);
        holder = std::move(next);
    }
    stored = &holder;
    return true;
}

// Reads no more than the value holds and treats missing high bytes as zero, while a wider value
// loses its high part: 0x100000001 read with four bytes gives 1.
uint64_t Attribute::ReadLittleEndian(uint32_t maxBytes) const
{
    return value_ != nullptr ? ReadUIntLE(value_, 0, std::min(size_, maxBytes)) : 0;
}

// Returns the bytes without the last one, taken to be the NUL. A number is not formatted here: a
// uint32 holding 5 gives three raw bytes, and ToText is the way to get "5".
std::string Attribute::GetString() const
{
    // Must come first, since size 0 minus 1 would wrap to a huge length below.
    if (size_ == 0)
    {
        return {};
    }
    Attribute holder;
    const Attribute* stored = nullptr;
    if (!Resolve(holder, stored))
    {
        return {};
    }
    if (stored != this)
    {
        return stored->GetString();
    }
    if (value_ == nullptr)
    {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(value_), size_ - 1);
}

// True needs a first byte of exactly 1; a stored 2 counts as false.
bool Attribute::GetBool() const
{
    if (size_ == 0)
    {
        return false;
    }
    Attribute holder;
    const Attribute* stored = nullptr;
    if (!Resolve(holder, stored))
    {
        return false;
    }
    if (stored != this)
    {
        return stored->GetBool();
    }
    return value_ != nullptr && value_[0] == 1;
}

// The signed 32-bit and 64-bit getters return -1 for no value, which looks the same as a stored
// -1; the unsigned ones return 0. A caller that must tell them apart can check GetSize.
int32_t Attribute::GetInt32() const
{
    if (size_ == 0)
    {
        return -1;
    }
    Attribute holder;
    const Attribute* stored = nullptr;
    if (!Resolve(holder, stored))
    {
        return -1;
    }
    if (stored != this)
    {
        return stored->GetInt32();
    }
    return static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(4)));
}

uint32_t Attribute::GetUInt32() const
{
    if (size_ == 0)
    {
        return 0;
    }
    Attribute holder;
    const Attribute* stored = nullptr;
    if (!Resolve(holder, stored))
    {
        return 0;
    }
    if (stored != this)
    {
        return stored->GetUInt32();
    }
    return static_cast<uint32_t>(ReadLittleEndian(4));
}

uint16_t Attribute::GetUInt16() const
{
    if (size_ == 0)
    {
        return 0;
    }
    Attribute holder;
    const Attribute* stored = nullptr;
    if (!Resolve(holder, stored))
    {
        return 0;
    }
    if (stored != this)
    {
        return stored->GetUInt16();
    }
    return static_cast<uint16_t>(ReadLittleEndian(2));
}

// A narrower value is not sign-extended: an int32 holding -1 reads as 4294967295 here. Read a
// signed value with the getter of its own width.
int64_t Attribute::GetInt64() const
{
    if (size_ == 0)
    {
        return -1;
    }
    Attribute holder;
    const Attribute* stored = nullptr;
    if (!Resolve(holder, stored))
    {
        return -1;
    }
    if (stored != this)
    {
        return stored->GetInt64();
    }
    return static_cast<int64_t>(ReadLittleEndian(8));
}

uint64_t Attribute::GetUInt64() const
{
    if (size_ == 0)
    {
        return 0;
    }
    Attribute holder;
    const Attribute* stored = nullptr;
    if (!Resolve(holder, stored))
    {
        return 0;
    }
    if (stored != this)
    {
        return stored->GetUInt64();
    }
    return ReadLittleEndian(8);
}

std::vector<std::string> Attribute::GetStringList() const
{
    std::vector<std::string> pieces;
    if (size_ == 0)
    {
        return pieces;
    }
    Attribute holder;
    const Attribute* stored = nullptr;
    if (!Resolve(holder, stored))
    {
        return pieces;
    }
    if (stored != this)
    {
        return stored->GetStringList();
    }
    // GetString resolves again, but at this point the value is known to be held here, so no
    // callback runs a second time.
    SplitToVector(GetString(), pieces, "~");
    return pieces;
}

// Does not run a callback, as its result would be a temporary and the pointer would dangle. The
// returned pointer is borrowed and ends with the next setter, assignment or destruction.
const uint8_t* Attribute::GetValueBytes() const
{
    if (size_ == 0 || type_ == AttributeType::Deferred)
    {
        return nullptr;
    }
    return value_;
}

std::string Attribute::ToText() const
{
    switch (type_)
    {
    case AttributeType::String:
    case AttributeType::Deferred:
    case AttributeType::StringVector:
        return GetString();
    case AttributeType::SInt16:
        // Signed values print with their own sign: a sint16 holding -1 is "-1", not "65535".
        return ToSignedDecimalString(size_ == 0 ? -1 : static_cast<int16_t>(GetUInt16()));
    case AttributeType::SInt32:
        return ToSignedDecimalString(GetInt32());
    case AttributeType::SInt64:
        return ToSignedDecimalString(GetInt64());
    case AttributeType::UInt16:
    case AttributeType::UInt32:
    case AttributeType::UInt64:
        // One 64-bit read serves the three widths, because the missing high bytes are zero. No
        // value prints as "0".
        return ToDecimalString(GetUInt64());
    case AttributeType::Boolean:
        return GetBool() ? "True" : "False";
    case AttributeType::BytePointer:
    case AttributeType::ListUInt64:
        return value_ != nullptr ? BytesToHexString(value_, size_) : std::string();
    }
    // Reached by a type code outside the enumeration, which the constructor taking a number lets
    // through.
    return {};
}

std::string Attribute::ToText(const Attribute& attribute)
{
    return attribute.ToText();
}

std::string Attribute::TypeName(int32_t typeCode)
{
    if (typeCode < 0 || typeCode >= static_cast<int32_t>(std::size(TypeNames)))
    {
        return "string";
    }
    return TypeNames[typeCode];
}

// The property is created with new and not kept here, so the caller has to dispose of it. A null
// attribute yields placeholder texts, not a null result.
XmlMessaging::Property* Attribute::ToProperty(const Attribute* attribute)
{
    auto* property = new XmlMessaging::Property();
    if (attribute == nullptr)
    {
        property->SetProperty("name", "A name");
        property->SetProperty("displayName", "Display name");
        property->SetProperty("type", "A type");
        property->SetProperty("size", "1");
        property->SetProperty("value", "0");
        return property;
    }
    property->SetProperty("name", attribute->name_);
    property->SetProperty("type", TypeName(attribute->GetTypeCode()));
    property->SetProperty("displayName", attribute->displayName_);
    property->SetProperty("value", attribute->ToText());
    // This is the stored size, not the length of the text: "abc" gives 4, and a deferred attribute
    // gives 8 whatever its callback returns.
    property->SetProperty("size", ToDecimalString(attribute->size_));
    return property;
}

XmlMessaging::Property* Attribute::ToProperty(const Attribute& attribute)
{
    return ToProperty(&attribute);
}

Attribute* Attribute::FromProperty(const XmlMessaging::Property* property)
{
    return property != nullptr ? FromProperty(*property) : nullptr;
}

// Reverses ToProperty into a new attribute that the caller owns, or gives null for an unknown type
// name.
Attribute* Attribute::FromProperty(const XmlMessaging::Property& property)
{
    const std::string name = property.GetProperty("name");
    const std::string displayName = property.GetProperty("displayName");
    const std::string type = property.GetProperty("type");
    const std::string value = property.GetProperty("value");
    // "size" is not read: the size follows from the value.

    int32_t code = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(TypeNames)); ++i)
    {
        // Deferred is passed over because a callback cannot be restored from text; a type name
        // shared with it has to lead to the code that stores plain text.
        if (i != static_cast<int32_t>(AttributeType::Deferred) && type == TypeNames[i])
        {
            code = i;
            break;
        }
    }
    if (code < 0)
    {
        return nullptr;
    }

    auto* attribute = new Attribute(name, displayName, code);
    switch (static_cast<AttributeType>(code))
    {
    case AttributeType::Boolean:
        // Matches the exact spelling ToText writes, so "true" or "1" reads as false.
        attribute->SetBool(value == "True");
        break;
    case AttributeType::SInt16:
    case AttributeType::UInt16:
        // Signed and unsigned can share this because only the bit pattern is stored: "-1" becomes
        // FF FF, and the type set above decides how it is printed.
        attribute->SetValue(static_cast<uint16_t>(ToInteger(value)));
        break;
    case AttributeType::SInt32:
    case AttributeType::UInt32:
        attribute->SetValue(static_cast<uint32_t>(ToInteger(value)));
        break;
    case AttributeType::SInt64:
        attribute->SetValue(static_cast<int64_t>(ToInteger(value)));
        break;
    case AttributeType::UInt64:
        // Parsed separately because values above the signed 64-bit maximum must survive.
        attribute->SetValue(ReadUnsignedDecimal(value));
        break;
    case AttributeType::BytePointer:
    case AttributeType::ListUInt64:
    {
        uint32_t count = 0;
        // The new buffer passes to the attribute without a copy. If the conversion gives null, the
        // attribute keeps its names and type but has no value.
        uint8_t* bytes = HexTextToBytes(value, count);
        attribute->SetRawValue(bytes, bytes != nullptr ? count : 0);
        break;
    }
    default:
        // A string list needs no splitting here, since its text is already in the joined form that
        // is stored.
        attribute->SetValue(value);
        break;
    }
    return attribute;
}
