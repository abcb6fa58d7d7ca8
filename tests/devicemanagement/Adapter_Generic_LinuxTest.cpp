/*
 * Runs the generic Linux discovery against a fake machine: a tree of device nodes and sysfs
 * entries, with responders that answer the commands sent to them. A test first adds its devices to
 * the tree, then runs the physical scan and, if asked for, the two partition steps on the same
 * device list. It compares the resulting paths, command path types, logical unit numbers and
 * partitions with a table of expectations. The partition tests extend the first fixture with a
 * fixed set of disks and vary only the mount table.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "devicemanagement/Adapter_Generic_Linux.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/commands/CSType.h"
#include "tests/devicemanagement/DiscoveryTestSupport.h"

using namespace DeviceManagement;
using DiscoveryTest::Found;
using QuillonTest::FakeSysfs;

namespace
{

class GenericAdapterTest : public DiscoveryTest::DiscoveryFixture
{
protected:
    // FindPhysical (and with partitions the partition steps) on the tree, as the scan runs them.
    void Discover(const DeviceOptions& options, Found& found)
    {
        Adapter_Generic_Linux adapter(FileSystem());
        adapter.FindPhysical(options, found.devices);
        if (options.ScanPartitions)
        {
            // The order matters: the partitions have to hang on their drives before the one
            // holding the operating system can be marked.
            adapter.FindLogicalDrives(found.devices);
            adapter.FindOSPartition(found.devices);
        }
        for (Device* device : found.devices)
            device->SetParent(nullptr); // the adapter goes out of scope here
    }

    // Adds an asterisk to an operating system partition, so one string carries both path and mark,
    // as in "/dev/sda1*". A plain path in an expectation therefore also states that the partition
    // is unmarked.
    static std::vector<std::string> PartitionsOf(const Device* device)
    {
        std::vector<std::string> paths;
        for (const Partition* partition : device->GetPartitions())
            paths.push_back(partition->GetPath() + (partition->IsOSPartition() ? "*" : ""));
        return paths;
    }
};

TEST_F(GenericAdapterTest, ScsiGenericNodeNamesComeInByteOrderAndOnlyAsDigits)
{
    // Added out of order to show the sorting. The whole name after "sg" has to be digits, with at
    // least one of them; "sg01" passes and sorts before "sg1" because '0' is less than '1'.
    for (const char* name : {"sg2", "sg10", "sg1", "sg", "sgx", "sg1;reboot", "sg 3", "sda", "sg01"})
        tree.AddDeviceNode(name);
    EXPECT_EQ(Adapter_Generic_Linux::ListScsiGenericNodes(FileSystem()),
              (std::vector<std::string>{"sg01", "sg1", "sg10", "sg2"}));
}

TEST_F(GenericAdapterTest, ScsiGenericDisksOfEachKind)
{
    auto sata = Sata("sg0", "0:0:0:0", "sda");
    // The padding here and in the revision has to be gone from the attributes checked at the end.
    sata.model = "Vexel SSD 1   ";
    sata.rev = " 4PC1 ";
    tree.AddScsiDevice(sata);

    FakeSysfs::ScsiDevice sas;
    sas.sg = "sg1";
    sas.hctl = "1:0:0:0";
    sas.model = "SAS Disk";
    sas.responder = FakeSysfs::ScsiDisk();
    tree.AddScsiDevice(sas);

    // Differs from the first disk in its device type, which keeps it out of the results in both
    // cases although it has a node.
    FakeSysfs::ScsiDevice optical = Sata("sg2", "2:0:0:0");
    optical.type = "5";
    tree.AddScsiDevice(optical);

    FakeSysfs::ScsiDevice usb = Sata("sg3", "6:0:0:0", "sdc");
    usb.usb = true;
    tree.AddScsiDevice(usb);

    // Present in sysfs but without a node under /dev. The listing starts from the nodes, so it
    // never turns up.
    FakeSysfs::ScsiDevice noNode = Sata("sg4", "3:0:0:0");
    noNode.node = false;
    tree.AddScsiDevice(noNode);

    // A disk whose node answers no protocol stays, with its plain path.
    FakeSysfs::ScsiDevice silent;
    silent.sg = "sg10";
    silent.hctl = "4:0:0:0";
    tree.AddScsiDevice(silent);

    // A node without sysfs: its type cannot be read.
    tree.AddDeviceNode("sg11");

    struct Case
    {
        const char* name;
        bool usbDrives;
        std::map<std::string, std::string> expected; // device path -> command path type
    };
    // The two cases differ by /dev/sg3 alone: the USB switch adds that drive and leaves the others
    // as they were.
    const std::vector<Case> cases = {
        {"USB off", false, {{"/dev/sg0", "ATA"}, {"/dev/sg1", "SCSI"}, {"/dev/sg10", "None"}}},
        {"USB on", true, {{"/dev/sg0", "ATA"}, {"/dev/sg1", "SCSI"}, {"/dev/sg10", "None"}, {"/dev/sg3", "ATA"}}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        DeviceOptions options;
        options.ScanUsbDrives = test.usbDrives;
        Found found;
        Discover(options, found);
        std::map<std::string, std::string> seen;
        // Kept beside the map because a map sorts its keys and would hide the order in which the
        // devices were found.
        std::vector<std::string> order;
        for (const Device* device : found.devices)
        {
            seen[PathOf(device)] = device->GetCommandPathType();
            order.push_back(PathOf(device));
            EXPECT_EQ(device->GetDeviceKind(), DeviceKind::Drive);
        }
        EXPECT_EQ(seen, test.expected);
        // Listing order, bytewise: sg0, sg1, sg10, sg3.
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        // Uses at(), which throws on an empty list instead of reading past its end.
        const Device* first = found.devices.at(0);
        EXPECT_EQ(first->GetStringAttribute(DevAttr::ModelNumber), "Vexel SSD 1");
        EXPECT_EQ(first->GetStringAttribute(DevAttr::Firmware), "4PC1");
        EXPECT_TRUE(first->HasCommandSet(CSType::ATA));
    }
}

// The test is skipped only when the kernel's data agree. Page 89 together with vendor ATA means
// ATA, and a page list without 89 under another vendor means SCSI. A contradiction between the
// two, a missing vendor or a missing page 0, which is the list of supported pages, leaves the
// question open, so the command is sent. Behind USB it is sent even where the same data would
// settle the matter for a directly attached disk.
TEST_F(GenericAdapterTest, TheAtaTestGoesOnlyWhereTheKernelHasNotAlreadyToldTheAnswer)
{
    struct Case
    {
        const char* name;
        bool sata;                        // an ATA device behind the translation, else a SCSI disk
        std::string vendor;
        std::vector<std::string> pages;
        bool usb;
        bool tested;                      // the ATA test is sent
        const char* pathType;
    };
    const std::vector<Case> cases = {
        {"SCSI disk whose page list has no ATA page", false, "NORTHWND", {"0", "80", "83"}, false, false, "SCSI"},
        {"ATA device the kernel's translator identified", true, "ATA", {"0", "80", "83", "89"}, false, false, "ATA"},
        {"vendor ATA, no ATA page listed", true, "ATA", {"0", "80"}, false, true, "ATA"},
        {"ATA page under another vendor", false, "SDBGVEND", {"0", "89"}, false, true, "SCSI"},
        {"no page list from the kernel", false, "NORTHWND", {"80", "83"}, false, true, "SCSI"},
        {"no vendor file", false, "", {"0", "80"}, false, true, "SCSI"},
        {"USB bridge", true, "JMicron", {"0", "80"}, true, true, "ATA"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A new kernel and tree for each case, so the recorded requests belong to this case alone.
        // The scope comes after the kernel it refers to and is therefore destroyed before it.
        QuillonTest::FakeKernel fresh;
        DeviceManagement::OsInterface::Scope scope(fresh);
        QuillonTest::FakeSysfs machine(&fresh);
        FakeSysfs::ScsiDevice device = test.sata ? Sata("sg0", "0:0:0:0", "sda") : FakeSysfs::ScsiDevice{};
        // Set for both kinds, since the plain SCSI device starts out without a node name or
        // address.
        device.sg = "sg0";
        device.hctl = "0:0:0:0";
        if (!test.sata)
            device.responder = FakeSysfs::ScsiDisk();
        device.vendor = test.vendor;
        device.vpdPages = test.pages;
        device.usb = test.usb;
        machine.AddScsiDevice(device);

        // The adapter is built by hand here because the fixture's file system belongs to the
        // fixture's own tree; the mount paths have to point into this case's machine as well.
        DeviceManagement::Partition::MountSetup setup;
        setup.folder = machine.HostPath("/mnt/VexelTestFolder");
        setup.mountInfoPath = machine.HostPath("/proc/self/mountinfo");
        setup.operations = &mounts;
        Adapter_Generic_Linux adapter(DeviceManagement::DiscoveryFileSystem(machine.Root(), setup));
        DeviceOptions options;
        options.ScanUsbDrives = true;
        Found found;
        adapter.FindPhysical(options, found.devices);
        ASSERT_EQ(found.devices.size(), 1u);
        found.devices[0]->SetParent(nullptr);
        EXPECT_EQ(found.devices[0]->GetCommandPathType(), test.pathType);
        // ATA PASS-THROUGH (12) and (16): the ATA test.
        size_t ataTests = 0;
        // An empty command block is ruled out before its first byte is read.
        for (const QuillonTest::ScsiRequest& request : fresh.ScsiRequests())
            ataTests += !request.cdb.empty() && (request.cdb[0] == 0xA1 || request.cdb[0] == 0x85) ? 1 : 0;
        // Compares whether the test was sent at all, not how often, as it has two command forms.
        EXPECT_EQ(ataTests > 0, test.tested);
    }
}

TEST_F(GenericAdapterTest, NVMeNamespaceNodesGetTheirOwnNVMePath)
{
    tree.AddNvmeController(Controller("nvme0", {{"nvme0n1", 1}, {"nvme0n2", 2}}));
    tree.AddNvmeController(Controller("nvme10", {{"nvme10n1", 1}}));
    // This node and the three after it must not be listed: a partition, two names without a
    // controller number and one with another prefix.
    tree.AddDeviceNode("nvme0n1p2");
    tree.AddDeviceNode("nvme-fabrics");
    tree.AddDeviceNode("null");
    tree.AddDeviceNode("ng0n1");
    // A namespace whose controller fails every command is dropped.
    FakeSysfs::NvmeController failing = Controller("nvme1", {{"nvme1n1", 1}});
    failing.responder = FakeSysfs::NvmeControllerFailing();
    tree.AddNvmeController(failing);

    Found found;
    Discover(DeviceOptions(), found);
    EXPECT_EQ(Paths(found.devices), (std::vector<std::string>{"/dev/nvme0n1", "/dev/nvme0n2", "/dev/nvme10n1"}));
    // The number is the namespace id less one and starts again for each controller, so nvme0n2 has
    // 1 and nvme10n1 has 0.
    const std::vector<int32_t> luns = {0, 1, 0};
    for (size_t i = 0; i < found.devices.size(); ++i)
    {
        const Device* drive = found.devices[i];
        SCOPED_TRACE(PathOf(drive));
        EXPECT_EQ(drive->GetCommandPathType(), "NVMe");
        EXPECT_TRUE(drive->HasCommandSet(CSType::NVME));
        EXPECT_EQ(drive->GetInt32Attribute(DevAttr::Lun), luns[i]);
        // Placeholders until identification reads the controller's texts.
        EXPECT_TRUE(drive->GetBoolAttribute(DevAttr::ModelNumber));
        EXPECT_TRUE(drive->GetBoolAttribute(DevAttr::Firmware));
    }
}

// The name check refuses partitions, bare controllers and prefixes other than nvme, but it does
// not insist on a usable namespace number. "nvme0n12" gives 12 - 1 = 11, whereas "nvme0n0" and
// "nvme0nx" are kept and give -1.
TEST_F(GenericAdapterTest, NamespaceNodeNamesAndLuns)
{
    struct Case
    {
        const char* path;
        bool kept;
        int32_t lun;
    };
    const std::vector<Case> cases = {
        {"/dev/nvme0n1", true, 0},    {"/dev/nvme10n1", true, 0}, {"/dev/nvme0n12", true, 11},
        {"/dev/nvme0", false, -1},    {"/dev/nvme10", false, -1}, {"/dev/nvme0n1p2", false, 0},
        {"/dev/nvme-fabrics", false, -1}, {"/dev/ng0n1", false, 0}, {"/dev/xnvme0n1", false, 0},
        {"/dev/nvme0n0", true, -1},   {"/dev/nvme0nx", true, -1},
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(Adapter_Generic_Linux::IsNamespaceNode(test.path), test.kept) << test.path;
        // The number is compared only for accepted names; the values in the refused rows are not
        // checked.
        if (test.kept)
        {
            EXPECT_EQ(Adapter_Generic_Linux::NamespaceLun(test.path), test.lun) << test.path;
        }
    }
}

// An empty tree is a normal result and not an error. The second half shows that the NVMe search
// does not depend on the SCSI search finding something.
TEST_F(GenericAdapterTest, EmptyMachineFindsNothing)
{
    Found found;
    Discover(DeviceOptions(), found);
    EXPECT_TRUE(found.devices.empty());

    // Without any SCSI generic node the NVMe part still runs.
    tree.AddNvmeController(Controller("nvme0", {{"nvme0n1", 1}}));
    Found nvmeOnly;
    Discover(DeviceOptions(), nvmeOnly);
    EXPECT_EQ(Paths(nvmeOnly.devices), (std::vector<std::string>{"/dev/nvme0n1"}));
}

// Builds disks whose names are prefixes of one another. "sdaa1" begins with "sda", and
// "nvme0n10p1" begins with "nvme0n1", so matching partitions by a bare prefix would give them to
// the wrong drive.
class PartitionDiscoveryTest : public GenericAdapterTest
{
protected:
    void SetUp() override
    {
        // The node number says nothing about the disk letter: sg1 is sda, sg12 is sdb and sg26 is
        // sdaa. The link between them has to come from sysfs.
        auto first = Sata("sg1", "0:0:0:0", "sda");
        first.partitions = {"sda1", "sda2", "sda10"};
        tree.AddScsiDevice(first);
        auto second = Sata("sg12", "1:0:0:0", "sdb");
        second.partitions = {"sdb1"};
        tree.AddScsiDevice(second);
        // The 27th disk of a machine.
        auto many = Sata("sg26", "26:0:0:0", "sdaa");
        many.partitions = {"sdaa1"};
        tree.AddScsiDevice(many);

        FakeSysfs::NvmeController controller = Controller("nvme0", {{"nvme0n1", 1}, {"nvme0n10", 10}});
        controller.namespaces[0].partitions = {"nvme0n1p1", "nvme0n1p2"};
        controller.namespaces[1].partitions = {"nvme0n10p1"};
        tree.AddNvmeController(controller);
        options.ScanPartitions = true;
    }

    // Runs a new discovery on each call with the options as they stand, so a test can change
    // options or the mount table in between. The paths are copied into strings and stay valid
    // after the devices are gone.
    std::map<std::string, std::vector<std::string>> Discovered()
    {
        Found found;
        Discover(options, found);
        std::map<std::string, std::vector<std::string>> partitions;
        for (const Device* device : found.devices)
            partitions[PathOf(device)] = PartitionsOf(device);
        return partitions;
    }

    DeviceOptions options;
};

TEST_F(PartitionDiscoveryTest, EachDriveListsItsOwnPartitions)
{
    // Partitions are listed in byte order too, which is why sda10 stands before sda2.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"/dev/sg1", {"/dev/sda1", "/dev/sda10", "/dev/sda2"}},
        {"/dev/sg12", {"/dev/sdb1"}},
        {"/dev/sg26", {"/dev/sdaa1"}},
        {"/dev/nvme0n1", {"/dev/nvme0n1p1", "/dev/nvme0n1p2"}},
        {"/dev/nvme0n10", {"/dev/nvme0n10p1"}},
    };
    EXPECT_EQ(Discovered(), expected);

    // With the switch off the drives are still found, but their partition lists stay empty.
    options.ScanPartitions = false;
    for (const auto& [path, partitions] : Discovered())
        EXPECT_TRUE(partitions.empty()) << path;
}

TEST_F(PartitionDiscoveryTest, OperatingSystemPartitionsByWholeDeviceName)
{
    // A mapped device with number 253:0 that lies on sda2. A mount of it has to mark sda2, because
    // the mapped device is itself no partition of a drive.
    tree.AddMappedDevice("dm-0", "253:0", {"sda2"}, "vg-root");
    struct Mount
    {
        std::string number; // a partition name whose number to use, or a literal major:minor
        std::string source;
        std::string folder;
    };
    struct Case
    {
        const char* name;
        std::vector<Mount> mounts;
        std::vector<std::string> marked;
    };
    // A partition is marked when it holds the root or the boot folder, but only if there is
    // exactly one root mount. Two roots are ambiguous and mark nothing, not even the boot
    // partition, and a boot mount without a root marks nothing either. A root called /dev/root
    // matches no partition by name and is found by its device number. For the volume group the
    // number 253:0 leads to sda2, and the separate boot mount adds sdb1.
    const std::vector<Case> cases = {
        {"root on sda10 is not sda1", {{"sda10", "/dev/sda10", "/"}}, {"/dev/sda10"}},
        {"root on sda1", {{"sda1", "/dev/sda1", "/"}}, {"/dev/sda1"}},
        {"root and boot on two drives", {{"sdb1", "/dev/sdb1", "/"}, {"sda2", "/dev/sda2", "/boot"}},
         {"/dev/sda2", "/dev/sdb1"}},
        {"root named /dev/root is found by its number", {{"nvme0n1p2", "/dev/root", "/"}}, {"/dev/nvme0n1p2"}},
        {"root on a volume group lies on its slaves",
         {{"253:0", "/dev/mapper/vg-root", "/"}, {"sdb1", "/dev/sdb1", "/boot"}},
         {"/dev/sda2", "/dev/sdb1"}},
        {"two root mounts mark nothing",
         {{"sda1", "/dev/sda1", "/"}, {"sdb1", "/dev/sdb1", "/"}, {"sda2", "/dev/sda2", "/boot"}},
         {}},
        {"no root mount", {{"sda2", "/dev/sda2", "/boot"}}, {}},
        {"a bind mount elsewhere does not count", {{"sda1", "/dev/sda1", "/"}, {"sdb1", "/dev/sdb1", "/srv"}},
         {"/dev/sda1"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::string table;
        int id = 30;
        for (const Mount& mount : test.mounts)
        {
            // A colon marks a literal number such as 253:0; anything else is a partition name
            // whose number is looked up in the tree. The volume group case yields the line "30 1
            // 253:0 / / rw - ext4 /dev/mapper/vg-root rw".
            const std::string number = mount.number.find(':') != std::string::npos ? mount.number
                                                                                    : tree.DeviceNumber(mount.number);
            table += std::to_string(id++) + " 1 " + number + " / " + mount.folder + " rw - ext4 " + mount.source +
                     " rw\n";
        }
        // Has to be written before Discovered runs, since the search for the root mount reads this
        // table.
        tree.WriteFile("/proc/self/mountinfo", table);

        std::vector<std::string> marked;
        for (const auto& [path, partitions] : Discovered())
        {
            for (const std::string& partition : partitions)
            {
                // Picks out the entries that PartitionsOf marked and takes the asterisk off again;
                // the test for an empty string has to come before back().
                if (!partition.empty() && partition.back() == '*')
                    marked.push_back(partition.substr(0, partition.size() - 1));
            }
        }
        // The paths arrive grouped by drive, in the order of the drive paths. Sorting lets the
        // expected lists follow the partition paths alone, whichever drive holds them.
        std::sort(marked.begin(), marked.end());
        EXPECT_EQ(marked, test.marked);
    }
}

} // namespace
