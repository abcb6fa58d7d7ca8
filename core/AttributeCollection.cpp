/*
 * Keeps an ordered list of heap-allocated attributes that it owns, and looks them up by exact
 * name. Attributes come in either through Add, which replaces one of the same name, or straight
 * from an XML Object, where same-name entries stay side by side. The typed getters go through
 * FindFirst and so read the first match, while Find returns the last, which matters only when a
 * name occurs twice. Sorting, by itself or as part of ToText, reorders the stored list that
 * lookups and iteration walk.
 */
#include "core/AttributeCollection.h"

#include <algorithm>
#include <utility>

#include "core/XmlObject.h"
#include "core/XmlProperty.h"

AttributeCollection::AttributeCollection() = default;

// Copies go through Add, so duplicates in the source collapse: a=1, b=2, a=3 becomes b=2, a=3.
AttributeCollection::AttributeCollection(const AttributeCollection* other)
{
    AddCopies(other);
}

AttributeCollection::AttributeCollection(const XmlMessaging::Object& object)
{
    ReadObject(object);
}

AttributeCollection::AttributeCollection(AttributeCollection&& other) noexcept
    : attributes_(std::move(other.attributes_))
{
    other.attributes_.clear();
}

AttributeCollection& AttributeCollection::operator=(AttributeCollection&& other) noexcept
{
    if (this != &other)
    {
        // The vector holds raw pointers, so overwriting it would leak the attributes held so far;
        // they are deleted first.
        Clear();
        attributes_ = std::move(other.attributes_);
        other.attributes_.clear();
    }
    return *this;
}

AttributeCollection::~AttributeCollection()
{
    Clear();
}

AttributeCollection* AttributeCollection::FromObject(const XmlMessaging::Object& object)
{
    return new AttributeCollection(object);
}

void AttributeCollection::ReadObject(const XmlMessaging::Object& object)
{
    // Appended directly, not through Add: a reply that names an attribute twice keeps both.
    for (const XmlMessaging::Property* property : object.Properties)
    {
        // The result is null for an unknown type name; such a Property is skipped and reading goes
        // on with the next.
        Attribute* attribute = Attribute::FromProperty(property);
        if (attribute != nullptr)
        {
            attributes_.push_back(attribute);
        }
    }
}

void AttributeCollection::Add(Attribute* attribute)
{
    if (attribute == nullptr)
    {
        return;
    }
    // The search compares pointers, not names. Without it, handing over an attribute already held
    // would let Remove delete it by name and then append a dangling pointer.
    const auto held = std::find(attributes_.begin(), attributes_.end(), attribute);
    if (held != attributes_.end())
    {
        // Already ours: move it to the end as a replacement would, without deleting it, and drop
        // any other attribute of its name so names stay unique.
        attributes_.erase(held);
        Remove(attribute);
        attributes_.push_back(attribute);
        return;
    }
    // A replacement takes the last place, not the old one: adding a=3 to a=1, b=2 gives b=2, a=3.
    // Pointers to the replaced attribute are invalid afterwards.
    Remove(attribute);
    attributes_.push_back(attribute);
}

void AttributeCollection::AddCopies(const AttributeCollection* other)
{
    // Copying a collection into itself would change the vector while the loop below iterates over
    // it.
    if (other == nullptr || other == this)
    {
        return;
    }
    for (const Attribute* attribute : other->attributes_)
    {
        Add(new Attribute(attribute));
    }
}

void AttributeCollection::AddCopies(const AttributeCollection& other)
{
    AddCopies(&other);
}

void AttributeCollection::Remove(const Attribute* key)
{
    if (key == nullptr)
    {
        return;
    }
    // The key may be the attribute that goes, so its name is taken before anything is deleted.
    const std::string name = key->GetName();
    // Only the first match goes, so when an Object supplied two attributes of this name the second
    // one stays.
    const auto found = std::find_if(attributes_.begin(), attributes_.end(),
                                    [&name](const Attribute* a) { return a->GetName() == name; });
    if (found == attributes_.end())
    {
        return;
    }
    Attribute* victim = *found;
    attributes_.erase(found);
    delete victim;
}

void AttributeCollection::Remove(const Attribute& key)
{
    Remove(&key);
}

// The list is emptied by the swap before the first delete, so the member vector never holds a
// pointer to a deleted attribute.
void AttributeCollection::Clear()
{
    std::vector<Attribute*> dropped;
    dropped.swap(attributes_);
    for (Attribute* attribute : dropped)
    {
        delete attribute;
    }
}

void AttributeCollection::SetDeferredContext(void* context)
{
    for (Attribute* attribute : attributes_)
    {
        // Attributes that store their own value keep their context; only deferred ones pass it to
        // a callback when read.
        if (attribute->IsDeferred())
        {
            attribute->SetContext(context);
        }
    }
}

void AttributeCollection::SortByDisplayName()
{
    // std::string compares through char_traits<char>, which orders as unsigned char, a prefix
    // first.
    std::stable_sort(attributes_.begin(), attributes_.end(),
                     [](const Attribute* a, const Attribute* b) {
                         // Upper case sorts before lower case, so "Zoom" comes before "apple".
                         // Equal display names keep their relative order because the sort is
                         // stable.
                         return a->GetDisplayName() < b->GetDisplayName();
                     });
}

// Scans to the end and keeps overwriting the match. With size=1 followed by size=2 this returns
// the second, while GetInt32 reads 1.
Attribute* AttributeCollection::Find(const Attribute& key)
{
    Attribute* last = nullptr;
    const std::string name = key.GetName();
    for (Attribute* attribute : attributes_)
    {
        if (attribute->GetName() == name)
        {
            last = attribute;
        }
    }
    return last;
}

const Attribute* AttributeCollection::Find(const Attribute& key) const
{
    // Casting const away is sound here because the other overload only reads the list.
    return const_cast<AttributeCollection*>(this)->Find(key);
}

Attribute* AttributeCollection::Find(const Attribute* key)
{
    return key != nullptr ? Find(*key) : nullptr;
}

const Attribute* AttributeCollection::Find(const Attribute* key) const
{
    return key != nullptr ? Find(*key) : nullptr;
}

const Attribute* AttributeCollection::FindFirst(const Attribute& key) const
{
    const std::string name = key.GetName();
    for (const Attribute* attribute : attributes_)
    {
        if (attribute->GetName() == name)
        {
            return attribute;
        }
    }
    return nullptr;
}

std::string AttributeCollection::GetString(const Attribute& key) const
{
    const Attribute* found = FindFirst(key);
    return found != nullptr ? found->GetString() : std::string();
}

bool AttributeCollection::GetBool(const Attribute& key) const
{
    const Attribute* found = FindFirst(key);
    return found != nullptr && found->GetBool();
}

int32_t AttributeCollection::GetInt32(const Attribute& key) const
{
    const Attribute* found = FindFirst(key);
    // A stored -1 looks the same as an absent attribute; Contains tells them apart.
    return found != nullptr ? found->GetInt32() : -1;
}

uint16_t AttributeCollection::GetUInt16(const Attribute& key) const
{
    const Attribute* found = FindFirst(key);
    return found != nullptr ? found->GetUInt16() : 0;
}

uint32_t AttributeCollection::GetUInt32(const Attribute& key) const
{
    const Attribute* found = FindFirst(key);
    return found != nullptr ? found->GetUInt32() : 0;
}

int64_t AttributeCollection::GetInt64(const Attribute& key) const
{
    const Attribute* found = FindFirst(key);
    return found != nullptr ? found->GetInt64() : -1;
}

uint64_t AttributeCollection::GetUInt64(const Attribute& key) const
{
    const Attribute* found = FindFirst(key);
    return found != nullptr ? found->GetUInt64() : 0;
}

std::vector<std::string> AttributeCollection::GetStringList(const Attribute& key) const
{
    const Attribute* found = FindFirst(key);
    return found != nullptr ? found->GetStringList() : std::vector<std::string>();
}

bool AttributeCollection::Contains(const Attribute& key) const
{
    return FindFirst(key) != nullptr;
}

uint32_t AttributeCollection::GetAttributeSize(const Attribute& key) const
{
    const Attribute* found = FindFirst(key);
    // Zero means either that the attribute is absent or that it is present without a value.
    return found != nullptr ? found->GetSize() : 0;
}

// This is the live list, not a snapshot: adding, removing or sorting while iterating over it
// disturbs the iteration, and removed attributes are deleted.
const std::vector<Attribute*>& AttributeCollection::GetItems() const
{
    return attributes_;
}

std::vector<Attribute*>::const_iterator AttributeCollection::begin() const
{
    return attributes_.begin();
}

std::vector<Attribute*>::const_iterator AttributeCollection::end() const
{
    return attributes_.end();
}

size_t AttributeCollection::Count() const
{
    return attributes_.size();
}

bool AttributeCollection::IsEmpty() const
{
    return attributes_.empty();
}

XmlMessaging::Object* AttributeCollection::ToObject(const AttributeCollection* collection)
{
    auto* object = new XmlMessaging::Object();
    object->SetProperty("name", "attributeCollection");
    // Null and empty differ: null yields one placeholder Property, an empty collection yields an
    // Object with none.
    if (collection == nullptr)
    {
        object->Properties.push_back(Attribute::ToProperty(nullptr));
        return object;
    }
    for (const Attribute* attribute : collection->attributes_)
    {
        object->Properties.push_back(Attribute::ToProperty(attribute));
    }
    return object;
}

XmlMessaging::Object* AttributeCollection::ToObject(const AttributeCollection& collection)
{
    return ToObject(&collection);
}

std::string AttributeCollection::ToText(AttributeCollection& collection)
{
    // The new order remains after the call, which is why the collection is taken as non-const.
    collection.SortByDisplayName();
    std::string text;
    for (const Attribute* attribute : collection.attributes_)
    {
        text += attribute->ToText();
        // Every value ends with a newline, the last included: True and 5 give two terminated
        // lines, and an empty collection gives an empty string.
        text += '\n';
    }
    return text;
}

std::string AttributeCollection::ToText()
{
    return ToText(*this);
}
