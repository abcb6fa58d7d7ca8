/*
 * Checks how AdapterManager finds adapters, gathers their drives into one device collection and
 * keeps both up to date on later scans. Some tests build controllers and drives in a simulated
 * device tree and let the manager's own finders work on it; others replace the finders with ones
 * that return ListAdapter objects, whose drives come from a plain list. The options given to a
 * scan decide which finders run and how the drives are treated. Adapters handed out by a finder
 * pass to the manager, which deletes those it doesn't keep.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "devicemanagement/Adapter.h"
#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/Adapter_Generic_Linux.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceChanges.h"
#include "devicemanagement/DeviceCollection.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandSet.h"
#include "tests/devicemanagement/DiscoveryTestSupport.h"
#include "tests/support/SimAtaDrive.h"
#include "tests/support/SimNvmeDrive.h"
#include "tests/support/SimScsiDrive.h"

using namespace DeviceManagement;
using QuillonTest::FakeSysfs;

namespace
{

// What one drive of a listed adapter carries.
struct DriveSetup
{
    // Identifies the drive in these tests, and its model and path are made from it: S1 becomes
    // Model S1 at /dev/list-S1.
    std::string serial;
    // An empty product or protocol is left off the drive altogether and not stored as an empty
    // attribute.
    std::string product;
    std::string protocol;
    std::string pathType; // "ATA", "SCSI", "NVMe": a simulated path and its command set
};

// An adapter that reports a fixed list of drives on every scan, and counts itself.
class ListAdapter : public Adapter
{
public:
    // Wraps its own copy of the list, so the drives stay the same for the adapter's whole life.
    // The counter behind alive, when given, must outlive the adapter, because the destructor still
    // writes to it.
    ListAdapter(const std::string& identifier, std::vector<DriveSetup> drives, int* alive = nullptr)
        : ListAdapter(identifier, std::make_shared<std::vector<DriveSetup>>(std::move(drives)), alive)
    {
    }
    // Reports whatever the shared list holds at each scan.
    ListAdapter(const std::string& identifier, std::shared_ptr<std::vector<DriveSetup>> drives, int* alive = nullptr)
        : identifier_(identifier), setups_(std::move(drives)), alive_(alive)
    {
        SetType("list");
        if (alive_ != nullptr)
            ++*alive_;
    }
    ~ListAdapter() override
    {
        if (alive_ != nullptr)
            --*alive_;
    }
    // The clone shares the drive list but gets no counter, so neither its construction nor its
    // destruction changes the number of living adapters.
    ListAdapter* Clone() const override { return new ListAdapter(identifier_, setups_); }
    std::string GetIdentifier() const override { return identifier_; }
    int32_t ResetAdapter() override { return 0; }
    // Builds new Drive objects on each scan, even for drives reported before, and leaves it to
    // AddDrives to bring them into drives_. The generic adapter and the number of calls are kept
    // so that a test can see how the manager used this adapter.
    void ScanDrives(const DeviceOptions& options, Adapter* genericAdapter, AdapterManager*) override
    {
        seenGeneric = genericAdapter;
        ++scans;
        std::vector<Device*> found;
        for (const DriveSetup& setup : *setups_)
            found.push_back(Make(setup, options));
        AddDrives(found, drives_, options);
    }

    int scans = 0;
    Adapter* seenGeneric = nullptr;

private:
    // Turns one list entry into a drive. The basic attributes go in first because
    // CommandSet::Create receives them together with the path.
    Drive* Make(const DriveSetup& setup, const DeviceOptions& options)
    {
        auto* drive = new Drive(options);
        AttributeCollection* attributes = drive->GetAttributes();
        attributes->Add(new Attribute(DevAttr::SerialNumber, setup.serial));
        attributes->Add(new Attribute(DevAttr::ModelNumber, "Model " + setup.serial));
        attributes->Add(new Attribute(DevAttr::DevicePath, "/dev/list-" + setup.serial));
        if (!setup.product.empty())
            attributes->Add(new Attribute(DevAttr::Product, setup.product));
        if (!setup.protocol.empty())
            attributes->Add(new Attribute(DevAttr::ProductProtocol, setup.protocol));
        // Stays null for an empty or unknown pathType; such a drive has neither a command path nor
        // a command set.
        CommandPath* path = nullptr;
        if (setup.pathType == "ATA")
            path = new QuillonTest::SimAtaDrive("/dev/list-" + setup.serial);
        else if (setup.pathType == "SCSI")
            path = new QuillonTest::SimScsiDrive("/dev/list-" + setup.serial);
        else if (setup.pathType == "NVMe")
            path = new QuillonTest::SimNvmeDrive("/dev/list-" + setup.serial);
        if (path != nullptr)
        {
            drive->SetCommandPath(path);
            drive->AddCommandSet(CommandSet::Create(attributes, path));
        }
        drive->SetParent(this);
        return drive;
    }

    std::string identifier_;
    std::shared_ptr<std::vector<DriveSetup>> setups_;
    // Borrowed counter of living adapters, null when a test doesn't count them.
    int* alive_;
};

// Adds common options, replacement finders and list helpers to the discovery fixture, which
// supplies the simulated tree, the file system and the kernel that records requests.
class AdapterManagerTest : public DiscoveryTest::DiscoveryFixture
{
protected:
    // The program entry's switches, identification left to its own tests.
    static DeviceOptions EntryOptions()
    {
        DeviceOptions options;
        options.IdentifyDevices = false;
        options.ScanNVMeAdapters = true;
        options.ScanLsiAdapters = true;
        options.ScanPartitions = false;
        return options;
    }

    // Keeps the order of the collection, so comparing the result also checks the order in which
    // drives are listed.
    std::vector<std::string> CollectionPaths(const AdapterManager& manager)
    {
        return Paths(manager.GetDeviceCollection()->GetDeviceList());
    }

    static std::vector<std::string> Serials(const std::vector<Device*>& devices)
    {
        std::vector<std::string> serials;
        for (const Device* device : devices)
            serials.push_back(device->GetStringAttribute(DevAttr::SerialNumber));
        return serials;
    }

    // Finders that hand out list adapters made fresh for each scan.
    static AdapterManager::AdapterFinders ListFinders(std::function<std::vector<Adapter*>()> nvme,
                                                      std::vector<std::string>* calls = nullptr)
    {
        AdapterManager::AdapterFinders finders;
        // The name is noted before the adapters are made, so calls shows which finders ran and in
        // what order. The nvme function runs anew for each scan, which lets a test change the
        // outcome between scans.
        finders.nvme = [nvme, calls](std::vector<Adapter*>& list) {
            if (calls)
                calls->push_back("nvme");
            for (Adapter* adapter : nvme())
                list.push_back(adapter);
        };
        finders.lsi = [calls](std::vector<Adapter*>& list, DeviceOptions& options) {
            if (calls)
                calls->push_back("lsi");
            // Changes the options it was given on purpose, so that a test can see whether the
            // manager's own options are affected.
            options.LsiLibraryPaths.insert(options.LsiLibraryPaths.begin(), "/opt/here/libLSI.AdapterAPI.so.4.02");
            // This adapter has no drives: it shows up in the adapter list but adds nothing to the
            // device collection.
            list.push_back(new ListAdapter("lsi0", std::vector<DriveSetup>{}));
        };
        // Just notes that it ran and adds no adapter, so a scan with all three finders gets
        // nothing from this one.
        finders.tarn = [calls](std::vector<Adapter*>& list) {
            if (calls)
                calls->push_back("tarn");
        };
        return finders;
    }
};

TEST_F(AdapterManagerTest, ScanListsGenericDrivesFirstThenEachController)
{
    // sg1 is added before sg0 but listed after it, so the order below comes from the scan and not
    // from the order in which the tree was filled.
    tree.AddScsiDevice(Sata("sg1", "1:0:0:0", "sdb"));
    FakeSysfs::ScsiDevice sas;
    sas.sg = "sg0";
    sas.hctl = "0:0:0:0";
    sas.responder = FakeSysfs::ScsiDisk();
    tree.AddScsiDevice(sas);
    tree.AddNvmeController(Controller("nvme0", {{"nvme0n1", 1}, {"nvme0n2", 2}}));
    // A controller without namespaces is still listed, once and under its own path, which is the
    // last entry below.
    tree.AddNvmeController(Controller("nvme1", {}));

    AdapterManager manager(EntryOptions(), FileSystem());
    manager.Scan(EntryOptions());

    EXPECT_EQ(CollectionPaths(manager),
              (std::vector<std::string>{"/dev/sg0", "/dev/sg1", "/dev/nvme0n1", "/dev/nvme0n2", "/dev/nvme1"}));
    const std::vector<Device*>& devices = manager.GetDeviceCollection()->GetDeviceList();
    // The index runs through the whole collection and doesn't start again for each adapter. The
    // lookup by index text at the end depends on this: 4 means the fifth device.
    for (size_t i = 0; i < devices.size(); ++i)
        EXPECT_EQ(devices[i]->GetInt32Attribute(DevAttr::Index), static_cast<int32_t>(i));
    EXPECT_EQ(devices[0]->GetCommandPathType(), "SCSI");
    EXPECT_EQ(devices[1]->GetCommandPathType(), "ATA");
    EXPECT_EQ(devices[0]->GetParent(), manager.GetGenericAdapter());
    // The generic adapter is kept apart and is not in this list, so the two NVMe controllers are
    // all that counts here.
    ASSERT_EQ(manager.GetAdapters().size(), 2u);
    EXPECT_EQ(devices[2]->GetParent(), manager.GetAdapters()[0]);
    EXPECT_EQ(devices[4]->GetParent(), manager.GetAdapters()[1]);

    // The front end's lookups work on the result.
    EXPECT_EQ(manager.GetDeviceCollection()->FindByDevicePath("/DEV/NVME0N2"), devices[3]);
    EXPECT_EQ(manager.GetDeviceCollection()->FindByIndexText("4"), devices[4]);
}

TEST_F(AdapterManagerTest, OptionsDecideWhichDrivesAreListed)
{
    tree.AddScsiDevice(Sata("sg0", "0:0:0:0", "sda"));
    tree.AddNvmeController(Controller("nvme0", {{"nvme0n1", 1}}));

    struct Case
    {
        const char* name;
        bool nvmeAdapters;
        bool genericFirst;
        std::vector<std::string> expected;
        size_t adapters;
    };
    // Without the generic-first option the generic drives are left out, not moved to the end. In
    // the last row both drives belong to the generic adapter, so nvme0n1 no longer comes after sg0
    // and the adapter count is 0.
    const std::vector<Case> cases = {
        {"entry options", true, true, {"/dev/sg0", "/dev/nvme0n1"}, 1},
        {"generic drives left out", true, false, {"/dev/nvme0n1"}, 1},
        // Without NVMe adapters the namespace stays with the generic adapter, on its own node.
        {"no NVMe adapters", false, true, {"/dev/nvme0n1", "/dev/sg0"}, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        DeviceOptions options = EntryOptions();
        options.ScanNVMeAdapters = test.nvmeAdapters;
        options.GenericDrivesFirst = test.genericFirst;
        // A new manager for each case, so that no adapter or drive from the case before is carried
        // over.
        AdapterManager manager(options, FileSystem());
        manager.Scan(options);
        EXPECT_EQ(CollectionPaths(manager), test.expected);
        EXPECT_EQ(manager.GetAdapters().size(), test.adapters);
        // Being listed is not enough: a namespace held by the generic adapter must still be driven
        // by NVMe commands, so its path type and command set are checked too.
        if (!test.nvmeAdapters)
        {
            const Device* nvme = manager.GetDeviceCollection()->FindByDevicePath("/dev/nvme0n1");
            ASSERT_NE(nvme, nullptr);
            EXPECT_EQ(nvme->GetCommandPathType(), "NVMe");
            EXPECT_TRUE(nvme->HasCommandSet(CSType::NVME));
        }
    }
}

TEST_F(AdapterManagerTest, MachineWithoutDrives)
{
    AdapterManager manager(EntryOptions(), FileSystem());
    manager.Scan(EntryOptions());
    EXPECT_EQ(manager.GetDeviceCollection()->GetCount(), 0u);
    EXPECT_TRUE(manager.GetAdapters().empty());
    std::vector<Device*> selection;
    // Asking an empty collection for its devices must work and leave the list empty.
    manager.GetDeviceCollection()->GetDevices(selection);
    EXPECT_TRUE(selection.empty());
}

TEST_F(AdapterManagerTest, RescanKeepsReportedAdaptersAndDropsGoneOnes)
{
    tree.AddNvmeController(Controller("nvme0", {{"nvme0n1", 1}}));
    tree.AddNvmeController(Controller("nvme1", {{"nvme1n1", 1}}));
    AdapterManager manager(EntryOptions(), FileSystem());
    manager.Scan(EntryOptions());
    ASSERT_EQ(manager.GetAdapters().size(), 2u);
    // The addresses are kept to tell an adapter that survived a scan from a new one with the same
    // identifier.
    Adapter* first = manager.GetAdapters()[0];
    Adapter* second = manager.GetAdapters()[1];

    manager.Scan();
    ASSERT_EQ(manager.GetAdapters().size(), 2u);
    EXPECT_EQ(manager.GetAdapters()[0], first);
    EXPECT_EQ(manager.GetAdapters()[1], second);
    EXPECT_EQ(CollectionPaths(manager), (std::vector<std::string>{"/dev/nvme0n1", "/dev/nvme1n1"}));

    // nvme0 goes away: its adapter and drive go with it; nvme1 is now the first candidate, so
    // it reports a new identifier and comes back as a new adapter.
    tree.Remove("/dev/nvme0");
    tree.Remove("/dev/nvme0n1");
    manager.Scan();
    ASSERT_EQ(manager.GetAdapters().size(), 1u);
    // The last 0 is the place among the candidates, put behind the path /dev/nvme1; it does not
    // mean a controller number ten.
    EXPECT_EQ(manager.GetAdapters()[0]->GetIdentifier(), "/dev/nvme10");
    EXPECT_EQ(CollectionPaths(manager), (std::vector<std::string>{"/dev/nvme1n1"}));
}

TEST_F(AdapterManagerTest, AdaptersAreMadeInOrderAndReconciledByIdentifier)
{
    int alive = 0;
    // The adapters that the next scan will find. The finder captures this by reference, so
    // assigning to it changes what the following scan sees.
    std::vector<std::string> round = {"a", "b"};
    std::vector<std::string> calls;
    AdapterManager manager(EntryOptions(), FileSystem());
    manager.SetAdapterFinders(ListFinders(
        [&]() {
            std::vector<Adapter*> made;
            // New objects are made on every call, even for names the manager already holds. The
            // counter covers just these adapters, not lsi0.
            for (const std::string& name : round)
                made.push_back(new ListAdapter(name, {{name + "1", "", "", ""}}, &alive));
            return made;
        },
        &calls));

    DeviceOptions options = EntryOptions();
    options.ScanTarnAdapters = true;
    // One known entry, so that the path which the LSI finder inserts in front would show up if it
    // reached the manager's options.
    options.LsiLibraryPaths = {"/usr/lib/libLSI.AdapterAPI.so.4.02"};
    manager.Scan(options);
    EXPECT_EQ(calls, (std::vector<std::string>{"nvme", "lsi", "tarn"}));
    // The LSI discovery got its own copy of the library list.
    EXPECT_EQ(manager.GetOptions()->LsiLibraryPaths, options.LsiLibraryPaths);
    // These are a, b and lsi0, in the order in which the finders ran.
    ASSERT_EQ(manager.GetAdapters().size(), 3u);
    // b stands at index 1 now. After the next scan the same object has to be found at index 0,
    // because a, which stood before it, is gone.
    Adapter* b = manager.GetAdapters()[1];
    EXPECT_EQ(static_cast<ListAdapter*>(b)->seenGeneric, manager.GetGenericAdapter());
    EXPECT_EQ(Serials(manager.GetDeviceCollection()->GetDeviceList()), (std::vector<std::string>{"a1", "b1"}));

    // c is reported before b this time, but adapters already known keep their order and new ones
    // are added behind them, so the result is b, c.
    round = {"c", "b"};
    calls.clear();
    // A finder that is switched off reports nothing, so its adapter is dropped just as if the
    // hardware had gone.
    options.ScanLsiAdapters = false;
    options.ScanTarnAdapters = false;
    manager.Scan(options);
    EXPECT_EQ(calls, (std::vector<std::string>{"nvme"}));
    std::vector<std::string> identifiers;
    for (const Adapter* adapter : manager.GetAdapters())
        identifiers.push_back(adapter->GetIdentifier());
    // "a" and the LSI adapter are gone, "b" keeps its place and object, "c" follows it.
    EXPECT_EQ(identifiers, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(manager.GetAdapters()[0], b);
    // One scan for each round on the same object: the adapter that was kept is scanned again, not
    // the duplicate made beside it.
    EXPECT_EQ(static_cast<ListAdapter*>(b)->scans, 2);
    EXPECT_EQ(alive, 2); // the duplicate "b" made for this round was deleted
    EXPECT_EQ(Serials(manager.GetDeviceCollection()->GetDeviceList()), (std::vector<std::string>{"b1", "c1"}));
}

TEST_F(AdapterManagerTest, ProtocolCheckMarksDevicesWithoutAMatchingCommandSet)
{
    struct Case
    {
        DriveSetup drive;
        int32_t error; // -1: not marked
    };
    // A device is marked when its protocol is named but no matching command set is there: 287 for
    // ATA, 288 for SCSI, 289 for NVME. A command set of another kind doesn't count, so ata-scsi
    // still gets 287. The protocol is compared with its case, so the lower-case entry is not
    // checked at all, like the one without a protocol.
    const std::vector<Case> cases = {
        {{"ata-none", "", "ATA", ""}, 287},
        {{"ata-scsi", "", "ATA", "SCSI"}, 287},
        {{"ata-ok", "", "ATA", "ATA"}, -1},
        {{"scsi-none", "", "SCSI", "ATA"}, 288},
        {{"scsi-ok", "", "SCSI", "SCSI"}, -1},
        {{"nvme-none", "", "NVME", ""}, 289},
        {{"nvme-ok", "", "NVME", "NVMe"}, -1},
        {{"no-protocol", "", "", ""}, -1},
        {{"lower-case", "", "ata", ""}, -1},
    };
    std::vector<DriveSetup> setups;
    for (const Case& test : cases)
        setups.push_back(test.drive);
    AdapterManager manager(EntryOptions(), FileSystem());
    manager.SetAdapterFinders(ListFinders([&]() { return std::vector<Adapter*>{new ListAdapter("x", setups)}; }));
    DeviceOptions options = EntryOptions();
    options.ScanLsiAdapters = false;
    manager.Scan(options);

    const DeviceCollection* collection = manager.GetDeviceCollection();
    // The count comes first, because the lookups by serial number below would not notice an extra
    // drive.
    ASSERT_EQ(collection->GetCount(), cases.size());
    for (const Case& test : cases)
    {
        const Device* device = collection->FindBySerialNumber(test.drive.serial);
        ASSERT_NE(device, nullptr) << test.drive.serial;
        // One comparison serves both outcomes, since the getter gives -1 for a device that was not
        // marked.
        EXPECT_EQ(device->GetInt32Attribute(DevAttr::DriverCommunicationError), test.error) << test.drive.serial;
    }
}

TEST_F(AdapterManagerTest, TwoUnitProductPairsByWholeSerialPrefix)
{
    const std::string x8 = "merrowick X8";
    // The prefix is the text before the dash. ABC-1 has the prefix ABC and so gets ABC-2 and
    // ABC-3, but never itself; XYZ-1 finds no partner; NODASH has no dash and therefore no prefix
    // to pair by.
    const std::vector<DriveSetup> setups = {
        {"ABC-1", x8, "", ""}, {"ABC-2", x8, "", ""}, {"XYZ-1", x8, "", ""},
        {"-9", x8, "", ""},    {"NODASH", x8, "", ""}, {"ABC-3", "Garrow", "", ""},
    };
    AdapterManager manager(EntryOptions(), FileSystem());
    manager.SetAdapterFinders(ListFinders([&]() { return std::vector<Adapter*>{new ListAdapter("x", setups)}; }));
    DeviceOptions options = EntryOptions();
    options.ScanLsiAdapters = false;
    manager.Scan(options);

    struct Expected
    {
        const char* serial;
        std::vector<std::string> members;
    };
    const std::vector<Expected> expected = {
        {"ABC-1", {"ABC-2", "ABC-3"}},
        {"ABC-2", {"ABC-1", "ABC-3"}},
        {"XYZ-1", {}},
        // An empty prefix pairs nothing rather than everything.
        {"-9", {}},
        {"NODASH", {}},
        // Not the product: never paired, though others pair with it.
        {"ABC-3", {}},
    };
    for (const Expected& test : expected)
    {
        // Member drives belong to Drive, not to Device, so the result has to be cast. The cast
        // gives null for an unknown serial and for another kind of device, and the check below
        // stops on either.
        auto* drive = dynamic_cast<Drive*>(manager.GetDeviceCollection()->FindBySerialNumber(test.serial));
        ASSERT_NE(drive, nullptr) << test.serial;
        EXPECT_EQ(Serials(*drive->GetMemberDrives()), test.members) << test.serial;
        // Members are clones; the listed devices stay where they were.
        for (const Device* member : *drive->GetMemberDrives())
        {
            const std::string serial = member->GetStringAttribute(DevAttr::SerialNumber);
            EXPECT_NE(manager.GetDeviceCollection()->FindBySerialNumber(serial), member);
        }
    }
}

TEST_F(AdapterManagerTest, IdentificationRecordsTheOpalState)
{
    AdapterManager manager(EntryOptions(), FileSystem());
    manager.SetAdapterFinders(
        ListFinders([&]() { return std::vector<Adapter*>{new ListAdapter("x", {{"S1", "", "", ""}})}; }));
    DeviceOptions options = EntryOptions();
    options.ScanLsiAdapters = false;
    // This drive has no command path, so nothing can be asked of it. Identification still records
    // a state, No Opal, and adds a size attribute, so readers find both even on a drive that can't
    // answer.
    options.IdentifyDevices = true;
    manager.Scan(options);
    ASSERT_EQ(manager.GetDeviceCollection()->GetCount(), 1u);
    const Device* device = manager.GetDeviceCollection()->GetDeviceList()[0];
    EXPECT_EQ(device->GetStringAttribute(DevAttr::OpalState), "No Opal");
    EXPECT_NE(device->FindAttribute(DevAttr::PhysicalSize.GetName()), nullptr);

    options.IdentifyDevices = false;
    AdapterManager plain(options, FileSystem());
    // The finders can be shared between managers because they make a new adapter on each call; no
    // adapter ends up with two owners.
    plain.SetAdapterFinders(manager.GetAdapterFinders());
    plain.Scan(options);
    EXPECT_EQ(plain.GetDeviceCollection()->GetDeviceList()[0]->FindAttribute(DevAttr::OpalState.GetName()), nullptr);
}

TEST_F(AdapterManagerTest, EachNamespaceIsIdentifiedWithItsOwnId)
{
    tree.AddNvmeController(Controller("nvme0", {{"nvme0n1", 1}, {"nvme0n2", 2}}));
    // This controller has no namespace nodes but is given the ids 5 and 6. It is listed once and
    // identified with the first of them, so 5 is expected and 6 must not appear.
    tree.AddNvmeController(Controller("nvme1", {}, {5, 6}));
    DeviceOptions options = EntryOptions();
    options.IdentifyDevices = true;
    AdapterManager manager(options, FileSystem());
    manager.Scan(options);

    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"/dev/nvme0n1", 1}, {"/dev/nvme0n2", 2}, {"/dev/nvme1", 5}};
    ASSERT_EQ(CollectionPaths(manager).size(), expected.size());
    // The id is looked up by path, so two namespaces that swapped their ids would fail here,
    // although the sorted list of requests further down would still match.
    for (const auto& [path, nsid] : expected)
    {
        const Device* device = manager.GetDeviceCollection()->FindByDevicePath(path);
        ASSERT_NE(device, nullptr) << path;
        EXPECT_EQ(device->GetUInt32Attribute(DevAttr::NamespaceId), nsid) << path;
    }
    // Identify Namespace went to the controller with each namespace's own id (the drives are
    // identified side by side, so in any order).
    std::vector<uint32_t> identified;
    for (const QuillonTest::NvmeRequest& request : kernel.NvmeRequests())
    {
        // Opcode 0x06 is the NVMe admin command Identify, and the low byte of cdw10 selects what
        // is returned: 0 is the namespace data. Other Identify requests, such as 1 for the
        // controller data, are left out.
        if (request.command.opcode == 0x06 && (request.command.cdw10 & 0xFF) == 0)
            identified.push_back(request.command.nsid);
    }
    std::sort(identified.begin(), identified.end());
    // The whole list is compared, so asking twice for the same namespace would fail as well as
    // leaving one out.
    EXPECT_EQ(identified, (std::vector<uint32_t>{1, 2, 5}));
}

TEST_F(AdapterManagerTest, RescanReportsDevicesThatCameAndWent)
{
    // The finder passes this same pointer to every adapter it makes. The second scan keeps the
    // first adapter x and not the new one, so only a shared list lets x report the changed drives;
    // with a copy it would go on reporting S1 and S2.
    auto setups = std::make_shared<std::vector<DriveSetup>>();
    *setups = {{"S1", "", "", ""}, {"S2", "", "", ""}};
    AdapterManager manager(EntryOptions(), FileSystem());
    manager.SetAdapterFinders(ListFinders([&]() { return std::vector<Adapter*>{new ListAdapter("x", setups)}; }));
    DeviceOptions options = EntryOptions();
    options.ScanLsiAdapters = false;
    manager.Scan(options);

    *setups = {{"S2", "", "", ""}, {"S3", "", "", ""}};
    DeviceChanges changes;
    // From S1, S2 to S2, S3 the difference is S3 added and S1 removed. S2 is in neither list
    // although the adapter builds a new Drive for it on each scan, so drives are not matched by
    // address.
    manager.Rescan(options, changes);
    EXPECT_EQ(Serials(changes.AddedDevices), (std::vector<std::string>{"S3"}));
    // S1 is no longer in the machine but is still read here, so removed devices have to stay alive
    // as long as the changes are in use.
    EXPECT_EQ(Serials(changes.RemovedDevices), (std::vector<std::string>{"S1"}));
    EXPECT_TRUE(changes.AddedPartitions.empty());
    EXPECT_TRUE(changes.RemovedPartitions.empty());
}

TEST_F(AdapterManagerTest, TableExportAndLookupByTree)
{
    AdapterManager manager(EntryOptions(), FileSystem());
    manager.SetAdapterFinders(
        ListFinders([&]() { return std::vector<Adapter*>{new ListAdapter("x", {{"S1", "", "", ""}})}; }));
    DeviceOptions options = EntryOptions();
    options.ScanLsiAdapters = false;
    manager.Scan(options);

    // The first line holds the column names in single quotes, while the values in the rows below
    // it are written plain.
    const std::string text = manager.ToDelimitedText(",", true);
    EXPECT_EQ(text.substr(0, text.find('\n')), "'Adapter','Model','Serial','Firmware'");
    // The generic adapter found no drives in the empty tree but is named in the text all the same.
    EXPECT_NE(text.find("generic"), std::string::npos) << text;
    EXPECT_NE(text.find("list,Model S1,S1"), std::string::npos) << text;

    boost::property_tree::ptree tree;
    manager.WriteTo(tree);
    // The generic adapter and x: the written tree includes the generic one, which GetAdapters
    // leaves out.
    EXPECT_EQ(tree.get_child("adapters").count("adapter"), 2u);

    boost::property_tree::ptree byIdentifier;
    // An identifier leads to an adapter, while a serial number leads to a drive in the collection.
    byIdentifier.put("adapter.identifier", "x");
    EXPECT_EQ(manager.FindDevice(byIdentifier), manager.GetAdapters()[0]);
    boost::property_tree::ptree bySerial;
    bySerial.put("serial", "S1");
    EXPECT_EQ(manager.FindDevice(bySerial), manager.GetDeviceCollection()->GetDeviceList()[0]);
    boost::property_tree::ptree unknown;
    // The identifier is decisive when both are given: y matches no adapter, so the result is null
    // although S1 alone would find the drive.
    unknown.put("identifier", "y");
    unknown.put("serial", "S1");
    EXPECT_EQ(manager.FindDevice(unknown), nullptr);
    EXPECT_EQ(manager.FindDevice(boost::property_tree::ptree()), nullptr);
    EXPECT_EQ(AdapterManager::RescanSystemDevices(), 0);
}

} // namespace
