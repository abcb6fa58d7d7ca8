#pragma once

#include <memory>
#include <string>
#include <vector>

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
    // What a log's entry points say: its option with the help texts, and its method on the
    // message interface (`methodDescription` may be null).
    struct EntryTexts
    {
        const char* option;
        const char* description;
        const char* argument;
        const char* exampleFile;
        const char* method;
        const char* displayName;
        const char* level;
        const char* methodDescription;
    };

    ~VendorLogReader() override;

    // The two-pass read: the first block, the whole length from it, the whole log.
    bool Execute() override;

protected:
    // `nlog` and `tooLongStatus` go to ReadWholeLog as they stand, and with them the line of the
    // log's own constructor, where the Nlog's records of the read belong.
    VendorLogReader(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks, bool nlog,
                    FeatureStatus tooLongStatus, int32_t line = __builtin_LINE());

    // How the chosen layout's first read goes.
    struct FirstRead
    {
        bool ata = false;          // through the "ATA" reader, else the NVMe one
        bool layoutPacing = false; // the ATA reader at the layout's pages a command, else at its own
    };

    // The start of a log's Initialize: drops the layout chosen before and gives the device's
    // product name ("" without a device), which every log chooses its layout by.
    std::string ClearLayoutAndReadProduct();
    // The end of it: with a layout chosen, the drive checks and the first read made ready as
    // `read` says, else `refusal`. The status is set and returned.
    FeatureStatus ReadyChosenLayout(FirstRead read, FeatureStatus refusal);

    // The message's "file" parameter handed to the log's runner, on exactly one device (else 246).
    static FeatureStatus HandleVendorMessage(RunnerContext* context, XmlMessaging::Element* request,
                                             std::vector<DeviceManagement::Device*>& devices, VendorRunner runner);

    std::unique_ptr<Log> layout; // owned; chosen by the log's Initialize

private:
    bool nlogRead;
    FeatureStatus tooLong;
    int32_t readerLine;
};

} // namespace ReadLog
