#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/FeatureCallbacks.h"
#include "features/maintenance/MaintenanceSleep.h"
#include "support/SimulatedDrive.h"

namespace MaintenanceTest
{

// What an ATA drive received and when the feature waited, in one order: "F1" for a command
// (SANITIZE DEVICE with its sub-command: "B4:0012"), "wait 1" for a one-second wait. The waits
// go through the replaceable sleep, so nothing really sleeps.
class WireEvents
{
public:
    WireEvents()
    {
        events.clear();
        MaintenanceSleep::SetSleeper([](int32_t seconds) { events.push_back("wait " + std::to_string(seconds)); });
    }
    ~WireEvents() { MaintenanceSleep::SetSleeper(nullptr); }
    WireEvents(const WireEvents&) = delete;
    WireEvents& operator=(const WireEvents&) = delete;

    void Watch(QuillonTest::SimulatedDrive& drive)
    {
        drive.SetWatcher([](QuillonTest::SimulatedDrive&, const QuillonTest::SimCommand& command)
                         { events.push_back(Name(command)); });
    }

    static std::string Name(const QuillonTest::SimCommand& command)
    {
        char text[16];
        if (command.Opcode() == 0xB4)
            std::snprintf(text, sizeof text, "B4:%02X%02X", command.Previous().Features, command.Current().Features);
        else
            std::snprintf(text, sizeof text, "%02X", command.Opcode());
        return text;
    }

    static inline std::vector<std::string> events;
};

// Counts the cancel queries and answers yes at the given one (0: never).
struct CancelAt
{
    int at = 0;
    int asked = 0;
    static bool Query(void* context)
    {
        auto* self = static_cast<CancelAt*>(context);
        return ++self->asked == self->at;
    }
    // A callback table whose cancel query is this counter's; it must not outlive it.
    FeatureCallbacks Callbacks()
    {
        FeatureCallbacks callbacks;
        callbacks.context = this;
        callbacks.isCanceled = &CancelAt::Query;
        return callbacks;
    }
};

} // namespace MaintenanceTest
