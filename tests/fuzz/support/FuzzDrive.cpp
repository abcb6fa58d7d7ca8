/*
 * Builds a drive of the chosen kind over the fake kernel, with device replies drawn from the fuzz
 * input through the script. Each branch registers a device node, creates a command path on the
 * same name, and gives the drive that path and a command set built on the drive's attributes.
 * Attributes common to the kinds are set afterwards.
 */
#include "support/FuzzDrive.h"

#include <cstdint>

#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
#include "devicemanagement/commands/CommandPath_NVME.h"
#include "devicemanagement/commands/CommandPath_SCSI.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"

using namespace DeviceManagement;
using QuillonTest::FakeSatDevice;

FuzzDrive::FuzzDrive(Kind kind, FuzzInput& input, const std::string& product)
    : scope(kernel), script(input),
      sat(kind == Kind::SataLegacy ? FakeSatDevice::Kernel::Legacy : FakeSatDevice::Kernel::Sat,
          [this](const FakeSatDevice::AtaCommand& command) { return script.Ata(command); })
{
    drive.SetParent(&adapter);
    CommandPath* path = nullptr;
    if (kind == Kind::Nvme)
    {
        kernel.AddNvmeController("/dev/nvme0",
                                 [this](const QuillonTest::NvmeRequest& request) { return script.Nvme(request); });
        kernel.AddNvmeNamespace("/dev/nvme0n1", "/dev/nvme0", 1);
        Set(DevAttr::DevicePath, std::string("/dev/nvme0n1"));
        path = new CommandPath_NVME("/dev/nvme0n1");
        drive.SetCommandPath(path);
        drive.AddCommandSet(new CommandSet_NVME(drive.GetAttributes(), path));
        // Matches the namespace number registered with the kernel above.
        Set(DevAttr::NamespaceId, uint32_t{1});
    }
    else if (kind == Kind::Scsi)
    {
        kernel.AddScsiNode("/dev/sg0", [this](const QuillonTest::ScsiRequest& request) { return script.Scsi(request); });
        path = new CommandPath_SCSI("/dev/sg0");
        drive.SetCommandPath(path);
        drive.AddCommandSet(new CommandSet_SCSI(drive.GetAttributes(), path));
    }
    else
    {
        // Both SATA kinds come here; the sense layout was already chosen when sat was constructed.
        kernel.AddScsiNode("/dev/sg0", sat.Responder());
        path = new CommandPath_ATA_SCSI("/dev/sg0");
        drive.SetCommandPath(path);
        drive.AddCommandSet(new CommandSet_ATA(drive.GetAttributes(), path));
    }
    Set(DevAttr::Vexel, true);
    Set(DevAttr::SerialNumber, std::string("FUZZSN01"));
    Set(DevAttr::SectorSize, uint32_t{512});
    // An empty product leaves the attribute unset.
    if (!product.empty())
        Set(DevAttr::Product, product);
}

FuzzDrive::~FuzzDrive()
{
    // The adapter is a member of this object, so the drive lets go of it before the members are
    // destroyed.
    drive.SetParent(nullptr);
}
