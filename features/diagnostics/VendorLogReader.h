#pragma once

#include <vector>

#include "cli/MessageInterface.h"
#include "core/XmlObject.h"
#include "features/diagnostics/ReadLog.h"

namespace ReadLog
{

class Log;

// What the three vendor logs (assert log, event log, Nlog) share: the layout of the drive's
// protocol, the two-pass read whole, and the message interface's "file" parameter. Each log
// keeps its own readiness rule (its Initialize), its texts and its runner.
class VendorLogReader : public ReadLog
{
public:
    ~VendorLogReader() override;

    // The two-pass read: the first block, the whole length from it, the whole log.
    bool Execute() override;

    const Log* GetLayout() const { return layout; }

protected:
    // `nlog` and `tooLongStatus` go to ReadWholeLog as they stand.
    VendorLogReader(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks, bool nlog,
                    FeatureStatus tooLongStatus);

    // The log's method descriptor with its one "file" parameter (`description` may be null);
    // none for a drive that the log's own checks refuse with 97 or 118.
    template <class Reader>
    static XmlMessaging::Object* VendorMethodDescriptor(DeviceManagement::Device* device, const char* name,
                                                        const char* displayName, const char* level,
                                                        const char* description)
    {
        XmlMessaging::Object* descriptor = MessageInterface::NewMethodDescriptor(name, displayName, level, "device");
        if (description != nullptr)
            descriptor->SetProperty("description", description);
        MessageInterface::AddParameter(*descriptor, "file", "string", true);
        if (device != nullptr)
        {
            const Reader probe(device, nullptr);
            if (probe.GetStatus() == Status::RaidVolume || probe.GetStatus() == Status::FeatureNotSupported)
            {
                delete descriptor;
                return nullptr;
            }
        }
        return descriptor;
    }

    // The message's "file" parameter handed to the log's runner, on exactly one device (else 246).
    static FeatureStatus HandleVendorMessage(RunnerContext* context, XmlMessaging::Element* request,
                                             std::vector<DeviceManagement::Device*>& devices, VendorRunner runner);

    Log* layout = nullptr; // owned; chosen by the log's Initialize

private:
    bool nlogRead;
    FeatureStatus tooLong;
};

} // namespace ReadLog
