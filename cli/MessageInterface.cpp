/*
 * Builds the XML objects that describe a feature's method and reads parameters back out of a
 * request. NewMethodDescriptor makes the root object; AddParameter and AddOutputList each allocate
 * a child, fill it in, append it to that root and return it so the caller can add more.
 * GetParameterValue works in the other direction, matching a request's children by the same "name"
 * property that AddParameter writes.
 */
#include "cli/MessageInterface.h"

#include "core/XmlElement.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"

namespace MessageInterface
{

XmlMessaging::Object* NewMethodDescriptor(const std::string& name, const std::string& displayName,
                                          const std::string& category, const std::string& targetType)
{
    auto* descriptor = new XmlMessaging::Object();
    descriptor->SetProperty("type", "method");
    descriptor->SetProperty("name", name);
    // An empty text leaves the property out altogether instead of writing it with an empty value.
    if (!displayName.empty())
        descriptor->SetProperty("displayName", displayName);
    if (!category.empty())
        descriptor->SetProperty("category", category);
    if (!targetType.empty())
        descriptor->SetProperty("targetType", targetType);
    return descriptor;
}

XmlMessaging::Property* AddParameter(XmlMessaging::Object& descriptor, const std::string& name,
                                     const std::string& type, bool required)
{
    auto* parameter = new XmlMessaging::Property();
    parameter->SetProperty("name", name);
    parameter->SetProperty("type", type);
    parameter->SetProperty("required", required ? "True" : "False");
    parameter->SetProperty("direction", "i");
    descriptor.Properties.push_back(parameter);
    return parameter;
}

XmlMessaging::List* AddOutputList(XmlMessaging::Object& descriptor, const std::string& type)
{
    auto* list = new XmlMessaging::List();
    list->SetProperty("type", type);
    list->SetProperty("direction", "o");
    descriptor.Lists.push_back(list);
    return list;
}

std::string GetParameterValue(XmlMessaging::Element* request, const std::string& name, const std::string& fallback)
{
    // Only the request's own Property children count, never Properties inside its Objects.
    const std::vector<XmlMessaging::Property*>* children = nullptr;
    // A null request fails both casts, as does an element of another class, so children stays null
    // and the fallback is returned.
    if (auto* message = dynamic_cast<XmlMessaging::Message*>(request))
        children = &message->Properties;
    else if (auto* object = dynamic_cast<XmlMessaging::Object*>(request))
        children = &object->Properties;
    if (children == nullptr)
        return fallback;
    for (const XmlMessaging::Property* property : *children)
    {
        // The first match wins, and its value is returned even when it is empty: the fallback
        // stands for a missing parameter, not a blank one. Two children of the same name holding
        // "a" and "b" give "a".
        if (property != nullptr && property->GetProperty("name") == name)
            return property->Value;
    }
    return fallback;
}

} // namespace MessageInterface
