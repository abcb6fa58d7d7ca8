// Identification of a SATA drive through the real SAT path on the fake kernel. The first byte
// picks how replies come back: through the Linux translation of either kernel generation (the
// device's registers and data are the input), or as raw SG_IO replies whose sense and data are
// the input, so the pass-through read-back meets any sense at all.
#include <cstddef>
#include <cstdint>

#include "devicemanagement/DeviceIdentification.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/OsInterface.h"
#include "support/ReplyScript.h"
#include "support/NullLogger.h"

using namespace DeviceManagement;
using QuillonTest::FakeSatDevice;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    ReplyScript script(input);
    NullLogger log;
    QuillonTest::FakeKernel kernel;
    OsInterface::Scope scope(kernel);
    const uint8_t mode = input.Byte() % 3;
    FakeSatDevice sat(mode == 0 ? FakeSatDevice::Kernel::Legacy : FakeSatDevice::Kernel::Sat,
                      [&](const FakeSatDevice::AtaCommand& command) { return script.Ata(command); });
    if (mode == 2)
        kernel.AddScsiNode("/dev/sg0", [&](const QuillonTest::ScsiRequest& request) { return script.Scsi(request); });
    else
        kernel.AddScsiNode("/dev/sg0", sat.Responder());

    Drive drive;
    auto* path = new CommandPath_ATA_SCSI("/dev/sg0");
    drive.SetCommandPath(path);
    drive.AddCommandSet(new CommandSet_ATA(drive.GetAttributes(), path));
    DeviceIdentification::IdentifyDevice(&drive);
    return 0;
}
