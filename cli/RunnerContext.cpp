/*
 * Calls a host's hooks on behalf of the features, skipping those that are not set. Notification
 * and device selection get hostContext as their first argument, the entry and completion hooks get
 * runContext. CompleteEmpty calls its two hooks in a fixed order and reports progress last.
 */
#include "cli/RunnerContext.h"

#include "cli/FeatureCallbacks.h"
#include "core/XmlMessage.h"

RunnerContext::RunnerContext() = default;

XmlMessaging::Message* RunnerContext::CompleteEmpty()
{
    // A host that left a hook unset gets no call through a null pointer.
    uint64_t value = 0;
    // The hook gets the address of a local, valid only during the call, and a number it writes
    // there is dropped.
    if (completionHook1 != nullptr)
        completionHook1(runContext, &value);
    if (completionHook2 != nullptr)
        completionHook2(runContext, 1);
    auto* message = new XmlMessaging::Message();
    FeatureCallbacks::Report(callbacks, 100, 0, 0);
    return message;
}

void RunnerContext::CallEntryHook(int32_t value, const EntryArguments* arguments) const
{
    if (entryHook != nullptr)
        entryHook(runContext, value, arguments);
}

void RunnerContext::CallNotify(Notification* notification) const
{
    if (notify != nullptr && notification != nullptr)
        notify(hostContext, notification);
}

bool RunnerContext::CallSelectDevices(DeviceManagement::DeviceSelection* selection, XmlMessaging::Message* message) const
{
    if (selectDevices == nullptr || selection == nullptr)
        return false;
    selectDevices(hostContext, selection, message);
    return true;
}
