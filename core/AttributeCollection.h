#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Attribute.h"

namespace XmlMessaging
{
class Object;
}

// The owning list of attributes in which a device keeps everything known about it. Names are
// unique when built through Add (an attribute replaces the one of the same name). Lookups take a
// key attribute (a DevAttr prototype or any attribute) and compare names only, exactly.
class AttributeCollection
{
public:
    AttributeCollection();
    // Empty, then deep copies of every attribute of the other (null gives an empty collection).
    explicit AttributeCollection(const AttributeCollection* other);
    // One attribute per readable Property child of the Object; same-name Properties both stay.
    explicit AttributeCollection(const XmlMessaging::Object& object);
    // Attributes are owned through raw pointers, so a collection is moved, never copied.
    AttributeCollection(const AttributeCollection&) = delete;
    AttributeCollection& operator=(const AttributeCollection&) = delete;
    AttributeCollection(AttributeCollection&& other) noexcept;
    AttributeCollection& operator=(AttributeCollection&& other) noexcept;
    ~AttributeCollection();

    // A new collection built from the Object; the caller owns it.
    static AttributeCollection* FromObject(const XmlMessaging::Object& object);

    // Takes ownership; null is ignored; replaces (deletes) an attribute of the same name and
    // appends the new one at the end. Handing over an attribute already held keeps it, once.
    void Add(Attribute* attribute);
    // Adds a deep copy of every attribute of the other collection, in its order, through Add.
    // Null and the collection itself are ignored.
    void AddCopies(const AttributeCollection* other);
    void AddCopies(const AttributeCollection& other);
    // Deletes the first attribute whose name equals the key's name; null is ignored.
    void Remove(const Attribute* key);
    void Remove(const Attribute& key);
    void Clear();
    // Points every deferred attribute at the context (a device).
    void SetDeferredContext(void* context);
    // Ascending by display name, byte by byte as unsigned characters.
    void SortByDisplayName();

    // The LAST attribute whose name equals the key's, or null; the collection keeps ownership.
    Attribute* Find(const Attribute& key);
    const Attribute* Find(const Attribute& key) const;
    Attribute* Find(const Attribute* key);
    const Attribute* Find(const Attribute* key) const;

    // Typed lookups read the FIRST attribute whose name equals the key's; absent gives the
    // neutral result.
    std::string GetString(const Attribute& key) const;
    bool GetBool(const Attribute& key) const;
    int32_t GetInt32(const Attribute& key) const;
    uint16_t GetUInt16(const Attribute& key) const;
    uint32_t GetUInt32(const Attribute& key) const;
    int64_t GetInt64(const Attribute& key) const;
    uint64_t GetUInt64(const Attribute& key) const;
    std::vector<std::string> GetStringList(const Attribute& key) const;
    bool Contains(const Attribute& key) const;
    uint32_t GetAttributeSize(const Attribute& key) const;

    // The attributes in list order (insertion order until sorted).
    const std::vector<Attribute*>& GetItems() const;
    std::vector<Attribute*>::const_iterator begin() const;
    std::vector<Attribute*>::const_iterator end() const;
    size_t Count() const;
    bool IsEmpty() const;

    // The "attributeCollection" Object; a null collection gives one placeholder Property.
    // The caller owns the result.
    static XmlMessaging::Object* ToObject(const AttributeCollection* collection);
    static XmlMessaging::Object* ToObject(const AttributeCollection& collection);
    // Sorts by display name in place, then one value text per line.
    static std::string ToText(AttributeCollection& collection);
    std::string ToText();

private:
    const Attribute* FindFirst(const Attribute& key) const;
    void ReadObject(const XmlMessaging::Object& object);

    std::vector<Attribute*> attributes_;
};
