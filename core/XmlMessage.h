#pragma once

#include <string>
#include <vector>

#include "core/XmlElement.h"

namespace XmlMessaging
{

class List;
class Object;
class Property;
class Subject;

// A whole message: Subjects, Objects, Lists and Properties.
class Message : public Element
{
public:
    Message();
    ~Message() override;

    std::vector<Element*> Find(const std::string& kind, const std::string& propertyName,
                               const std::string& propertyValue, int depth) override;
    Message* Clone() const override;

    // Adds a "Message" child to the parent: properties, then Properties, Subjects, Objects, Lists.
    void WriteTo(boost::property_tree::ptree& parent) const;
    // Reads the first "Message" child of the tree that contains the message; null when there is
    // none. The caller owns it.
    static Message* FromPtree(const boost::property_tree::ptree& tree);
    // Parses XML text; null when it is not well-formed or holds no top-level "Message".
    static Message* Parse(const std::string& xmlText);
    // The message as an XML document whose one top-level element is the Message.
    std::string ToXmlText() const;

    std::vector<Subject*> Subjects;
    std::vector<Object*> Objects;
    std::vector<List*> Lists;
    std::vector<Property*> Properties;
};

} // namespace XmlMessaging
