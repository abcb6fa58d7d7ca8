#pragma once

#include <cstdint>
#include <string>

class Attribute;

namespace XmlMessaging
{
class Message;
}

// An event a feature's message handler reports about one object: a type and a status chosen by
// the handler, the object's path and its own copy of one attribute. The handler builds it on its
// stack, hands its address to the runner context's notify hook and destroys it when the hook
// returns, so a receiver copies what it keeps. The command line never raises one.
class Notification
{
public:
    Notification(const std::string& objectPath, int32_t type, int32_t status, const Attribute& attribute);
    // A copy gets its own copy of the attribute.
    Notification(const Notification& other);
    Notification& operator=(const Notification& other);
    ~Notification();

    int32_t GetType() const;
    int32_t GetStatus() const;
    std::string GetObjectPath() const;
    // The owned attribute; it stays owned by the notification.
    Attribute* GetAttribute() const;

    // A new Message with "ObjectPath", "NotificationType" and "NotificationStatus" (the two
    // numbers as unsigned 32-bit decimal) and the attribute's Property form as its one Property
    // child. The caller owns it.
    XmlMessaging::Message* ToMessage() const;

private:
    int32_t type_ = 0;
    Attribute* attribute_ = nullptr;
    std::string objectPath_;
    int32_t status_ = 0;
};
