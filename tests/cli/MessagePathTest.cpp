/*
 * Tests the path between a host and a feature: the hooks in RunnerContext, the Notification
 * objects sent through them, and the message helpers that describe methods and read parameters.
 * The hook functions below append a line to one shared list, so a test can compare which hooks
 * ran, in what order and with what values. Other tests build messages or notifications by hand and
 * read back their properties.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/FeatureCallbacks.h"
#include "cli/MessageInterface.h"
#include "cli/Notification.h"
#include "cli/RunnerContext.h"
#include "core/Attribute.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceSelection.h"

namespace A = DeviceManagement::DevAttr;

namespace
{

// Global because the hooks are plain functions and the context pointers they get are test markers;
// SetUp empties it before each test.
std::vector<std::string> hookCalls;

void CompletionOne(void* runContext, uint64_t* value)
{
    // Records the value first and then overwrites it with 99, so a test can see whether the change
    // leaks into later calls.
    hookCalls.push_back("one " + std::to_string(*value) + (runContext != nullptr ? " ctx" : ""));
    *value = 99;
}
void CompletionTwo(void*, int32_t value) { hookCalls.push_back("two " + std::to_string(value)); }
void Entry(void*, int32_t value, const RunnerContext::EntryArguments*)
{
    hookCalls.push_back("entry " + std::to_string(value));
}
void Notify(void*, Notification* notification) { hookCalls.push_back("notify " + notification->GetObjectPath()); }
void Status(void*, int32_t value) { hookCalls.push_back("status " + std::to_string(value)); }
void Progress(void*, int32_t value) { hookCalls.push_back("progress " + std::to_string(value)); }
void Select(void* host, DeviceManagement::DeviceSelection* selection, XmlMessaging::Message* request)
{
    hookCalls.push_back(std::string("select") + (request != nullptr ? " request" : "") + (host != nullptr ? " host" : ""));
    // A null device is enough, because the test only counts the entries. The selection is used
    // unchecked, so the context must not call this hook without one.
    selection->devices.push_back(nullptr);
}

class MessagePathTest : public ::testing::Test
{
protected:
    void SetUp() override { hookCalls.clear(); }
};

TEST_F(MessagePathTest, ANewContextIsEmpty)
{
    // Declared without an initializer, so the null pointers checked below have to come from the
    // type itself.
    RunnerContext context;
    EXPECT_EQ(context.request, nullptr);
    EXPECT_EQ(context.reply, nullptr);
    EXPECT_EQ(context.callbacks, nullptr);
    EXPECT_EQ(context.hostContext, nullptr);
    EXPECT_EQ(context.runContext, nullptr);
    EXPECT_TRUE(context.objectPathBase.empty());
    EXPECT_EQ(context.reserved7, nullptr);
    EXPECT_EQ(context.notify, nullptr);
    EXPECT_EQ(context.reserved9, nullptr);
    EXPECT_EQ(context.reserved10, nullptr);
    EXPECT_EQ(context.selectDevices, nullptr);
    EXPECT_EQ(context.completionHook2, nullptr);
    EXPECT_EQ(context.reserved13, nullptr);
    EXPECT_EQ(context.completionHook1, nullptr);
    EXPECT_EQ(context.entryHook, nullptr);
}

// A context the host filled only in part never calls through a null hook.
TEST_F(MessagePathTest, MissingHooksAreNeverCalled)
{
    RunnerContext context;
    // The test takes ownership of the returned message. With neither hooks nor callbacks set,
    // CompleteEmpty must still produce one.
    std::unique_ptr<XmlMessaging::Message> done(context.CompleteEmpty());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->GetKind(), "Message");
    context.CallEntryHook();
    Attribute model(A::ModelNumber, "X");
    Notification notification("VexelSSD.SN1", 1, 0, model);
    context.CallNotify(&notification);
    // Without a hook the call returns false, which tells the caller that nobody filled the
    // selection.
    EXPECT_FALSE(context.CallSelectDevices(nullptr, nullptr));
    EXPECT_TRUE(hookCalls.empty());
}

TEST_F(MessagePathTest, CompleteEmptyCallsBothHooksThenReportsSuccess)
{
    // Only the address matters: a runContext that is not null makes CompletionOne add " ctx" to
    // its line.
    int marker = 0;
    FeatureCallbacks table;
    table.onStatus = Status;
    table.onProgress = Progress;
    RunnerContext context;
    context.runContext = &marker;
    context.completionHook1 = CompletionOne;
    context.completionHook2 = CompletionTwo;
    context.callbacks = &table;
    context.entryHook = Entry;
    context.notify = Notify;

    context.CallEntryHook();
    std::unique_ptr<XmlMessaging::Message> done(context.CompleteEmpty());
    EXPECT_TRUE(done->GetPropertyNames().empty());
    EXPECT_TRUE(done->Properties.empty());
    Attribute model(A::ModelNumber, "X");
    Notification notification("VexelSSD.SN1", 1, 0, model);
    context.CallNotify(&notification);
    // The order is part of the contract: the entry hook gets 1, then completion passes 0 to the
    // first hook and 1 to the second, then reports progress 100 and status 0. The 99 written by
    // CompletionOne appears nowhere, so neither the second hook nor the status depends on what the
    // first one stores.
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"entry 1", "one 0 ctx", "two 1", "progress 100", "status 0",
                                                   "notify VexelSSD.SN1"}));
}

TEST_F(MessagePathTest, TheHostFillsTheSelection)
{
    int host = 0;
    RunnerContext context;
    context.hostContext = &host;
    context.selectDevices = Select;
    XmlMessaging::Message request;
    DeviceManagement::DeviceSelection selection;
    EXPECT_TRUE(context.CallSelectDevices(&selection, &request));
    EXPECT_EQ(selection.devices.size(), 1u);
    // A null selection is refused before the hook is reached, which is why the list below holds
    // one call and not two.
    EXPECT_FALSE(context.CallSelectDevices(nullptr, &request));
    EXPECT_EQ(hookCalls, std::vector<std::string>{"select request host"});
}

// Type and status are written as unsigned 32-bit numbers, so negative values wrap: -1 becomes
// 4294967295, and -5 becomes 4294967296 - 5 = 4294967291. A reader of the message has to convert
// them back.
TEST_F(MessagePathTest, NotificationMessageForm)
{
    struct Case
    {
        int32_t type;
        int32_t status;
        const char* typeText;
        const char* statusText;
    };
    const std::vector<Case> cases = {
        {0, 1, "0", "1"},
        {2, 0, "2", "0"},
        {-1, -5, "4294967295", "4294967291"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typeText);
        // The inner Attribute defines the name, display name and type, and the outer one adds the
        // value. The message carries the names over as a property.
        Attribute health(Attribute("SmartHealth", "Smart Health", AttributeType::String), "Good");
        Notification notification("VexelSSD.SN9", c.type, c.status, health);
        std::unique_ptr<XmlMessaging::Message> message(notification.ToMessage());
        EXPECT_EQ(message->GetProperty("ObjectPath"), "VexelSSD.SN9");
        EXPECT_EQ(message->GetProperty("NotificationType"), c.typeText);
        EXPECT_EQ(message->GetProperty("NotificationStatus"), c.statusText);
        // An assertion and not an expectation, because the next lines index the first element.
        ASSERT_EQ(message->Properties.size(), 1u);
        EXPECT_EQ(message->Properties[0]->GetProperty("name"), "SmartHealth");
        EXPECT_EQ(message->Properties[0]->GetProperty("displayName"), "Smart Health");
    }
}

TEST_F(MessagePathTest, NotificationsOwnTheirAttributeCopies)
{
    auto* source = new Attribute(A::SerialNumber, "SN1");
    Notification original("path", 1, 2, *source);
    // Deleting the source early would leave the notification with a dangling pointer if it had
    // kept the address.
    delete source; // the notification keeps its own copy
    Notification copy(original);
    EXPECT_NE(copy.GetAttribute(), original.GetAttribute());
    EXPECT_EQ(copy.GetAttribute()->GetString(), "SN1");
    // Changes the original after the copy was made; a shared attribute would show the new value in
    // both.
    original.GetAttribute()->SetValue(std::string("changed"));
    EXPECT_EQ(copy.GetAttribute()->GetString(), "SN1");
    EXPECT_EQ(copy.GetType(), 1);
    EXPECT_EQ(copy.GetStatus(), 2);
    EXPECT_EQ(copy.GetObjectPath(), "path");

    // The temporary attribute dies at the end of this statement, so the constructor has to copy it
    // as well.
    Notification assigned("other", 3, 4, Attribute(A::ModelNumber, "M"));
    // Assignment takes the attribute as it is now, "changed" and not "SN1", and again in an object
    // of its own.
    assigned = original;
    EXPECT_EQ(assigned.GetAttribute()->GetString(), "changed");
    EXPECT_NE(assigned.GetAttribute(), original.GetAttribute());
    // Assigning to itself must keep the contents; releasing the old attribute before copying would
    // destroy the source.
    assigned = assigned;
    EXPECT_EQ(assigned.GetObjectPath(), "path");
}

TEST_F(MessagePathTest, MethodDescriptorPieces)
{
    std::unique_ptr<XmlMessaging::Object> descriptor(
        MessageInterface::NewMethodDescriptor("DriveSelfTest", "Drive Self Test", "advanced", "device"));
    EXPECT_EQ(descriptor->GetProperty("type"), "method");
    EXPECT_EQ(descriptor->GetProperty("name"), "DriveSelfTest");
    EXPECT_EQ(descriptor->GetProperty("displayName"), "Drive Self Test");
    EXPECT_EQ(descriptor->GetProperty("category"), "advanced");
    EXPECT_EQ(descriptor->GetProperty("targetType"), "device");
    // The flag is stored as the text "True". Parameters go into Properties with direction "i" and
    // output lists into Lists with direction "o", so the two kinds are told apart by container and
    // by direction.
    MessageInterface::AddParameter(*descriptor, "SelfTest", "string", true);
    MessageInterface::AddOutputList(*descriptor, "table");
    ASSERT_EQ(descriptor->Properties.size(), 1u);
    EXPECT_EQ(descriptor->Properties[0]->GetProperty("required"), "True");
    EXPECT_EQ(descriptor->Properties[0]->GetProperty("direction"), "i");
    ASSERT_EQ(descriptor->Lists.size(), 1u);
    EXPECT_EQ(descriptor->Lists[0]->GetProperty("direction"), "o");

    // Arguments left out add no property at all, not even an empty one, so only the name and type
    // remain.
    std::unique_ptr<XmlMessaging::Object> bare(MessageInterface::NewMethodDescriptor("ReadLog"));
    EXPECT_EQ(bare->GetPropertyNames(), (std::vector<std::string>{"name", "type"}));
}

TEST_F(MessagePathTest, RequestParametersAreReadFromDirectChildren)
{
    XmlMessaging::Message request;
    auto* file = new XmlMessaging::Property();
    file->SetProperty("name", "file");
    file->Value = "out.bin";
    request.Properties.push_back(file);
    auto* second = new XmlMessaging::Property();
    second->SetProperty("name", "file");
    second->Value = "ignored.bin";
    request.Properties.push_back(second);
    auto* object = new XmlMessaging::Object();
    auto* nested = new XmlMessaging::Property();
    nested->SetProperty("name", "Sectors");
    nested->Value = "8";
    object->Properties.push_back(nested);
    request.Objects.push_back(object);

    // Two properties are named "file", and the first one wins.
    EXPECT_EQ(MessageInterface::GetParameterValue(&request, "file"), "out.bin");
    // "Sectors" exists only inside a child object with the value 8. The lookup does not go down
    // into objects, so the default "1" comes back.
    EXPECT_EQ(MessageInterface::GetParameterValue(&request, "Sectors", "1"), "1");
    EXPECT_EQ(MessageInterface::GetParameterValue(&request, "LogAddress", "0"), "0");
    // A null request counts as one without parameters and also gives the default.
    EXPECT_EQ(MessageInterface::GetParameterValue(nullptr, "file", "none"), "none");
}

} // namespace
