#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FeatureCallbacks;
class Notification;

namespace DeviceManagement
{
class Device;
class DeviceSelection;
} // namespace DeviceManagement

namespace XmlMessaging
{
class Message;
}

// What a feature's RunCLI hands to its runner: on the command line an empty record (no callback
// table, no reply, no hooks). The other fields serve a message-driven host, which fills them
// before it calls a feature's message handler. Every field starts zeroed, and the Call* helpers
// call a hook only when it is set, so a record the host filled only in part is safe to use.
struct RunnerContext
{
    // What a message handler hands its entry hook besides the value: the log read hands its
    // context; the self-test hands its device list, which the hook may narrow to the device the
    // request addresses, and three values of its own caller that it only passes on. A member the
    // handler does not hand is null.
    struct EntryArguments
    {
        RunnerContext* context = nullptr;
        std::vector<DeviceManagement::Device*>* devices = nullptr;
        void* passedOn[3] = {nullptr, nullptr, nullptr};
    };

    using NotifyHook = void (*)(void* hostContext, Notification* notification);
    using SelectDevicesHook = void (*)(void* hostContext, DeviceManagement::DeviceSelection* selection,
                                       XmlMessaging::Message* request);
    using CompletionHook2 = void (*)(void* runContext, int32_t value);
    using CompletionHook1 = void (*)(void* runContext, uint64_t* value);
    // `arguments` is null from the handlers that hand nothing besides the value.
    using EntryHook = void (*)(void* runContext, int32_t value, const EntryArguments* arguments);

    // Every pointer null, the text empty.
    RunnerContext();

    // Finishes a message-driven request that has nothing to return: completionHook1 with a
    // zeroed value, completionHook2 with 1 (each only when set), then reports progress 100,
    // state 0 and status 0 to the callback table (when there is one). Returns a new, empty
    // Message that the caller owns.
    XmlMessaging::Message* CompleteEmpty();

    // Called with 1 at the start of the command features' message handlers; nothing when unset.
    void CallEntryHook(int32_t value = 1, const EntryArguments* arguments = nullptr) const;
    // Hands the notification to the host; nothing when unset. The notification stays the caller's.
    void CallNotify(Notification* notification) const;
    // Lets the host fill the selection the request addresses; false (selection untouched) when
    // unset.
    bool CallSelectDevices(DeviceManagement::DeviceSelection* selection, XmlMessaging::Message* message) const;

    XmlMessaging::Message* request = nullptr; // the request being served, not owned
    XmlMessaging::Message* reply = nullptr;   // the reply under construction, not owned
    FeatureCallbacks* callbacks = nullptr;    // handed by the runner to the feature, not owned
    void* hostContext = nullptr;              // first argument of notify and selectDevices
    void* runContext = nullptr;               // first argument of the entry and completion hooks
    std::string objectPathBase;               // first part of a notification's object path
    void* reserved7 = nullptr;
    NotifyHook notify = nullptr;
    void* reserved9 = nullptr;
    void* reserved10 = nullptr;
    SelectDevicesHook selectDevices = nullptr;
    CompletionHook2 completionHook2 = nullptr;
    void* reserved13 = nullptr;
    CompletionHook1 completionHook1 = nullptr;
    EntryHook entryHook = nullptr;
};
