// Identification of an NVMe namespace through the real NVMe path on the fake kernel: every
// completion (ioctl result, status, result dwords, data) from the input, so the path's
// completion handling and the Identify decoders meet any controller.
#include <cstddef>
#include <cstdint>

#include "core/Attribute.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceIdentification.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CommandPath_NVME.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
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
    kernel.SetWidePassthrough(input.Byte() & 1);
    kernel.AddNvmeController("/dev/nvme0", [&](const QuillonTest::NvmeRequest& request) { return script.Nvme(request); });
    kernel.AddNvmeNamespace("/dev/nvme0n1", "/dev/nvme0", 1);

    Drive drive;
    drive.GetAttributes()->Add(new Attribute(DevAttr::DevicePath, std::string("/dev/nvme0n1")));
    auto* path = new CommandPath_NVME("/dev/nvme0n1");
    drive.SetCommandPath(path);
    drive.AddCommandSet(new CommandSet_NVME(drive.GetAttributes(), path));
    DeviceIdentification::IdentifyDevice(&drive);
    return 0;
}
