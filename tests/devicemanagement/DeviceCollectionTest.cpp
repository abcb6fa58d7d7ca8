/*
 * Tests how a device collection filters, numbers, looks up, exports and selects devices, using
 * simulated drives described by their attributes. The base fixture creates the devices and owns
 * them, while the collections under test are handed raw pointers, so the devices outlive each
 * collection declared in a test body. A test first passes its devices to SetDevices, which applies
 * the product filter and writes the Index attribute, and queries the collection afterwards. Two
 * derived fixtures add a scratch folder for the tests that write tables and drives with a
 * simulated command path for the tests that select devices. Devices are mostly compared by serial
 * number, which keeps the tables of cases readable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "core/TextTable.h"
#include "core/XmlMessage.h"
#include "core/XmlProperty.h"
#include "core/XmlSubject.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceCollection.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/DeviceSelection.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/tarn/Adapter_Tarn.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/SimAtaDrive.h"
#include "tests/support/TempDirectory.h"

using namespace DeviceManagement;

namespace
{

// An empty field makes AddDrive leave the attribute out altogether, so a drive can be described
// that never reported the value.
struct DriveSetup
{
    std::string model;
    std::string serial;
    std::string firmware;
    std::string path;
};

// Simulated drives as a scan leaves them: attributes only, a plain path that reaches nothing.
class CollectionTest : public ::testing::Test
{
protected:
    Drive* AddDrive(const DriveSetup& setup, const DeviceOptions& options = DeviceOptions())
    {
        auto* drive = new Drive(options);
        if (!setup.model.empty())
            drive->GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, setup.model));
        if (!setup.serial.empty())
            drive->GetAttributes()->Add(new Attribute(DevAttr::SerialNumber, setup.serial));
        if (!setup.firmware.empty())
            drive->GetAttributes()->Add(new Attribute(DevAttr::Firmware, setup.firmware));
        if (!setup.path.empty())
            drive->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, setup.path));
        // The fixture takes ownership here. The returned pointer is only borrowed and stays valid
        // until the fixture is destroyed.
        owned_.emplace_back(drive);
        return drive;
    }

    void AddPartition(Device* device, const std::string& path)
    {
        // The folder and the mount table do not exist and the operations go to mounts_, so the
        // partitions in these tests do not depend on what the host has mounted.
        Partition::MountSetup setup;
        setup.folder = "/nonexistent-quillon-test-folder";
        setup.mountInfoPath = "/nonexistent-quillon-mountinfo";
        setup.operations = &mounts_;
        device->AddPartition(new Partition(path, setup));
    }

    // Lists the devices in the order they were created. Tests that pass this list to SetDevices
    // rely on that order for their expected index numbers.
    std::vector<Device*> Pointers() const
    {
        std::vector<Device*> list;
        for (const auto& device : owned_)
            list.push_back(device.get());
        return list;
    }

    static std::string Serial(const Device* device)
    {
        return device == nullptr ? "<none>" : device->GetStringAttribute(DevAttr::SerialNumber);
    }

    static std::vector<std::string> Serials(const DeviceCollection& collection)
    {
        std::vector<std::string> serials;
        for (const Device* device : collection.GetDeviceList())
            serials.push_back(Serial(device));
        return serials;
    }

    // Holds each device by pointer, so adding more devices does not move those already handed out.
    std::vector<std::unique_ptr<Device>> owned_;
    QuillonTest::InertMountOperations mounts_;
};

TEST_F(CollectionTest, NumbersDevicesInListOrderAndRenumbersOnEverySet)
{
    Drive* a = AddDrive({"M", "A", "1", "/dev/sg0"});
    Drive* b = AddDrive({"M", "B", "1", "/dev/sg1"});
    Drive* c = AddDrive({"M", "C", "1", "/dev/nvme0n1"});
    DeviceCollection collection{DeviceOptions()};

    collection.SetDevices({a, b, c});
    EXPECT_EQ(collection.GetCount(), 3u);
    EXPECT_EQ(a->GetInt32Attribute(DevAttr::Index), 0);
    EXPECT_EQ(b->GetInt32Attribute(DevAttr::Index), 1);
    EXPECT_EQ(c->GetInt32Attribute(DevAttr::Index), 2);

    // A second set replaces the first: c goes from index 2 to 0 and a from 0 to 1, while b is no
    // longer listed.
    collection.SetDevices({c, a});
    EXPECT_EQ((std::vector<std::string>{"C", "A"}), Serials(collection));
    EXPECT_EQ(c->GetInt32Attribute(DevAttr::Index), 0);
    EXPECT_EQ(a->GetInt32Attribute(DevAttr::Index), 1);

    // Starts with b in the vector to show that GetDevices appends to what the caller already has
    // instead of clearing it.
    std::vector<Device*> out{b};
    collection.GetDevices(out);
    EXPECT_EQ(out, (std::vector<Device*>{b, c, a}));

    collection.SetDevices({});
    EXPECT_EQ(collection.GetCount(), 0u);
    // After an empty set even index 0 finds nothing, so no device of the earlier set is still
    // reachable.
    EXPECT_EQ(collection.FindByIndex(0), nullptr);
}

TEST_F(CollectionTest, ProductFilterAndMakerFlag)
{
    // The cases fix how the filters combine. Inclusion compares the whole product name with its
    // case, and a non-empty inclusion list makes the exclusion list irrelevant. Exclusion matches
    // a fragment in any case, so "KASTRIN" removes B and E, while D, having no product, stays. The
    // maker filter applies on top of the others and needs the flag to be present and true.
    struct Case
    {
        const char* name;
        std::vector<std::string> included;
        std::vector<std::string> excluded;
        bool makerOnly;
        std::vector<std::string> expected;
    };
    // Devices: A product "Garrow" (maker), B "Kastrin HD" (maker), C "Other" with driver error
    // 288, D no product (not the maker's), E "kastrin m2" (maker flag false).
    const std::vector<Case> cases = {
        {"no filter", {}, {}, false, {"A", "B", "C", "D", "E"}},
        {"included keeps the product and the driver error", {"Garrow"}, {}, false, {"A", "C"}},
        {"included is exact", {"garrow"}, {}, false, {"C"}},
        {"included wins over excluded", {"Garrow"}, {"Garrow"}, false, {"A", "C"}},
        {"excluded fragment in any case", {}, {"KASTRIN"}, false, {"A", "C", "D"}},
        {"maker drives only", {}, {}, true, {"A", "B"}},
        {"maker drives only after inclusion", {"Garrow", "Other"}, {}, true, {"A"}},
    };
    Drive* a = AddDrive({"M", "A", "1", "/dev/sg0"});
    a->GetAttributes()->Add(new Attribute(DevAttr::Product, "Garrow"));
    a->GetAttributes()->Add(new Attribute(DevAttr::Vexel, true));
    Drive* b = AddDrive({"M", "B", "1", "/dev/sg1"});
    b->GetAttributes()->Add(new Attribute(DevAttr::Product, "Kastrin HD"));
    b->GetAttributes()->Add(new Attribute(DevAttr::Vexel, true));
    Drive* c = AddDrive({"M", "C", "1", "/dev/sg2"});
    c->GetAttributes()->Add(new Attribute(DevAttr::Product, "Other"));
    // The error is what keeps C in the list when only "Garrow" is included, although its product
    // is "Other". It does not help against the maker filter, which drops C.
    c->GetAttributes()->Add(new Attribute(DevAttr::DriverCommunicationError, static_cast<int32_t>(288)));
    // Has neither a product nor a maker flag, so it covers how each filter treats a missing
    // attribute.
    AddDrive({"M", "D", "1", "/dev/sg3"});
    Drive* e = AddDrive({"M", "E", "1", "/dev/sg4"});
    e->GetAttributes()->Add(new Attribute(DevAttr::Product, "kastrin m2"));
    e->GetAttributes()->Add(new Attribute(DevAttr::Vexel, false));

    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The same drives serve every case, so old numbers must go first. B gets index 1 in the
        // first case and is left out in the second; without this reset the check at the end would
        // find 1 instead of -1.
        for (const auto& device : owned_)
            device->GetAttributes()->Add(new Attribute(DevAttr::Index, static_cast<int32_t>(-1)));
        DeviceOptions options;
        options.IncludedProducts = test.included;
        options.ExcludedProducts = test.excluded;
        options.MakerDrivesOnly = test.makerOnly;
        DeviceCollection collection(options);
        collection.SetDevices(Pointers());
        EXPECT_EQ(test.expected, Serials(collection));
        // A device left out keeps no index from this set.
        for (const auto& device : owned_)
        {
            const bool listed = std::find(collection.GetDeviceList().begin(), collection.GetDeviceList().end(),
                                          device.get()) != collection.GetDeviceList().end();
            if (!listed)
            {
                // Applies only to devices that were filtered out; for them the -1 set at the top
                // of the loop must have survived SetDevices.
                EXPECT_EQ(device->GetInt32Attribute(DevAttr::Index), -1) << Serial(device.get());
            }
        }
    }
}

TEST_F(CollectionTest, SelectorLookupsAndTheirStatuses)
{
    AddDrive({"Model A", "SER-A", "1", "/dev/sg0"});
    AddDrive({"Model B", "ser-b", "1", "/dev/nvme0n1"});
    AddDrive({"Model C", "", "1", ""}); // reported neither serial number nor path
    DeviceCollection collection{DeviceOptions()};
    collection.SetDevices(Pointers());

    // A failed lookup returns a status that depends on the selector: 87 for an index, 115 for a
    // serial number, 204 for a path, 126 for a partition and 200 for a PnP string. A successful
    // one returns 0.
    struct Case
    {
        DriveSelector selector;
        std::string value;
        std::string expected; // serial of the device found, "<none>" for none
        int32_t status;
    };
    // Serial numbers and paths match in any case but only as a whole, so "SER" finds nothing.
    // Empty text must not match the third drive, which has neither value. "4294967296" is 2 to the
    // power of 32: cut to 32 bits it would become 0 and wrongly select the first drive, so range
    // has to be checked before narrowing.
    const std::vector<Case> cases = {
        {DriveSelector::Index, "0", "SER-A", 0},
        {DriveSelector::Index, "1", "ser-b", 0},
        {DriveSelector::Index, "+1", "ser-b", 0},
        {DriveSelector::Index, "3", "<none>", 87},
        {DriveSelector::Index, "-1", "<none>", 87},
        // Text without digits or beyond the 32-bit range never falls back to the first device.
        {DriveSelector::Index, "", "<none>", 87},
        {DriveSelector::Index, "abc", "<none>", 87},
        {DriveSelector::Index, "1x", "<none>", 87},
        {DriveSelector::Index, "-", "<none>", 87},
        {DriveSelector::Index, " 1", "<none>", 87},
        {DriveSelector::Index, "4294967296", "<none>", 87},
        {DriveSelector::Index, "2147483648", "<none>", 87},
        {DriveSelector::Index, "99999999999999999999999", "<none>", 87},
        {DriveSelector::Serial, "SER-B", "ser-b", 0},
        {DriveSelector::Serial, "ser-a", "SER-A", 0},
        {DriveSelector::Serial, "SER", "<none>", 115},
        {DriveSelector::Serial, "", "<none>", 115},
        {DriveSelector::Path, "/DEV/NVME0N1", "ser-b", 0},
        {DriveSelector::Path, "/dev/sg0", "SER-A", 0},
        {DriveSelector::Path, "/dev/sg", "<none>", 204},
        {DriveSelector::Path, "", "<none>", 204},
        {DriveSelector::Partition, "/dev/sda1", "<none>", 126},
        {DriveSelector::Partition, "", "<none>", 126},
        {DriveSelector::PnpString, "ABCDEF", "<none>", 200},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.value);
        Device* device = reinterpret_cast<Device*>(1);
        EXPECT_EQ(collection.Lookup(test.selector, test.value, device), test.status);
        EXPECT_EQ(Serial(device), test.expected);
    }

    EXPECT_EQ(Serial(collection.FindByIndex(2)), "");
    EXPECT_EQ(collection.FindByIndex(3), nullptr);
    // None of these drives was given such an address, so a search for zeros must not match on
    // missing values.
    EXPECT_EQ(collection.FindByCsmiAddress(0, 0), nullptr);
    EXPECT_TRUE(collection.HasDriveWithIndex(1));
    EXPECT_FALSE(collection.HasDriveWithIndex(5));
}

TEST_F(CollectionTest, IndexTextParsing)
{
    struct Case
    {
        const char* text;
        bool parses;
        int32_t value;
    };
    // The whole text has to be a decimal number with at most one leading sign; leading zeros are
    // accepted, so "007" is 7. Both ends of the 32-bit range parse, and the next value beyond each
    // is refused. A trailing space, a fraction or a hexadecimal prefix makes the text invalid
    // instead of ending the number early.
    const std::vector<Case> cases = {
        {"0", true, 0},           {"007", true, 7},          {"-5", true, -5},
        {"+12", true, 12},        {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"", false, 0},
        {"+", false, 0},          {"0x1", false, 0},         {"1.0", false, 0},
        {"1 ", false, 0},
    };
    for (const Case& test : cases)
    {
        int32_t value = 0;
        EXPECT_EQ(DeviceCollection::ParseIndex(test.text, value), test.parses) << test.text;
        // The value is compared only after a successful parse, so the test sets no rule for what a
        // failed one leaves in it.
        if (test.parses)
        {
            EXPECT_EQ(value, test.value) << test.text;
        }
    }
}

TEST_F(CollectionTest, LookupsByKindAndPartition)
{
    DeviceOptions options;
    options.ScanPartitions = true;
    Drive* a = AddDrive({"M", "A", "1", "/dev/sg0"}, options);
    Drive* b = AddDrive({"M", "B", "1", "/dev/sg1"}, options);
    // Its serial number differs from that of the first drive only in case, which makes the two
    // equal for the serial lookups below.
    Drive* twin = AddDrive({"M", "a", "1", "/dev/sg2"}, options);
    auto* tarnAdapter = new Adapter_Tarn(1);
    owned_.emplace_back(tarnAdapter);
    AddPartition(a, "/dev/sda1");
    // This path is also given to b further down, so that one partition is reported by two devices.
    AddPartition(a, "/dev/sdc1");
    AddPartition(b, "/dev/sdb1");
    AddPartition(b, "/dev/sdc1");
    AddPartition(twin, "/dev/sdd1");
    DeviceCollection collection(options);
    // The order is spelled out instead of using Pointers, because the adapter was created last but
    // has to take index 0. The drives then get 1, 2 and 3.
    collection.SetDevices({tarnAdapter, a, b, twin});

    EXPECT_EQ(collection.FindByPartition("/dev/sda1"), a);
    EXPECT_EQ(collection.FindByPartition("/dev/sdb1"), b);
    // Reported by two devices, in another case, or a prefix: nothing.
    EXPECT_EQ(collection.FindByPartition("/dev/sdc1"), nullptr);
    // Partition paths are compared with their case, unlike the device paths in Lookup.
    EXPECT_EQ(collection.FindByPartition("/DEV/SDA1"), nullptr);
    EXPECT_EQ(collection.FindByPartition("/dev/sda"), nullptr);

    // Index 0 is the adapter; drive lookups skip it.
    EXPECT_EQ(collection.FindByIndex(0), tarnAdapter);
    // The same index found the adapter one line earlier, so null here means the device was passed
    // over for its kind, not that the index is unknown.
    EXPECT_EQ(collection.FindDriveByIndex(0), nullptr);
    EXPECT_EQ(collection.FindDriveByIndex(1), a);

    // The first device with the serial decides, even when a later one has the partition.
    EXPECT_EQ(collection.FindBySerialAndPartition("/dev/sda1", "a"), a);
    // Drive a is the first match for "A" and does not have this partition. The search ends there
    // and does not go on to the twin, which does.
    EXPECT_EQ(collection.FindBySerialAndPartition("/dev/sdd1", "A"), nullptr);
    EXPECT_EQ(collection.FindBySerialAndPartition("/dev/sdb1", "B"), b);
}

TEST_F(CollectionTest, PnpStringNormalisation)
{
    struct Case
    {
        const char* text;
        bool usable;
        const char* normalised;
    };
    // In a text that starts with the device prefix, the prefix is dropped, each # becomes a
    // backslash and the tail from the brace on is cut together with the character before it. A
    // brace at the very start is kept, so "{abc}" gives "{ABC}". With "x{" the cut leaves nothing,
    // which makes the text unusable. Without the prefix, "plain#text" is only put into upper case
    // and keeps its #.
    const std::vector<Case> cases = {
        {"\\\\?\\scsi#disk&ven_vexel#4&1a2b&0&000000#{53f56307-b6bf-11d0}", true,
         "SCSI\\DISK&VEN_VEXEL\\4&1A2B&0&000000"},
        {"\\\\?\\ide#disk", true, "IDE\\DISK"},
        {"\\\\?\\{abc}", true, "{ABC}"},
        {"abcd", false, ""},
        {"\\\\?\\", false, ""},
        {"\\\\?\\x{", false, ""},
        {"plain#text", true, "PLAIN#TEXT"},
    };
    for (const Case& test : cases)
    {
        bool usable = false;
        const std::string normalised = DeviceCollection::NormalisePnpString(test.text, usable);
        EXPECT_EQ(usable, test.usable) << test.text;
        if (test.usable)
        {
            EXPECT_EQ(normalised, test.normalised) << test.text;
        }
    }

    Drive* a = AddDrive({"M", "A", "1", "/dev/sg0"});
    // Stored in the normalised form, which is what the device path in the search below turns into.
    // The braces there hold a shorter text than in the table above, which makes no difference
    // because that part is cut off.
    a->GetAttributes()->Add(new Attribute(DevAttr::PNPString, "SCSI\\DISK&VEN_VEXEL\\4&1A2B&0&000000"));
    AddDrive({"M", "B", "1", "/dev/sg1"}); // no PNPString
    DeviceCollection collection{DeviceOptions()};
    collection.SetDevices(Pointers());
    EXPECT_EQ(collection.FindByPnpString("\\\\?\\scsi#disk&ven_vexel#4&1a2b&0&000000#{53f56307}"), a);
    // A text that normalises to nothing must find no device, not even the second drive, which has
    // no PNPString at all.
    EXPECT_EQ(collection.FindByPnpString("\\\\?\\x{"), nullptr);
}

class DriveListFileTest : public CollectionTest
{
protected:
    void SetUp() override
    {
        folder_ = scratch_.Path();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to build
        // paths from an empty folder name.
        ASSERT_FALSE(folder_.empty());
    }
    std::string Read(const std::string& path) const
    {
        // Binary mode keeps line ends exactly as written. A file that cannot be opened reads as an
        // empty string, so a comparison with expected text fails instead of being skipped.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    TempDirectory scratch_;
    std::string folder_;
};

TEST_F(DriveListFileTest, WritesHeaderAndOneLinePerDeviceReplacingTheFile)
{
    AddDrive({"Vexel SSD 1", "S1", "FW1", "/dev/sg0"});
    // The comma in the model is also the separator, so this cell must come out in double quotes.
    // The pipe in the next model has no such meaning and must stay unquoted.
    AddDrive({"Model, with comma", "S2", "FW2", "/dev/nvme0n1"});
    AddDrive({"Pipe|Model", "S3", "FW3", "/dev/sg1"});
    DeviceCollection collection{DeviceOptions()};
    collection.SetDevices(Pointers());

    const std::string path = folder_ + "/drives.csv";
    {
        // The block closes the stream, so the old contents are on disk before the table is written
        // over them.
        std::ofstream old(path);
        old << "old contents that must go\n";
    }
    ASSERT_TRUE(collection.WriteDeviceTable(path, ",", false));
    EXPECT_EQ(Read(path), "'Index','Model','Serial','Firmware','Device Path'\n"
                          "0,Vexel SSD 1,S1,FW1,/dev/sg0\n"
                          "1,\"Model, with comma\",S2,FW2,/dev/nvme0n1\n"
                          "2,Pipe|Model,S3,FW3,/dev/sg1\n");

    ASSERT_TRUE(collection.WriteDeviceTable(path, ","));
    EXPECT_EQ(Read(path).find("old contents"), std::string::npos);
}

TEST_F(DriveListFileTest, FileThatCannotBeWrittenIsAFailure)
{
    AddDrive({"M", "S1", "F", "/dev/sg0"});
    DeviceCollection collection{DeviceOptions()};
    collection.SetDevices(Pointers());
    // Three different reasons to fail: the parent folder does not exist, the path names a folder,
    // and the path is empty.
    const std::vector<std::string> paths = {folder_ + "/missing-folder/drives.csv", folder_, ""};
    for (const std::string& path : paths)
        EXPECT_FALSE(collection.WriteDeviceTable(path, ",", false)) << path;
}

TEST_F(DriveListFileTest, EmptyCollectionWritesTheHeaderOnly)
{
    DeviceCollection collection{DeviceOptions()};
    collection.SetDevices({});
    // With no devices the default text is still a complete header line, so a reader of the file
    // can tell an empty list from a missing one.
    EXPECT_EQ(collection.ToDelimitedText(), "'Index','Model','Serial','Firmware','Device Path'\n");
    EXPECT_EQ(collection.ToDelimitedText(false), "");
}

TEST_F(DriveListFileTest, PartitionLayoutSeparatesDevicesWithBlankRows)
{
    DeviceOptions options;
    options.ScanPartitions = true;
    AddDrive({"M1", "S1", "F1", "/dev/sg0"}, options);
    AddDrive({"M2", "S2", "F2", "/dev/sg1"}, options);
    DeviceCollection collection(options);
    collection.SetDevices(Pointers());

    // The caller owns the returned table, so its text is taken before the table is deleted.
    TextTable* table = collection.BuildDeviceTable();
    const std::string text = table->ToDelimitedText("~", true);
    delete table;
    // One header of four cells (three empty), then the first device's rows, two blank rows and
    // the second device's rows; no blank rows after the last device.
    EXPECT_EQ(text, "'Index'~''~''~''\n"
                    "~/dev/sg0~~\n~Model~Serial~Firmware\n0~M1~S1~F1\n"
                    "~~~\n~~~\n"
                    "~/dev/sg1~~\n~Model~Serial~Firmware\n1~M2~S2~F2");
}

TEST_F(CollectionTest, ExportHoldsDrivesAndTarnDevicesOnly)
{
    Drive* a = AddDrive({"M", "A", "1", "/dev/sg0"});
    auto* adapter = new Adapter_Tarn(1);
    owned_.emplace_back(adapter);
    DeviceCollection collection{DeviceOptions()};
    // The collection holds two devices while the export below is expected to hold one, so the
    // adapter is listed and numbered but not written out.
    collection.SetDevices({a, adapter});
    boost::property_tree::ptree tree;
    collection.WriteTo(tree);
    const auto& drives = tree.get_child("drives");
    // Must stop the test on failure, because the next lines dereference begin(), which is not
    // allowed on an empty tree.
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives.begin()->first, "drive");
    EXPECT_EQ(drives.begin()->second.get<std::string>("serial"), "A");
}

class SelectDevicesTest : public CollectionTest
{
protected:
    // A drive whose path answers its device test as told.
    Drive* AddAnswering(const DriveSetup& setup, bool answers, bool maker)
    {
        Drive* drive = AddDrive(setup);
        // Replaces the plain path that reaches nothing with a simulated one, whose device test
        // gives the answer the caller asked for.
        auto* path = new QuillonTest::SimAtaDrive(setup.path);
        path->SetTestDeviceResult(answers);
        drive->SetCommandPath(path);
        drive->GetAttributes()->Add(new Attribute(DevAttr::Vexel, maker));
        return drive;
    }

    // Builds one subject of a request. Each entry of properties must hold three strings, the key
    // marker, the name and the value, since they are read without a length check. An empty class
    // or name leaves that property off the subject instead of setting it to an empty string.
    static XmlMessaging::Subject* Subject(const std::string& cimClass, const std::string& name,
                                          const std::vector<std::vector<std::string>>& properties)
    {
        auto* subject = new XmlMessaging::Subject();
        if (!cimClass.empty())
            subject->SetProperty("cimClass", cimClass);
        if (!name.empty())
            subject->SetProperty("name", name);
        for (const auto& p : properties)
        {
            auto* property = new XmlMessaging::Property();
            property->SetProperty("key", p[0]);
            property->SetProperty("name", p[1]);
            // The value is a member of the property object, while the key marker and the name are
            // set as named properties on it.
            property->Value = p[2];
            subject->Properties.push_back(property);
        }
        return subject;
    }

    static std::vector<std::string> SelectedSerials(const DeviceSelection& selection)
    {
        std::vector<std::string> serials;
        for (const Device* device : selection.devices)
            serials.push_back(Serial(device));
        return serials;
    }
};

TEST_F(SelectDevicesTest, DeviceSubjectsSelectAnsweringDrivesBySerialOrIndex)
{
    // The three drives separate the conditions: A answers and is the maker's, B answers but is not
    // the maker's, and C is the maker's but does not answer.
    AddAnswering({"M", "A", "1", "/dev/sg0"}, true, true);
    AddAnswering({"M", "B", "1", "/dev/sg1"}, true, false);
    AddAnswering({"M", "C", "1", "/dev/sg2"}, false, true);
    DeviceCollection collection{DeviceOptions()};
    collection.SetDevices(Pointers());

    struct Case
    {
        const char* name;
        std::string cimClass;
        std::vector<std::vector<std::string>> properties;
        std::vector<std::string> expected;
    };
    // Only properties marked "True" identify a device, and the serial number is compared with its
    // case here, unlike in Lookup. An index that is no number is ignored: with "x" the serial
    // number beside it decides and finds A, and an empty index alone selects nothing instead of
    // falling back to device 0.
    const std::vector<Case> cases = {
        {"serial", "Device", {{"True", "SerialNumber", "B"}}, {"B"}},
        {"serial is exact", "Device", {{"True", "SerialNumber", "b"}}, {}},
        {"index", "Device", {{"True", "Index", "0"}}, {"A"}},
        {"maker class skips other drives", "VexelSSD", {{"True", "SerialNumber", "B"}}, {}},
        {"a drive that does not answer", "Device", {{"True", "SerialNumber", "C"}}, {}},
        {"index without digits is no key", "Device", {{"True", "Index", "x"}, {"True", "SerialNumber", "A"}}, {"A"}},
        {"empty index is no key", "Device", {{"True", "Index", ""}}, {}},
        {"non-key property", "Device", {{"False", "SerialNumber", "A"}}, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Request and selection are new for each case, so devices selected by one case cannot show
        // up in the next.
        XmlMessaging::Message request;
        request.Subjects.push_back(Subject(test.cimClass, "", test.properties));
        DeviceSelection selection;
        collection.SelectDevices(selection, &request);
        EXPECT_EQ(SelectedSerials(selection), test.expected);
    }
}

TEST_F(SelectDevicesTest, WithoutDeviceSubjectsEveryDeviceIsCloned)
{
    // Neither drive answers its device test or is the maker's, yet both are expected in the
    // selection, so those conditions do not apply when no device is asked for.
    Drive* a = AddAnswering({"Model", "A", "1", "/dev/sg0"}, false, false);
    AddAnswering({"Model", "B", "1", "/dev/sg1"}, false, false);
    AddPartition(a, "/dev/sda1");
    AddPartition(a, "/dev/sda2");
    DeviceCollection collection{DeviceOptions()};
    collection.SetDevices(Pointers());

    // The identifier is built from serial number, model and partition path, so these must be the
    // same strings the drive and its partition were created with.
    const uint64_t id = Partition::MakeIdentifier("A", "Model", "/dev/sda2");
    XmlMessaging::Message request;
    // Has a name but no class, so it asks for a partition and does not count as a device subject.
    // All devices are therefore still selected.
    request.Subjects.push_back(Subject("", "Partition", {{"", "Id", std::to_string(id)}}));
    DeviceSelection selection;
    collection.SelectDevices(selection, &request);
    EXPECT_EQ(SelectedSerials(selection), (std::vector<std::string>{"A", "B"}));
    // Drive A has two partitions and only the one whose identifier matches may be selected. The
    // size is asserted because the next line reads the first element.
    ASSERT_EQ(selection.partitions.size(), 1u);
    EXPECT_EQ(selection.partitions[0]->GetPath(), "/dev/sda2");
    // Clones, not the collection's own objects.
    EXPECT_NE(selection.devices[0], a);

    DeviceSelection all;
    // A null request is valid input and selects every device, as a request without device subjects
    // does.
    collection.SelectDevices(all, nullptr);
    EXPECT_EQ(SelectedSerials(all), (std::vector<std::string>{"A", "B"}));
}

} // namespace
