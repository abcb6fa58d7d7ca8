// What an NVMe format reads to learn how far it reaches: Identify Controller (FNA, CMIC, OACS)
// and the pages of the subsystem's allocated namespace list, every reply from the input, on a
// namespace whose controller the host sees with its namespaces free. The selector picks the
// secure erase setting and whether the format names every namespace. Whatever the replies, the
// gate answers with one of its statuses and a warning names only namespaces this host lacks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Status.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CommandPath_NVME.h"
#include "features/maintenance/SendFormat_NVMe.h"
#include "support/FuzzDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.Byte();
    FuzzDrive target(FuzzDrive::Kind::Nvme, input);
    target.kernel.AddNvmeNamespaceSysfs("nvme0", "nvme0n1", "nvme0n1", 1, {});
    if (selector & 0x04)
    {
        target.kernel.AddNvmeNamespaceSysfs("nvme1", "nvme0c1n2", "nvme0n2", 2, {});
        target.kernel.AddNvmeSubsystem("nvme-subsys0", {"nvme0", "nvme1"}, {"nvme0n2"});
    }
    DeviceManagement::Drive controller;
    controller.SetCommandPath(new DeviceManagement::CommandPath_NVME("/dev/nvme0"));
    target.drive.SetParent(&controller);

    const uint32_t nsid = (selector & 0x08) ? 0xFFFFFFFFu : 1;
    SendFormat_NVMe format(&target.drive, nsid, selector & 0x03, 0, 0, 0, 0, false, nullptr);
    const int32_t status = format.GetStatus();
    if (status != Status::Ready && status != Status::PartitionsFound && status != Status::CommunicationFailed &&
        status != Status::FileReadFailed)
        __builtin_trap();
    const std::string& warning = format.GetUnseenWarning();
    // Namespaces 1 (and 2) are seen; a list that names them alone leaves nothing to warn of.
    if (warning.find("ID 1 ") != std::string::npos || warning.find("IDs 1,") != std::string::npos)
        __builtin_trap();
    target.drive.SetParent(nullptr);
    return 0;
}
