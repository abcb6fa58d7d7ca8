/*
 * Carries one event as a value with its own copy of an attribute and turns it into an XML message.
 * Both constructors and an assignment from another notification clone the attribute, and the
 * destructor frees it. A pointer from GetAttribute therefore dies with the next such assignment or
 * with the notification.
 */
#include "cli/Notification.h"

#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "core/XmlMessage.h"
#include "core/XmlProperty.h"

Notification::Notification(const std::string& objectPath, int32_t type, int32_t status, const Attribute& attribute)
    : type_(type), attribute_(new Attribute(attribute)), objectPath_(objectPath), status_(status)
{
}

Notification::Notification(const Notification& other)
    : type_(other.type_), attribute_(new Attribute(*other.attribute_)), objectPath_(other.objectPath_),
      status_(other.status_)
{
}

Notification& Notification::operator=(const Notification& other)
{
    if (this != &other)
    {
        // The clone comes before the delete: if the allocation throws, this object still holds its
        // old attribute and no field has changed.
        Attribute* copy = new Attribute(*other.attribute_);
        delete attribute_;
        attribute_ = copy;
        type_ = other.type_;
        objectPath_ = other.objectPath_;
        status_ = other.status_;
    }
    return *this;
}

Notification::~Notification()
{
    delete attribute_;
}

int32_t Notification::GetType() const
{
    return type_;
}

int32_t Notification::GetStatus() const
{
    return status_;
}

std::string Notification::GetObjectPath() const
{
    return objectPath_;
}

Attribute* Notification::GetAttribute() const
{
    return attribute_;
}

XmlMessaging::Message* Notification::ToMessage() const
{
    auto* message = new XmlMessaging::Message();
    message->SetProperty("ObjectPath", objectPath_);
    // The cast turns a negative number into its unsigned form, so a type of -1 is sent as
    // 4294967295.
    message->SetProperty("NotificationType", ToDecimalString(static_cast<uint32_t>(type_)));
    message->SetProperty("NotificationStatus", ToDecimalString(static_cast<uint32_t>(status_)));
    message->Properties.push_back(Attribute::ToProperty(*attribute_));
    return message;
}
