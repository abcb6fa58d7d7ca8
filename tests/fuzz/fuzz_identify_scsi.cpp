// Identification of a SAS/SCSI drive through the real SCSI path on the fake kernel: INQUIRY,
// the VPD pages and READ CAPACITY (10) and (16), each reply (status, sense, data) from the input.
#include <cstddef>
#include <cstdint>

#include "devicemanagement/DeviceIdentification.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CommandPath_SCSI.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"
#include "devicemanagement/commands/OsInterface.h"
#include "support/ReplyScript.h"
#include "support/NullLogger.h"

using namespace DeviceManagement;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    ReplyScript script(input);
    NullLogger log;
    QuillonTest::FakeKernel kernel;
    OsInterface::Scope scope(kernel);
    kernel.AddScsiNode("/dev/sg0", [&](const QuillonTest::ScsiRequest& request) { return script.Scsi(request); });

    Drive drive;
    auto* path = new CommandPath_SCSI("/dev/sg0");
    drive.SetCommandPath(path);
    drive.AddCommandSet(new CommandSet_SCSI(drive.GetAttributes(), path));
    DeviceIdentification::IdentifyDevice(&drive);
    return 0;
}
