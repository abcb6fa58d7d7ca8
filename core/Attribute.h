#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace XmlMessaging
{
class Property;
}

// Type codes of an attribute's value. The numbers travel in files and XML, so they never change.
enum class AttributeType : int32_t
{
    String = 0,
    SInt16 = 1,
    SInt32 = 2,
    SInt64 = 3,
    UInt16 = 4,
    UInt32 = 5,
    UInt64 = 6,
    Boolean = 7,
    BytePointer = 8,
    ListUInt64 = 9,
    Deferred = 10,
    StringVector = 11,
};

class Attribute;

// Computes the value of a deferred attribute from the attribute's context pointer.
using AttributeCallback = Attribute (*)(void* context);

// A named, typed value: one fact about a device, one firmware-mapping value or one reply field.
// A key attribute (a prototype) has a name, a display name and a type code but no value; the
// typed constructors copy a key's name and display name and take their type code from the value.
// Numbers are stored little-endian. Every read decides on the size: size 0 means "no value" and
// gives the neutral result (false, "", 0 for unsigned, -1 for signed reads).
class Attribute
{
public:
    // An attribute without name, display name or value (type 0); the same as copying from null.
    Attribute();
    // The key constructor: no value, null context.
    Attribute(const std::string& name, const std::string& displayName, AttributeType type);
    Attribute(const std::string& name, const std::string& displayName, int32_t typeCode);

    Attribute(const Attribute& key, int16_t value);   // sint16, 2 bytes
    Attribute(const Attribute& key, int32_t value);   // sint32, 4 bytes
    Attribute(const Attribute& key, int64_t value);   // sint64, 8 bytes
    Attribute(const Attribute& key, uint16_t value);  // uint16, 2 bytes
    Attribute(const Attribute& key, uint32_t value);  // uint32, 4 bytes
    Attribute(const Attribute& key, uint64_t value);  // uint64, 8 bytes
    Attribute(const Attribute& key, bool value);      // boolean, 1 byte
    Attribute(const Attribute& key, const std::string& value);  // string, text + NUL
    // Without this overload a string literal would pick the bool constructor.
    Attribute(const Attribute& key, const char* value);          // string; null reads as ""
    Attribute(const Attribute& key, const std::vector<std::string>& values);  // texts joined by "~"
    // Deferred: every read calls the callback with the context. Size 8, type 10.
    Attribute(const Attribute& key, void* context, AttributeCallback callback);
    // Adopts a buffer from AllocZeroed as the value (freed with FreeBuffer); type "bytepointer".
    Attribute(const Attribute& key, uint8_t* buffer, uint32_t count);

    // Deep copies: a new buffer with the same bytes; a deferred attribute keeps the same callback.
    Attribute(const Attribute& other);
    // Copy from a pointer; null gives the same as the default constructor.
    explicit Attribute(const Attribute* other);
    Attribute(Attribute&& other) noexcept;
    Attribute& operator=(const Attribute& other);
    Attribute& operator=(Attribute&& other) noexcept;
    ~Attribute();

    std::string GetName() const;
    std::string GetDisplayName() const;
    AttributeType GetType() const;
    int32_t GetTypeCode() const;
    uint32_t GetSize() const;
    void* GetContext() const;
    void SetContext(void* context);
    bool IsDeferred() const;

    // Setters store a new value and keep the type code.
    void SetValue(int64_t value);
    void SetValue(uint64_t value);
    void SetValue(int32_t value);
    void SetValue(uint32_t value);
    void SetValue(int16_t value);
    void SetValue(uint16_t value);
    void SetValue(const std::string& value);
    void SetValue(const char* value);
    void SetBool(bool value);
    void SetStringList(const std::vector<std::string>& values);
    // Adopts a buffer from AllocZeroed (or null with count 0) as the value.
    void SetRawValue(uint8_t* buffer, uint32_t count);

    // Typed reads reinterpret the stored bytes whatever the type code; shorter values fill the
    // low end of a zeroed word and are never sign-extended. Deferred values are computed first.
    std::string GetString() const;
    bool GetBool() const;
    int32_t GetInt32() const;
    uint32_t GetUInt32() const;
    uint16_t GetUInt16() const;
    int64_t GetInt64() const;
    uint64_t GetUInt64() const;
    std::vector<std::string> GetStringList() const;
    // The stored bytes, or null without a value; null for a deferred attribute.
    const uint8_t* GetValueBytes() const;

    // The value as display text ("True"/"False", decimal numbers with their sign, hex bytes).
    std::string ToText() const;
    static std::string ToText(const Attribute& attribute);

    // The XML Property form: properties name, type, displayName, value and size. A null
    // attribute gives a placeholder Property. The caller owns the result.
    static XmlMessaging::Property* ToProperty(const Attribute* attribute);
    static XmlMessaging::Property* ToProperty(const Attribute& attribute);
    // Back from the Property form; null for an unknown type name. The caller owns the result.
    static Attribute* FromProperty(const XmlMessaging::Property& property);
    static Attribute* FromProperty(const XmlMessaging::Property* property);

    // The XML type name of a type code ("string" for deferred and unknown codes).
    static std::string TypeName(int32_t typeCode);

private:
    void ReleaseValue();
    void StoreBytes(const void* bytes, uint32_t count);
    void CopyFrom(const Attribute& other);
    void MoveFrom(Attribute& other) noexcept;
    // Walks the chain of deferred attributes down to one that holds its value.
    bool Resolve(Attribute& holder, const Attribute*& stored) const;
    uint64_t ReadLittleEndian(uint32_t maxBytes) const;

    std::string name_;
    std::string displayName_;
    uint8_t* value_ = nullptr;
    AttributeCallback callback_ = nullptr;
    uint32_t size_ = 0;
    AttributeType type_ = AttributeType::String;
    void* context_ = nullptr;
};
