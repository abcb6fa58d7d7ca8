/*
 * Runs the LSI adapter, its drives and its command paths against a scripted stub library and a
 * fake kernel tree. A test hands the stub a script of controllers, physical drives, logical drives
 * and failures, then calls the finder or ScanDrives. It then compares the adapter's lists, its
 * physical drive map, the log, the recorded library calls and the library's use count with what
 * the script implies. The volume tests also pass in a generic adapter, whose drives on sgN nodes
 * are matched to logical drives through the disk names in the fake sysfs. The use count runs
 * through many of these tests: adapters, command paths and drive clones each hold a use, and the
 * library is unloaded when the last one goes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Attribute.h"
#include "devicemanagement/Adapter_LSI.h"
#include "devicemanagement/CommandPath_LSI_ATA.h"
#include "devicemanagement/CommandPath_LSI_SCSI.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/Drive_LSI.h"
#include "devicemanagement/LsiLibraryBinding.h"
#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"
#include "devicemanagement/commands/OsInterface.h"
#include "devicemanagement/commands/ProtocolFlags.h"
#include "tests/support/FakeKernel.h"
#include "DeviceTestHelpers.h"
#include "LsiStubEnvironment.h"

namespace
{

using namespace DeviceManagement;
using DeviceTest::CapturedLog;
using DeviceTest::CountingCommandSet;
using QuillonTest::FakeKernel;

// Owns a list of adapters the way the adapter manager does.
struct AdapterList
{
    // Frees the adapters even when an ASSERT leaves the test early, so their library uses do not
    // leak into a later check.
    ~AdapterList() { Clear(); }
    void Clear()
    {
        for (Adapter* adapter : adapters)
            delete adapter;
        // Emptying the list lets a test call Clear itself and still have the destructor run
        // afterwards without deleting anything twice.
        adapters.clear();
    }
    // An index past the end throws, and an adapter of another class gives null.
    Adapter_LSI* At(size_t i) const { return dynamic_cast<Adapter_LSI*>(adapters.at(i)); }
    std::vector<Adapter*> adapters;
};

// The generic adapter's side of a scan: drives on SCSI generic nodes.
class GenericStandIn : public Adapter
{
public:
    // Stands for the generic adapter with drives added by hand; ScanDrives does nothing, so a test
    // decides exactly which nodes exist. A clone starts without drives.
    GenericStandIn() { SetType("generic"); }
    GenericStandIn* Clone() const override { return new GenericStandIn(); }
    std::string GetIdentifier() const override { return "GENERIC"; }
    void ScanDrives(const DeviceOptions&, Adapter*, AdapterManager*) override {}
    int32_t ResetAdapter() override { return 0; }

    // The new drive goes into the adapter's own drive list, so the returned pointer is only
    // borrowed and goes stale once that list is cleared.
    Drive* AddDrive(const std::string& path)
    {
        auto* drive = new Drive();
        drive->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, path));
        // Gives the drive a command set whose presence can be checked later: a volume made up
        // wholly of the maker's drives loses it in a scan, other volumes keep it.
        drive->AddCommandSet(new CountingCommandSet(CSType::ATA, drive->GetAttributes(), drive->GetCommandPath()));
        drives_.push_back(drive);
        return drive;
    }
};

// Builds a script line for a drive on controller 0 that will be recognised as the maker's. For id
// 2 it is "pd 0 2 ata model=VEXEL%20SSD%20VX2 serial=VX2", and the scan then reads the model as
// "VEXEL SSD VX2".
std::string MakerDrive(int id)
{
    return "pd 0 " + std::to_string(id) + " ata model=VEXEL%20SSD%20VX" + std::to_string(id) + " serial=VX" +
           std::to_string(id);
}

// Common ground for the tests: a fake kernel in place for the whole test and one sealed library
// copy as the sole configured candidate.
class Adapter_LSITest : public LsiTest::LsiStubTest
{
protected:
    Adapter_LSITest() : scope_(kernel) {}

    void SetUp() override
    {
        LsiStubTest::SetUp();
        // The path is kept because it is also the key for FindLoadedDll and the first part of
        // every identifier built from this copy.
        library = stub.SealedCopy();
        options.LsiLibraryPaths = {library};
    }

    // A disk on a SCSI generic node, laid out as Linux shows it under /sys.
    void AddDisk(const std::string& sg, const std::string& hctl, const std::string& disk)
    {
        FakeKernel::ScsiSysfs device;
        device.sg = sg;
        device.hctl = hctl;
        device.disk = disk;
        kernel.AddScsiSysfs(device);
        // The link sits in block/<disk>, so "../.." climbs past block to the folder of the SCSI
        // address. That is how a disk name leads to the sgN node under the same address.
        kernel.AddLink("/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/" + hctl + "/block/" + disk +
                           "/device",
                       "../..");
    }

    // Keeps the order of the list, so comparisons with the result check the order of the drives as
    // well as their names.
    std::vector<std::string> Paths(const std::vector<Device*>& devices) const
    {
        std::vector<std::string> paths;
        for (const Device* device : devices)
            paths.push_back(device->GetStringAttribute(DevAttr::DevicePath));
        return paths;
    }

    // Every map entry points at a drive of the adapter's lists, and every LSI drive there is
    // in the map.
    void ExpectMapMatchesLists(const Adapter_LSI& adapter) const
    {
        // Both lists go into one set because the map covers free drives and volume members alike.
        std::set<const Device*> held(adapter.GetDriveList().begin(), adapter.GetDriveList().end());
        held.insert(adapter.GetVolumeList().begin(), adapter.GetVolumeList().end());
        for (const auto& [id, drive] : adapter.GetPhysicalDriveMap())
        {
            EXPECT_EQ(held.count(drive), 1u) << "map entry " << id << " points outside the lists";
            EXPECT_EQ(static_cast<int32_t>(drive->GetPhysicalDeviceId()), id);
        }
        // Each entry's drive reports the entry's own id, so two entries cannot share a drive. With
        // every entry inside the lists, equal sizes therefore mean that no listed drive is absent
        // from the map.
        EXPECT_EQ(adapter.GetPhysicalDriveMap().size(), held.size());
    }

    FakeKernel kernel;
    std::string library;
    DeviceOptions options;

private:
    // Declared after the kernel, so it is built from a finished kernel and destroyed before it.
    OsInterface::Scope scope_;
};

// ---- The adapter itself ----

TEST_F(Adapter_LSITest, AdapterIdentity)
{
    Adapter_LSI adapter(library, 5);
    EXPECT_EQ(adapter.GetType(), "lsi");
    // The identifier is the library path with the controller index appended, so the same index
    // under two libraries gives two identifiers.
    EXPECT_EQ(adapter.GetIdentifier(), library + "5");
    EXPECT_EQ(adapter.GetControllerIndex(), 5);
    EXPECT_EQ(adapter.GetVendorName(), "LSI");
    EXPECT_EQ(adapter.GetControllerQueryText(), "");
    EXPECT_EQ(adapter.ResetAdapter(), 0);
    EXPECT_EQ(adapter.GetInt32Attribute(DevAttr::SCSIPortNumber), -1);
    EXPECT_NE(adapter.GetEntryPoint(), nullptr);
    EXPECT_EQ(FindLoadedDll(library)->UseCount, 1);

    std::unique_ptr<Adapter_LSI> clone(adapter.Clone());
    EXPECT_EQ(clone->GetIdentifier(), adapter.GetIdentifier());
    EXPECT_TRUE(clone->GetDriveList().empty());
    // The clone binds the library for itself instead of sharing the adapter's use, which takes the
    // count from 1 to 2.
    EXPECT_EQ(FindLoadedDll(library)->UseCount, 2);
}

TEST_F(Adapter_LSITest, UnboundAdapterAsksTheLibraryNothing)
{
    // Nothing exists at this path, so handle and entry point stay null. Enumerating and scanning
    // must then return with empty lists and without sending a request.
    Adapter_LSI adapter(stub.Folder() + "/absent.so", 0);
    EXPECT_EQ(adapter.GetLibraryHandle(), nullptr);
    EXPECT_EQ(adapter.GetEntryPoint(), nullptr);
    AdapterList list;
    adapter.EnumerateControllers(list.adapters);
    adapter.ScanDrives(options, nullptr, nullptr);
    EXPECT_TRUE(list.adapters.empty());
    EXPECT_TRUE(adapter.GetDriveList().empty());
    EXPECT_TRUE(stub.Calls().empty());
}

// ---- Library selection ----

struct SelectionCase
{
    const char* name;
    // This flag and the next place a file at the same path, so a case sets at most one of them.
    bool besideExecutable; // a sealed copy beside the executable
    bool besideUnsealed;   // an unsealed one there instead
    mode_t binMode;        // mode of the executable's folder
    bool configured;       // a sealed copy at the configured path
    const char* script;
    const char* chosen;    // the candidate picked: "bin", "lib" or ""
    // Can be false although a candidate was chosen: the choice is made and logged before the
    // self-test and the controller list, and a failure there does not move on to another
    // candidate.
    bool adapter;          // whether it gives an adapter
};

// Each case lays out a folder for the executable and one for the configured path, runs the finder
// and checks three things: which candidate was logged, whether an adapter came of it, and that no
// library use is left over.
TEST_F(Adapter_LSITest, FindAdaptersBindsTheFirstTrustedCandidate)
{
    const SelectionCase cases[] = {
        {"configured copy only", false, false, 0755, true, "controller 0", "lib", true},
        {"copy beside the executable wins", true, false, 0755, true, "controller 0", "bin", true},
        {"unsealed copy beside the executable", false, true, 0755, true, "controller 0", "lib", true},
        {"executable folder writable by others", true, false, 0777, true, "controller 0", "lib", true},
        {"nothing trusted", false, true, 0755, false, "controller 0", "", false},
        {"self-test fails", false, false, 0755, true, "selftest 1;controller 0", "lib", false},
        {"no controller", false, false, 0755, true, "", "lib", false},
        {"controller list fails", false, false, 0755, true, "controller 0;fail 0 3 4", "lib", false},
    };
    // Numbers the folders so that each case starts with empty ones; a copy left from an earlier
    // case would otherwise count as a candidate.
    int n = 0;
    for (const SelectionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ++n;
        const std::string bin = stub.MakeFolder("bin" + std::to_string(n), c.binMode);
        const std::string lib = stub.MakeFolder("lib" + std::to_string(n));
        const std::string besidePath = bin + "/libLSI.AdapterAPI.so.4.02";
        const std::string configuredPath = lib + "/libLSI.AdapterAPI.so.4.02";
        if (c.besideExecutable)
            stub.SealedCopy("libLSI.AdapterAPI.so.4.02", bin);
        if (c.besideUnsealed)
        {
            stub.WriteBytes(besidePath, stub.LibraryBytes());
            // Sets the mode outright, so the file's permissions do not depend on the umask of the
            // test run.
            chmod(besidePath.c_str(), 0644);
        }
        if (c.configured)
            stub.SealedCopy("libLSI.AdapterAPI.so.4.02", lib);
        stub.Script(c.script);

        DeviceOptions scanOptions;
        scanOptions.LsiLibraryPaths = {configuredPath};
        CapturedLog log;
        AdapterList list;
        Adapter_LSI::FindAdapters(list.adapters, scanOptions, bin + "/");
        // The copy beside the executable is considered as well, but it must not be added to the
        // caller's list of paths.
        EXPECT_EQ(scanOptions.LsiLibraryPaths, std::vector<std::string>{configuredPath}) << "options unchanged";

        const std::string chosen = std::string(c.chosen) == "bin"   ? besidePath
                                   : std::string(c.chosen) == "lib" ? configuredPath
                                                                    : "";
        std::vector<std::string> reported;
        // rfind with position 0 matches only at the start of the message. The comparison below
        // then demands exactly one such record, with nothing after the prefix when no candidate
        // was picked.
        for (const LogRecord& record : log.records)
            if (record.functionName == "FindAdapters" && record.message.rfind("Library Path = ", 0) == 0)
                reported.push_back(record.message);
        EXPECT_EQ(reported, std::vector<std::string>{"Library Path = " + chosen});

        if (c.adapter)
        {
            ASSERT_EQ(list.adapters.size(), 1u);
            EXPECT_EQ(list.At(0)->GetIdentifier(), chosen + "0");
            EXPECT_EQ(FindLoadedDll(chosen)->UseCount, 1) << "the finder gave its use back";
        }
        else
        {
            EXPECT_TRUE(list.adapters.empty());
        }
        list.Clear();
        // In the cases without an adapter the list was empty already, so a zero here shows that
        // the finder itself let go of the library after the failed self-test or controller query.
        EXPECT_EQ(LoadedDllCount(), 0u);
    }
}

struct ControllerCase
{
    const char* name;
    const char* script;
    std::vector<int32_t> indexes;
};

// The adapters are expected in the order of the reply. In the last case the claimed count of 40 is
// cut to 16: the ids 1, 2 and 3 come first, and the 13 unused slots read as id 0 and still give an
// adapter each, all with the same identifier.
TEST_F(Adapter_LSITest, EnumerateControllersMakesOneAdapterPerReportedId)
{
    const ControllerCase cases[] = {
        {"two controllers", "controller 0;controller 5", {0, 5}},
        {"count of zero", "controller 4;controllercount 0", {}},
        {"count beyond the 16 ids the reply holds", "controller 1;controller 2;controller 3;controllercount 40",
         {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const ControllerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        stub.Script(c.script);
        // Drops the calls of the previous case, so that the query looked up below belongs to this
        // one.
        stub.ClearCalls();
        AdapterList list;
        Adapter_LSI::FindAdapters(list.adapters, options, "");
        std::vector<int32_t> indexes;
        for (size_t i = 0; i < list.adapters.size(); ++i)
        {
            indexes.push_back(list.At(i)->GetControllerIndex());
            EXPECT_EQ(list.At(i)->GetIdentifier(), library + std::to_string(indexes.back()));
        }
        EXPECT_EQ(indexes, c.indexes);
        // The request keeps its fixed length whatever count the library claims, which is why the
        // count has to be limited when the reply is read.
        const LsiTest::LibraryCall query = stub.LastCall(0, 3);
        EXPECT_EQ(query.length, 68u);
        EXPECT_EQ(query.controller, 0u);
    }
}

// Follows one library through several kinds of user: class 0 code 0 is recorded at loading, and
// class 0 code 9 must come only when the last user is gone.
TEST_F(Adapter_LSITest, LibraryShutsDownWhenItsLastUserLetsGo)
{
    stub.Script("controller 0;controller 1;pd 0 1 ata");
    AdapterList list;
    Adapter_LSI::FindAdapters(list.adapters, options, "");
    ASSERT_EQ(list.adapters.size(), 2u);
    auto p1 = std::make_unique<CommandPath_LSI_ATA>(library, 0, 1);
    auto p2 = std::make_unique<CommandPath_LSI_SCSI>(library, 0, 1);
    std::unique_ptr<CommandPath> p3(p1->Clone());
    // Two adapters, the two paths made directly and the cloned path make five uses of a single
    // load.
    EXPECT_EQ(FindLoadedDll(library)->UseCount, 5);
    EXPECT_EQ(stub.CountCalls(0, 0), 1u) << "loaded once";

    list.Clear();
    p1.reset();
    p3.reset();
    // Four of the five users are gone and p2 still holds the library, so the shutdown call must
    // not have been sent yet.
    EXPECT_EQ(stub.CountCalls(0, 9), 0u);
    EXPECT_EQ(FindLoadedDll(library)->UseCount, 1);
    p2.reset();
    EXPECT_EQ(stub.CountCalls(0, 9), 1u);
}

// ---- Physical drives ----

TEST_F(Adapter_LSITest, ScanListsThePhysicalDrivesThatAnswer)
{
    // Each line covers one outcome: drives 1 and 2 answer, 3 is listed but answers on no path, 4
    // is marked excluded, and 9 belongs to controller 1 and must not show up in a scan of
    // controller 0.
    stub.Script(MakerDrive(2) + "\n" +
                "pd 0 1 scsi model=SAS%20DISK serial=S1\n"
                "pd 0 3 mute\n"
                "pd 0 4 ata excluded\n"
                "pd 1 9 ata\n");
    Adapter_LSI adapter(library, 0);
    CapturedLog log;
    adapter.ScanDrives(options, nullptr, nullptr);

    // Drive 2 comes first in the script, yet the list is expected in the order LSI1, LSI2.
    EXPECT_EQ(Paths(adapter.GetDriveList()), (std::vector<std::string>{"LSI1", "LSI2"}));
    EXPECT_TRUE(adapter.GetVolumeList().empty());
    for (Device* device : adapter.GetDriveList())
        EXPECT_EQ(device->GetParent(), &adapter);
    ExpectMapMatchesLists(adapter);
    // A drive that was thrown out must leave no map entry either, since that entry would point at
    // a drive no list holds.
    EXPECT_EQ(adapter.GetPhysicalDriveMap().count(3), 0u);

    auto* scsi = dynamic_cast<Drive_LSI*>(adapter.GetDriveList()[0]);
    auto* ata = dynamic_cast<Drive_LSI*>(adapter.GetDriveList()[1]);
    ASSERT_NE(scsi, nullptr);
    ASSERT_NE(ata, nullptr);
    EXPECT_NE(dynamic_cast<CommandPath_LSI_SCSI*>(scsi->GetCommandPath()), nullptr);
    EXPECT_NE(dynamic_cast<CommandPath_LSI_ATA*>(ata->GetCommandPath()), nullptr);
    EXPECT_EQ(ata->GetStringAttribute(DevAttr::ModelNumber), "VEXEL SSD VX2") << "identified";
    EXPECT_EQ(ata->GetStringAttribute(DevAttr::SerialNumber), "VX2");
    EXPECT_TRUE(ata->GetBoolAttribute(DevAttr::Vexel));

    EXPECT_EQ(log.Count("Setup drive communication. Physical: 1"), 1);
    EXPECT_EQ(log.Count("Setup drive communication. Physical: 2"), 1);
    // Only drive 3 is tried and dropped. Drive 4 is skipped before any attempt to talk to it, so
    // it adds no second message.
    EXPECT_EQ(log.Count("Throwing out drive. Unable to talk to it"), 1);
    for (const LsiTest::LibraryCall& call : stub.Calls())
    {
        EXPECT_NE(call.device, 4u) << "an excluded entry is never addressed";
        // Class 1 code 4 is the request for the physical drive list, the same one the next test
        // makes fail.
        if (call.Is(1, 4))
        {
            EXPECT_EQ(call.length, 6152u);
            EXPECT_EQ(call.controller, 0u);
        }
    }
}

TEST_F(Adapter_LSITest, PhysicalListFailureFindsNothing)
{
    // Drive 1 would answer, so an empty drive list can only come from the failed list request.
    stub.Script("pd 0 1 ata;fail 1 4 2");
    Adapter_LSI adapter(library, 0);
    CapturedLog log;
    adapter.ScanDrives(options, nullptr, nullptr);
    EXPECT_TRUE(adapter.GetDriveList().empty());
    EXPECT_EQ(log.Count("Failed to get physical drive list"), 1);
}

TEST_F(Adapter_LSITest, PhysicalCountBeyondTheReplyIsCut)
{
    // A claimed count of 100000 is cut to the 256 entries the reply holds. One of them becomes
    // LSI1 and the other 255 are thrown out: the scripted mute drive and 254 blank entries.
    stub.Script("pd 0 0 mute;pd 0 1 ata;pdcount 0 100000");
    Adapter_LSI adapter(library, 0);
    CapturedLog log;
    adapter.ScanDrives(options, nullptr, nullptr);
    EXPECT_EQ(Paths(adapter.GetDriveList()), std::vector<std::string>{"LSI1"});
    // Entries past the two real ones are zero: device 0, which does not answer.
    EXPECT_EQ(log.Count("Throwing out drive. Unable to talk to it"), 255);
}

// ---- Logical volumes ----

class Adapter_LSIVolumeTest : public Adapter_LSITest
{
protected:
    // Builds three generic drives: sg1 is disk sdb, sg2 is disk sdc, and sg3 has no disk, so no
    // logical drive can lead to it. The base SetUp runs first because it prepares the library and
    // the options.
    void SetUp() override
    {
        Adapter_LSITest::SetUp();
        AddDisk("sg1", "0:2:0:0", "sdb");
        AddDisk("sg2", "0:2:1:0", "sdc");
        makerVolume = generic.AddDrive("/dev/sg1");
        // Only this volume gets driver and controller attributes, so the tests can tell members
        // that copied real values from members that got defaults.
        makerVolume->GetAttributes()->Add(new Attribute(DevAttr::DriverManufacturer, "megaraid_sas"));
        makerVolume->GetAttributes()->Add(new Attribute(DevAttr::ControllerID, "PCI\\VEN_1000"));
        makerVolume->GetAttributes()->Add(new Attribute(DevAttr::DriverMajorVersion, int32_t{7}));
        makerVolume->GetAttributes()->Add(new Attribute(DevAttr::ControllerIDEMode, true));
        mixedVolume = generic.AddDrive("/dev/sg2");
        plainVolume = generic.AddDrive("/dev/sg3");
    }

    // Logical drive 0 (drives 1 and 2, the maker's) is sdb, logical drive 1 (drive 3, another
    // maker's) is sdc; drive 4 belongs to no volume.
    std::string VolumeScript() const
    {
        // The two osmap lines cover both forms of a disk name: a device path filled up with eight
        // NUL bytes to 16, and a bare name. The text ends in a newline so that a test can append
        // further statements.
        return MakerDrive(1) + "\n" + MakerDrive(2) + "\n" + MakerDrive(4) + "\n" +
               "pd 0 3 ata model=OTHER%20DISK serial=O3\n"
               "ld 0 0 1,2\n"
               "ld 0 1 3\n"
               "osmap 0 0 /dev/sdb%00%00%00%00%00%00%00%00\n"
               "osmap 0 1 sdc\n";
    }

    void TearDown() override
    {
        // The volumes' member clones hold library uses of their own.
        Adapter::ClearDevices(generic.GetDriveList());
        // Runs after the generic drives are deleted, so their member clones give back their
        // library uses before the base fixture is taken down.
        Adapter_LSITest::TearDown();
    }

    // Back to the state before any scan.
    void ResetVolumes()
    {
        // The scans hang clones under the volumes that outlive the adapter, so tests that scan
        // repeatedly delete them here. Otherwise the members and RAID marks of one case would be
        // taken for results of the next.
        for (Drive* volume : {makerVolume, mixedVolume, plainVolume})
        {
            for (Device* member : *volume->GetMemberDrives())
                delete member;
            volume->GetMemberDrives()->clear();
            volume->GetAttributes()->Remove(DevAttr::RAID);
        }
    }

    // Returns the first drive with this path, still owned by its list, or null when there is none.
    const Device* Find(const std::vector<Device*>& list, const std::string& path) const
    {
        for (const Device* device : list)
            if (device->GetStringAttribute(DevAttr::DevicePath) == path)
                return device;
        return nullptr;
    }

    GenericStandIn generic;
    // These three pointers are borrowed from the generic adapter's list and are valid only until
    // that list is cleared.
    Drive* makerVolume = nullptr;
    Drive* mixedVolume = nullptr;
    Drive* plainVolume = nullptr;
};

TEST_F(Adapter_LSIVolumeTest, MatchedVolumesTakeTheirMembers)
{
    stub.Script(VolumeScript());
    // Noted before the scan to show later that the mixed volume keeps the very same path object,
    // not just one of the same type.
    CommandPath* mixedPath = mixedVolume->GetCommandPath();
    {
        // The inner block ends the adapter's life early, so that the use count after it covers the
        // member clones alone.
        Adapter_LSI adapter(library, 0);
        adapter.ScanDrives(options, &generic, nullptr);

        // Drives 1, 2 and 3 belong to matched volumes and move to the volume list; drive 4 is in
        // no volume and stays here.
        EXPECT_EQ(Paths(adapter.GetDriveList()), std::vector<std::string>{"LSI4"});
        EXPECT_EQ(Paths(adapter.GetVolumeList()), (std::vector<std::string>{"LSI1", "LSI2", "LSI3"}));
        for (Device* member : adapter.GetVolumeList())
            EXPECT_TRUE(member->GetBoolAttribute(DevAttr::RAIDMember));
        EXPECT_FALSE(adapter.GetDriveList()[0]->GetBoolAttribute(DevAttr::RAIDMember));
        ExpectMapMatchesLists(adapter);

        // All members the maker's: the volume is reached through them only.
        EXPECT_TRUE(makerVolume->GetBoolAttribute(DevAttr::RAID));
        // Looks for the attribute first, so that a stored false is told apart from an absent
        // attribute. The mixed volume below must have none at all.
        ASSERT_NE(makerVolume->FindAttribute(DevAttr::HDD.GetName()), nullptr);
        EXPECT_FALSE(makerVolume->GetBoolAttribute(DevAttr::HDD));
        EXPECT_TRUE(makerVolume->GetCommandSets().empty());
        EXPECT_EQ(makerVolume->GetCommandPathType(), CPType::None);
        // The volume's own command path is replaced by one of type None, but the device path has
        // to survive because it still names the node.
        EXPECT_EQ(makerVolume->GetCommandPath()->GetDevicePath(), "/dev/sg1");
        ASSERT_EQ(makerVolume->GetMemberDrives()->size(), 2u);
        EXPECT_EQ(Paths(*makerVolume->GetMemberDrives()), (std::vector<std::string>{"LSI1", "LSI2"}));
        // The members under the volume are copies with command paths of their own, not the drives
        // in the adapter's volume list; both sides can be deleted independently.
        for (Device* clone : *makerVolume->GetMemberDrives())
        {
            EXPECT_NE(dynamic_cast<Drive_LSI*>(clone), nullptr);
            EXPECT_NE(dynamic_cast<CommandPath_LSI_ATA*>(clone->GetCommandPath()), nullptr);
        }

        // One member that is not the maker's: RAID, but the volume keeps its own path and sets.
        EXPECT_TRUE(mixedVolume->GetBoolAttribute(DevAttr::RAID));
        EXPECT_EQ(mixedVolume->FindAttribute(DevAttr::HDD.GetName()), nullptr);
        EXPECT_EQ(mixedVolume->GetCommandPath(), mixedPath);
        EXPECT_TRUE(mixedVolume->HasCommandSet(CSType::ATA));
        EXPECT_EQ(mixedVolume->GetMemberDrives()->size(), 1u);

        EXPECT_FALSE(plainVolume->GetBoolAttribute(DevAttr::RAID));
        EXPECT_TRUE(plainVolume->GetMemberDrives()->empty());

        // The members take the volume's controller and driver attributes.
        const Device* first = adapter.GetVolumeList()[0];
        EXPECT_EQ(first->GetStringAttribute(DevAttr::DriverManufacturer), "megaraid_sas");
        EXPECT_EQ(first->GetStringAttribute(DevAttr::ControllerID), "PCI\\VEN_1000");
        EXPECT_EQ(first->GetInt32Attribute(DevAttr::DriverMajorVersion), 7);
        EXPECT_TRUE(first->GetBoolAttribute(DevAttr::ControllerIDEMode));
        // This is LSI3, whose volume sdc carries no driver attributes. The copy still takes place
        // and overwrites "LSI API" with an empty string, the minor version with -1 and the IDE
        // mode with false.
        const Device* other = adapter.GetVolumeList()[2];
        EXPECT_EQ(other->GetStringAttribute(DevAttr::DriverManufacturer), "") << "not LSI API any more";
        ASSERT_NE(other->FindAttribute(DevAttr::DriverMinorVersion.GetName()), nullptr);
        EXPECT_EQ(other->GetInt32Attribute(DevAttr::DriverMinorVersion), -1);
        EXPECT_FALSE(other->GetBoolAttribute(DevAttr::ControllerIDEMode));
        // LSI4 was matched to no volume, so it keeps the manufacturer set when the drive was
        // created.
        EXPECT_EQ(adapter.GetDriveList()[0]->GetStringAttribute(DevAttr::DriverManufacturer), "LSI API");

        // Four physical drives, their three clones and the adapter each hold one use.
        EXPECT_EQ(FindLoadedDll(library)->UseCount, 8);

        // The requests for the volumes.
        for (const LsiTest::LibraryCall& call : stub.Calls())
        {
            // Calls of other kinds are compared with their own length and so always pass. The 9220
            // bytes of the OS map are 4 bytes and 256 entries of 36 bytes, the layout used in the
            // disk name test below.
            const unsigned expected = call.Is(3, 11) ? 516u : call.Is(1, 12) ? 9220u : call.Is(1, 13) ? 1032u : call.length;
            EXPECT_EQ(call.length, expected) << call.commandClass << "/" << call.code;
        }
        // The members are asked for once per logical drive, first for 0 and then for 1.
        EXPECT_EQ(stub.CountCalls(3, 11), 2u);
        EXPECT_EQ(stub.LastCall(3, 11).logical, 1u);
    }
    // The member clones live on under the volume: they keep the library loaded.
    EXPECT_EQ(FindLoadedDll(library)->UseCount, 3);
    // Deleting the generic drives deletes their member clones too, two under the maker's volume
    // and one under the mixed one. That ends the last three uses and unloads the library.
    Adapter::ClearDevices(generic.GetDriveList());
    EXPECT_EQ(LoadedDllCount(), 0u);
}

TEST_F(Adapter_LSIVolumeTest, GenericDrivesFirstClearSkipsTheVolumes)
{
    stub.Script(VolumeScript());
    // With the same script as the matching test, clearing this option must keep the scan from even
    // asking for the logical drive list (class 1 code 13), so all four drives stay free.
    options.GenericDrivesFirst = false;
    Adapter_LSI adapter(library, 0);
    adapter.ScanDrives(options, &generic, nullptr);
    EXPECT_EQ(adapter.GetDriveList().size(), 4u);
    EXPECT_TRUE(adapter.GetVolumeList().empty());
    EXPECT_EQ(stub.CountCalls(1, 13), 0u);
    EXPECT_FALSE(makerVolume->GetBoolAttribute(DevAttr::RAID));
}

struct VolumeFailureCase
{
    const char* name;
    // Appended to the volume script, so each case differs from a working setup by this one
    // statement.
    const char* extra;
    std::vector<std::string> messages;
    bool membersMarked; // RAIDMember set on the physical drives
};

TEST_F(Adapter_LSIVolumeTest, VolumeStepsThatFailMatchNothing)
{
    // The cases follow the order of the scan: logical list, members of each logical drive, OS map.
    // Drives are marked as members once the second step succeeds, so a failure in the last step
    // leaves the mark set although no volume was matched.
    const VolumeFailureCase cases[] = {
        {"logical list fails",
         "fail 1 13 1",
         {"Failed to get logical drive list", "No logical drives found. Stopping logical scan"},
         false},
        {"no logical drive", "ldcount 0 0", {"No logical drives found. Stopping logical scan"}, false},
        {"members request fails",
         "fail 3 11 1 0",
         {"Failed to get physical to logical distribution",
          "No logical drives matched to operating system physical drives"},
         false},
        {"OS map fails", "fail 1 12 1", {"Unable to get logical to OS physical distribution"}, true},
        {"OS map empty", "mapcount 0 -3", {}, true},
    };
    for (const VolumeFailureCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetVolumes();
        stub.Script(VolumeScript() + c.extra);
        Adapter_LSI adapter(library, 0);
        CapturedLog log;
        adapter.ScanDrives(options, &generic, nullptr);
        EXPECT_EQ(adapter.GetDriveList().size(), 4u);
        // Even drives already marked as members stay in the drive list as long as no generic
        // volume is matched to them.
        EXPECT_TRUE(adapter.GetVolumeList().empty());
        for (const std::string& message : c.messages)
            EXPECT_EQ(log.Count(message), 1) << message;
        EXPECT_FALSE(makerVolume->GetBoolAttribute(DevAttr::RAID));
        EXPECT_TRUE(makerVolume->HasCommandSet(CSType::ATA));
        // Guards the next line, which would otherwise read through a null pointer if the scan had
        // lost the drive.
        ASSERT_NE(Find(adapter.GetDriveList(), "LSI1"), nullptr);
        EXPECT_EQ(Find(adapter.GetDriveList(), "LSI1")->GetBoolAttribute(DevAttr::RAIDMember), c.membersMarked);
        ExpectMapMatchesLists(adapter);
    }

    // No generic drive at all.
    stub.Script(VolumeScript());
    Adapter_LSI adapter(library, 0);
    CapturedLog log;
    // Without a generic adapter there is nothing to match the logical drives with; the scan
    // reports this and still keeps the physical drives.
    adapter.ScanDrives(options, nullptr, nullptr);
    EXPECT_EQ(log.Count("No generic drives were found related to LSI virtual volumes"), 1);
    EXPECT_EQ(adapter.GetDriveList().size(), 4u);
}

TEST_F(Adapter_LSIVolumeTest, OversizedCountsAreReadOnlyAsFarAsTheRepliesGo)
{
    // Besides the huge counts, the last entry goes just past the room. A map of 257 entries would
    // need 4 + 257 * 36 = 9256 bytes, while the reply has 9220.
    const char* extras[] = {"ldcount 0 100000", "membercount 0 0 100000", "mapcount 0 100000",
                            "ldcount 0 65;membercount 0 1 257;mapcount 0 257"};
    for (const char* extra : extras)
    {
        SCOPED_TRACE(extra);
        ResetVolumes();
        stub.Script(VolumeScript() + extra);
        Adapter_LSI adapter(library, 0);
        CapturedLog log;
        adapter.ScanDrives(options, &generic, nullptr);
        // One warning is enough, since the number of warnings differs with how many counts the
        // script inflates.
        bool warned = false;
        for (const LogRecord& record : log.records)
            warned = warned || (record.message.find("exceeds the reply's room") != std::string::npos);
        EXPECT_TRUE(warned);
        // The real volumes are still matched, each member once.
        EXPECT_TRUE(makerVolume->GetBoolAttribute(DevAttr::RAID));
        EXPECT_EQ(Paths(*makerVolume->GetMemberDrives()), (std::vector<std::string>{"LSI1", "LSI2"}));
        EXPECT_EQ(Paths(adapter.GetVolumeList()), (std::vector<std::string>{"LSI1", "LSI2", "LSI3"}));
        ExpectMapMatchesLists(adapter);
    }
}

// Scans twice with one adapter in both list modes. A scan that replaces or merges drives has to
// bring the map along, or its entries would point at deleted drives.
TEST_F(Adapter_LSIVolumeTest, PhysicalMapFollowsTheListsAcrossScans)
{
    stub.Script(VolumeScript());
    for (bool replace : {true, false})
    {
        SCOPED_TRACE(replace ? "replacing" : "merging");
        options.ReplaceDriveLists = replace;
        Adapter_LSI adapter(library, 0);
        adapter.ScanDrives(options, &generic, nullptr);
        // Kept for comparing addresses only. When the lists are replaced, the first scan's drive
        // need not exist any more, so the pointer must not be followed.
        const Device* kept = adapter.GetDriveList().at(0);
        adapter.ScanDrives(options, &generic, nullptr);
        if (!replace)
        {
            EXPECT_EQ(adapter.GetDriveList().at(0), kept) << "the merge keeps the first scan's drive";
        }
        ExpectMapMatchesLists(adapter);
        EXPECT_EQ(adapter.GetPhysicalDriveMap().size(), 4u);
        // The volume's members were rebuilt, not added a second time.
        EXPECT_EQ(makerVolume->GetMemberDrives()->size(), 2u);
    }
}

struct DiskNameCase
{
    const char* name;
    // Built with an explicit length where needed, because a plain literal would end at its first
    // NUL byte.
    std::string reported; // the 16-byte field
    // The N of the sgN node found for the disk, or -1 when the name is refused or does not lead to
    // exactly one node.
    int32_t number;
};

TEST_F(Adapter_LSITest, OsDiskNamesResolveOnlyWhenTheyArePlainDiskNames)
{
    AddDisk("sg1", "0:2:0:0", "sdb");
    AddDisk("sg27", "0:2:1:0", "sdab");
    AddDisk("sg4", "0:2:2:0", "sdd");
    // Gives sdd a second node beside sg4. With two candidates the right one is unknown, so the
    // lookup must answer -1 instead of taking either.
    kernel.AddDirectory("/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:2:2:0/scsi_generic/sg5");
    // Entries a shell would have taken apart, laid out so that only the name check can refuse them.
    kernel.AddDirectory("/sys/class/block/sdb1/device/scsi_generic/sg8");
    kernel.AddDirectory("/sys/class/block/sd b/device/scsi_generic/sg8");
    kernel.AddDirectory("/sys/class/block/sdb;x/device/scsi_generic/sg8");
    kernel.AddDirectory("/sys/class/block/SDB/device/scsi_generic/sg8");
    kernel.AddDirectory("/sys/class/block/nvme0n1/device/scsi_generic/sg9");
    // This disk name passes the name check, so the -1 expected for it has to come from reading the
    // node name "sgx".
    kernel.AddDirectory("/sys/class/block/sdf/device/scsi_generic/sgx");

    const DiskNameCase cases[] = {
        {"device path padded with NUL bytes", std::string("/dev/sdb\0\0\0\0\0\0\0\0", 16), 1},
        {"bare name", "sdb", 1},
        {"name past sdz", "/dev/sdab", 27},
        {"control characters removed", std::string("\x01sdb\x7f", 5), 1},
        {"blanks trimmed", "  sdb  ", 1},
        {"two characters", "sd", -1},
        {"no such disk", "/dev/sdq", -1},
        {"two SCSI generic nodes", "sdd", -1},
        {"partition", "/dev/sdb1", -1},
        {"blank inside", "sd b", -1},
        {"shell character", "sdb;x", -1},
        {"upper case", "SDB", -1},
        {"NVMe namespace", "/dev/nvme0n1", 9},
        {"node not named sgN", "sdf", -1},
        {"only a slash", "/dev/", -1},
    };
    for (const DiskNameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> reply(Adapter_LSI::LogicalOsMapSize, 0);
        // Entry 3 starts at 4 + 36 * 3 = 112 and its name field at 128. An entry other than the
        // first is used so that a wrong entry size would show.
        const size_t entry = 4 + 36 * 3;
        std::copy(c.reported.begin(), c.reported.begin() + std::min<size_t>(c.reported.size(), 16),
                  reply.begin() + entry + 16);
        EXPECT_EQ(Adapter_LSI::GetOsDriveNumber(reply, 3), c.number);
    }

    // 40 bytes hold the 4 leading bytes and entry 0 only. Entry 1 would start at byte 40, just
    // past the end, and must be refused before anything is read.
    std::vector<uint8_t> shortReply(40, 0);
    EXPECT_EQ(Adapter_LSI::GetOsDriveNumber(shortReply, 1), -1) << "an entry outside the reply";
    EXPECT_EQ(Adapter_LSI::GetOsDriveNumber(shortReply, -1), -1);
}

TEST_F(Adapter_LSITest, PlainDiskNames)
{
    // Accepted are whole disks only: "sd" with lower-case letters, or an NVMe namespace with both
    // numbers present.
    for (const char* name : {"sda", "sdz", "sdab", "sdzzz", "nvme0n1", "nvme12n3"})
        EXPECT_TRUE(Adapter_LSI::IsPlainDiskName(name)) << name;
    // The whole string has to fit, so partitions, a trailing newline and more letters than allowed
    // are refused. Refusing slashes and dots keeps the lookup from leaving the block device
    // folder.
    for (const char* name : {"", "sd", "sda1", "sdA", "hda", "nvme0", "nvme0n", "nvmen1", "nvme0n1p1", "../sda",
                             "sda/..", "sda\n", "sdabcde"})
        EXPECT_FALSE(Adapter_LSI::IsPlainDiskName(name)) << name;
}

TEST_F(Adapter_LSITest, GenericDrivesAreMappedByTheirNodeNumber)
{
    // Only devices that are drives and whose path is sg with a number may enter the map; letter
    // case does not matter. Left out are "sgx", "sda" and the plain device, even though its path
    // reads /dev/sg5.
    GenericStandIn generic;
    Drive* sg3 = generic.AddDrive("/dev/sg3");
    Drive* upper = generic.AddDrive("/DEV/SG4");
    generic.AddDrive("/dev/sgx");
    generic.AddDrive("/dev/sda");
    Drive* other = generic.AddDrive("/dev/sg3");
    auto* plain = new DeviceTest::PlainDevice();
    plain->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, "/dev/sg5"));
    generic.GetDriveList().push_back(plain);

    // A member device on a node of its own: not a volume, and deleted with the member list.
    auto* member = new Drive();
    member->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, "/dev/sg9"));
    // The member now belongs to sg3's member list and must not be deleted by the test.
    sg3->GetMemberDrives()->push_back(member);

    std::vector<Device*> collected;
    generic.CollectDrives(collected, false);
    // Six devices from the drive list and the member on sg9.
    ASSERT_EQ(collected.size(), 7u);
    // Empties the member lists on the way. Afterwards collected still contains the address of the
    // deleted member, so its elements must not be used again.
    const auto bySg = Adapter_LSI::MapGenericDrivesBySgIndex(collected);

    std::map<int32_t, std::vector<Device*>> expected;
    // Two drives on the same node are both kept, in the order they were collected.
    expected[3] = {sg3, other};
    expected[4] = {upper};
    EXPECT_EQ(bySg, expected);
    EXPECT_TRUE(sg3->GetMemberDrives()->empty());
}

// ---- The LSI drive ----

TEST_F(Adapter_LSITest, DriveStartsWithItsLibraryName)
{
    struct Case
    {
        uint32_t id;
        const char* name;
    };
    // The name uses the low 16 bits of the id as an unsigned number: 0x10005 becomes LSI5 and
    // 65535 stays LSI65535. The id itself is kept in full, as the last check in the loop shows.
    for (const Case& c : {Case{7, "LSI7"}, Case{0x10005, "LSI5"}, Case{65535, "LSI65535"}})
    {
        Drive_LSI drive(options, library, 2, c.id);
        EXPECT_EQ(drive.GetStringAttribute(DevAttr::DevicePath), c.name);
        EXPECT_EQ(drive.GetStringAttribute(DevAttr::ModelNumber), c.name);
        EXPECT_EQ(drive.GetStringAttribute(DevAttr::DriverManufacturer), "LSI API");
        EXPECT_EQ(drive.GetDeviceKind(), DeviceKind::Drive);
        EXPECT_EQ(drive.GetCommandPathType(), CPType::None);
        EXPECT_EQ(drive.GetPhysicalDeviceId(), c.id);
    }
    EXPECT_TRUE(stub.Calls().empty()) << "the library is bound only by Initialize";
}

TEST_F(Adapter_LSITest, DriveInitializeChoosesThePathTheDriveAnswers)
{
    struct Case
    {
        const char* kind;
        bool answers;
        const char* pathType;
        const char* commandSet;
    };
    for (const Case& c : {Case{"ata", true, "ATA", "ATA"}, Case{"scsi", true, "SCSI", "SCSI"},
                          Case{"mute", false, "None", ""}})
    {
        SCOPED_TRACE(c.kind);
        // Controller 2 and drive 7 must match the arguments of the drive below, otherwise the stub
        // would have no such drive to answer.
        stub.Script(std::string("pd 2 7 ") + c.kind);
        Drive_LSI drive(options, library, 2, 7);
        EXPECT_EQ(drive.Initialize(), c.answers);
        EXPECT_EQ(drive.GetCommandPathType(), c.pathType);
        if (c.answers)
        {
            EXPECT_TRUE(drive.HasCommandSet(c.commandSet));
            EXPECT_EQ(drive.GetCommandSets().size(), 1u);
            // Just one use remains after a successful start, so a path that was tried and refused
            // has already let go of the library.
            EXPECT_EQ(FindLoadedDll(library)->UseCount, 1);
        }
        else
        {
            EXPECT_TRUE(drive.GetCommandSets().empty());
            EXPECT_EQ(LoadedDllCount(), 0u) << "the refused paths gave their uses back";
        }
    }
    stub.Script("pd 2 7 ata");
    Drive_LSI ata(options, library, 2, 7);
    ASSERT_TRUE(ata.Initialize());
    EXPECT_NE(dynamic_cast<CommandSet_ATA*>(ata.GetCommandSet(CSType::ATA)), nullptr);
}

TEST_F(Adapter_LSITest, DriveCloneBindsItsOwnPath)
{
    stub.Script("pd 2 7 scsi model=SASDISK");
    Drive_LSI drive(options, library, 2, 7);
    ASSERT_TRUE(drive.Initialize());
    // Added after Initialize and absent from the script, so the clone can only have this serial
    // number by copying the attributes, not by identifying the drive again.
    drive.GetAttributes()->Add(new Attribute(DevAttr::SerialNumber, "S-7"));
    std::unique_ptr<Drive_LSI> clone(drive.Clone());
    EXPECT_EQ(clone->GetLibraryPath(), library);
    EXPECT_EQ(clone->GetControllerIndex(), 2);
    EXPECT_EQ(clone->GetPhysicalDeviceId(), 7u);
    EXPECT_EQ(clone->GetStringAttribute(DevAttr::SerialNumber), "S-7");
    auto* path = dynamic_cast<CommandPath_LSI_SCSI*>(clone->GetCommandPath());
    ASSERT_NE(path, nullptr);
    // The clone needs a path object of its own: a shared one would be left dangling as soon as
    // either drive is deleted.
    EXPECT_NE(path, drive.GetCommandPath());
    EXPECT_TRUE(path->IsBound());
    EXPECT_TRUE(clone->HasCommandSet(CSType::SCSI));
    EXPECT_EQ(FindLoadedDll(library)->UseCount, 2);

    // The clone's command set sends through the clone's own path.
    uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
    uint8_t sense[32] = {};
    // Opcode 0x00 is TEST UNIT READY, which transfers no data, hence the NonData flag and the
    // empty buffer. A result of 0 shows that the clone's path really reaches the drive.
    EXPECT_EQ(path->SendOpcode(cdb, 6, sense, 32, ProtocolFlags::NonData, DataBuffer()), 0);
}

} // namespace
