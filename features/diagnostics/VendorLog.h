#pragma once

#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/MessageInterface.h"
#include "core/XmlObject.h"
#include "features/diagnostics/VendorLogReader.h"

namespace ReadLog
{

// The entry points of a vendor log, written once: `Reader` names its texts (a static
// `EntryTexts Entry`) and its `Runner`, and keeps its own Initialize.
template <class Reader>
class VendorLog : public VendorLogReader
{
public:
    // ---- Command line ----
    static CLIParser* GetCLI()
    {
        return VendorLogCLI(Reader::Entry.option, Reader::Entry.description, Reader::Entry.argument,
                            Reader::Entry.exampleFile);
    }
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
    {
        return RunVendorLogCLI(cli, devices, Reader::Entry.option, &Reader::Runner);
    }

    // ---- Message interface (the command line never calls it) ----

    // The log's method descriptor with its one "file" parameter; none for a drive that the
    // log's own checks refuse with 97 or 118.
    static XmlMessaging::Object* GetMethodDescriptor(DeviceManagement::Device* device)
    {
        const EntryTexts& entry = Reader::Entry;
        XmlMessaging::Object* descriptor =
            MessageInterface::NewMethodDescriptor(entry.method, entry.displayName, entry.level, "device");
        if (entry.methodDescription != nullptr)
            descriptor->SetProperty("description", entry.methodDescription);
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
    static FeatureStatus HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                       std::vector<DeviceManagement::Device*>& devices)
    {
        return HandleVendorMessage(context, request, devices, &Reader::Runner);
    }

protected:
    using VendorLogReader::VendorLogReader;
};

} // namespace ReadLog
