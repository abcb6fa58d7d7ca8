// Discovery through the discovery root: a /dev, /sys and /proc tree laid out as Linux lays it
// out (SATA and SAS generic devices with disks and partitions, NVMe controllers with namespaces,
// a mapped device), then sysfs files and the mount table overwritten with text from the input,
// and the whole scan run with identification on. Every command a scanned device is sent is
// answered from the rest of the input through the fake kernel, so no machine device is touched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/DiscoveryFileSystem.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/commands/OsInterface.h"
#include "support/ReplyScript.h"
#include "support/NullLogger.h"
#include "tests/support/FakeSysfs.h"

using namespace DeviceManagement;
using QuillonTest::FakeSysfs;

namespace
{
// The files the input may rewrite, as the tree below lays them out.
const char* const kFiles[] = {
    "/proc/self/mountinfo",
    "/sys/class/scsi_generic/sg0/device/type",
    "/sys/class/scsi_generic/sg0/device/model",
    "/sys/class/scsi_generic/sg1/device/type",
    "/sys/class/scsi_generic/sg1/device/rev",
    "/sys/class/block/sda/dev",
    "/sys/class/block/sda1/partition",
    "/sys/class/block/sda1/dev",
    "/sys/class/block/nvme0n1/nsid",
    "/sys/class/block/nvme0n2/nsid",
    "/sys/class/nvme/nvme0/dev",
    "/sys/class/block/nvme0n1p1/partition",
    "/sys/class/block/dm-0/dev",
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t shape = input.Byte();
    NullLogger log;
    QuillonTest::FakeKernel kernel;
    OsInterface::Scope scope(kernel);
    ReplyScript script(input);
    FakeSysfs tree(&kernel);
    auto scsi = [&script](const QuillonTest::ScsiRequest& request) { return script.Scsi(request); };

    FakeSysfs::ScsiDevice sata;
    sata.sg = "sg0";
    sata.hctl = "0:0:0:0";
    sata.disk = "sda";
    sata.partitions = {"sda1"};
    sata.usb = shape & 0x01;
    sata.responder = scsi;
    tree.AddScsiDevice(sata);
    if (shape & 0x02)
    {
        FakeSysfs::ScsiDevice sas;
        sas.sg = "sg1";
        sas.hctl = "1:0:2:0";
        sas.disk = (shape & 0x04) ? "sdb" : "";
        sas.responder = scsi;
        tree.AddScsiDevice(sas);
    }
    if (shape & 0x08)
    {
        FakeSysfs::NvmeController controller;
        controller.name = "nvme0";
        controller.responder = [&script](const QuillonTest::NvmeRequest& request) { return script.Nvme(request); };
        controller.namespaces.push_back({"nvme0n1", 1, {"nvme0n1p1"}, true});
        controller.namespaces.push_back({"nvme0n2", 2, {}, (shape & 0x10) != 0});
        tree.AddNvmeController(controller);
    }
    if (shape & 0x20)
        tree.AddMappedDevice("dm-0", "253:0", {"sda1"}, "vg-root");
    tree.AddMount(tree.DeviceNumber("sda1"), "/dev/sda1", "/");

    // Rewrites: a file index, then its text up to a NUL.
    const uint8_t rewrites = input.Byte() & 0x03;
    for (uint8_t i = 0; i < rewrites; ++i)
    {
        const char* path = kFiles[input.Byte() % (sizeof(kFiles) / sizeof(kFiles[0]))];
        std::string text;
        for (uint8_t c = input.Byte(); c != 0 && text.size() < 512; c = input.Byte())
            text.push_back(static_cast<char>(c));
        tree.WriteFile(path, text);
    }

    QuillonTest::InertMountOperations mounts;
    Partition::MountSetup setup;
    setup.folder = tree.HostPath("/mnt/VexelTestFolder");
    setup.mountInfoPath = tree.HostPath("/proc/self/mountinfo");
    setup.operations = &mounts;
    DeviceOptions options;
    options.IdentifyDevices = true;
    options.ScanNVMeAdapters = true;
    options.ScanLsiAdapters = false;
    options.ScanPartitions = (shape & 0x40) != 0;
    AdapterManager manager(options, DiscoveryFileSystem(tree.Root(), setup));
    AdapterManager::AdapterFinders finders = manager.GetAdapterFinders();
    finders.lsi = [](std::vector<Adapter*>&, DeviceOptions&) {};
    finders.tarn = [](std::vector<Adapter*>&) {};
    manager.SetAdapterFinders(finders);
    manager.Scan(options);
    return 0;
}
