/*
 * Exercises finding, initialising, cloning, tabulating and exporting Tarn devices, and above all
 * which of two command paths a device ends up with. A test usually sets the simulator root, builds
 * a device on a path string with DeviceOn, calls Initialize and then checks the concrete class of
 * the command path by dynamic_cast. The root has to be set before Initialize or TestDevice runs,
 * because their answers depend on it. It is static and so shared by the whole process, which is
 * why the fixture saves it and puts it back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/OsInterface.h"
#include "devicemanagement/tarn/Adapter_Tarn.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Jex.h"
#include "devicemanagement/tarn/Device_Tarn.h"
#include "tests/support/FakeKernel.h"
#include "../DeviceTestHelpers.h"

namespace
{

using namespace DeviceManagement;
using DeviceTest::CapturedLog;
using DeviceTest::ScratchFolder;
using DeviceTest::ScriptedDrive;

// Tarn paths open their device path as a node: a fake kernel keeps that away from the real system,
// and the simulator root is pointed at a scratch tree for each test.
class TarnTest : public ::testing::Test
{
protected:
    // The root is read here, before a test body can change it, so the destructor has the true
    // earlier value to restore.
    TarnTest() : scope_(kernel), savedRoot_(CommandPath_Tarn_Fennik::GetRootText()) {}
    // Without this, a later test in the same process would start with the root this test left
    // behind. The body runs before the members are destroyed, so the root stops naming the scratch
    // tree while that tree object still exists.
    ~TarnTest() override { CommandPath_Tarn_Fennik::SetRootText(savedRoot_); }

    // A simulator installation with every entry the presence test looks for, less `missing`.
    void InstallSimulator(const std::string& missing = "")
    {
        // An empty `missing` equals none of the four names, so the default call builds the
        // complete installation.
        for (const char* entry : {"build-common", "build-mird-newlib", "build-fktools", "sysroot-mird-newlib"})
        {
            if (missing != entry)
                mkdir(scratch.File(entry).c_str(), 0700);
        }
        // The root is set even when an entry was left out, so the presence test then meets an
        // incomplete tree and not an empty root.
        CommandPath_Tarn_Fennik::SetRootText(scratch.Path());
    }

    // The device comes back with its path attribute but not initialised. Tests that need a command
    // path call Initialize themselves; the table and export tests work from the attributes alone.
    std::unique_ptr<Device_Tarn> DeviceOn(const std::string& path)
    {
        auto device = std::make_unique<Device_Tarn>();
        device->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, path));
        return device;
    }

    // Must stay declared ahead of scope_: members are built in declaration order and destroyed in
    // reverse, so the kernel exists before the scope receives it and outlives it.
    QuillonTest::FakeKernel kernel;
    ScratchFolder scratch;

private:
    OsInterface::Scope scope_;
    std::string savedRoot_;
};

TEST_F(TarnTest, FindAdaptersAppendsOneTarnAdapter)
{
    std::vector<Adapter*> adapters;
    Adapter_Tarn::FindAdapters(adapters);
    ASSERT_EQ(adapters.size(), 1u);
    // FindAdapters hands over a raw pointer, which the test takes into ownership here. The size is
    // asserted first because front() on an empty vector is undefined.
    std::unique_ptr<Adapter> adapter(adapters.front());
    EXPECT_EQ(adapter->GetIdentifier(), "Tarn Device - #1");
    EXPECT_EQ(adapter->GetType(), "Tarn");
    EXPECT_EQ(adapter->GetDeviceKind(), DeviceKind::Adapter);
    EXPECT_EQ(adapter->ResetAdapter(), 0);
    EXPECT_TRUE(adapter->GetDriveList().empty());
}

TEST_F(TarnTest, ScanningEndsWithNoDevicesWhateverTheReplaceSetting)
{
    for (bool replace : {true, false})
    {
        // A new log for each pass keeps the expected count at 1; one log shared by both passes
        // would hold 2 after the second.
        CapturedLog log;
        // Declared before the adapter, so it outlives the adapter and the drives that hold its
        // address.
        int deletions = 0;
        Adapter_Tarn adapter(1);
        adapter.GetDriveList().push_back(new ScriptedDrive("/dev/a", "M", "1", true, &deletions));
        adapter.GetVolumeList().push_back(new ScriptedDrive("/dev/b", "M", "2", true, &deletions));
        DeviceOptions options;
        options.ReplaceDriveLists = replace;
        adapter.ScanDrives(options, nullptr, nullptr);
        EXPECT_TRUE(adapter.GetDriveList().empty()) << replace;
        EXPECT_TRUE(adapter.GetVolumeList().empty()) << replace;
        // One drive from each list gives 2. A lower count would mean a drive was dropped without
        // being deleted, a higher one that a drive was deleted twice.
        EXPECT_EQ(deletions, 2) << replace;
        EXPECT_EQ(log.Count("Scanning for devices"), 1) << replace;
        std::vector<Device*> collected;
        adapter.CollectDrives(collected);
        EXPECT_TRUE(collected.empty());
    }
}

TEST_F(TarnTest, CloneCopiesTheIndexAndTheDevicesOfBothLists)
{
    Adapter_Tarn adapter(7);
    adapter.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, std::string("not copied")));
    adapter.GetDriveList().push_back(new ScriptedDrive("/dev/a", "M", "1"));
    adapter.GetVolumeList().push_back(new ScriptedDrive("/dev/b", "M", "2"));
    std::unique_ptr<Adapter_Tarn> clone(adapter.Clone());
    EXPECT_EQ(clone->GetIdentifier(), "Tarn Device - #7");
    ASSERT_EQ(clone->GetDriveList().size(), 1u);
    ASSERT_EQ(clone->GetVolumeList().size(), 1u);
    // The clone must hold its own drive objects; with shared pointers both adapters would delete
    // the same drive.
    EXPECT_NE(clone->GetDriveList().front(), adapter.GetDriveList().front());
    EXPECT_EQ(clone->GetVolumeList().front()->GetStringAttribute(DevAttr::SerialNumber), "2");
    // The adapter's own attributes stay behind, and a missing attribute reads as an empty string.
    EXPECT_EQ(clone->GetStringAttribute(DevAttr::ModelNumber), "");
}

// One row of the choice table: a device path and whether the simulator tree exists, with the
// command path class that must result.
struct PathChoice
{
    const char* name;
    const char* devicePath;
    bool simulatorInstalled;
    bool expectSimulator;
};

// The simulator path needs both the exact name QORDA and a complete tree. With "qorda" the tree is
// complete, so only the case of the name can turn the choice to the hardware path.
TEST_F(TarnTest, InitializeChoosesTheSimulatorOnlyForItsNameWhenItIsPresent)
{
    const PathChoice cases[] = {
        {"simulator present", "QORDA", true, true},
        {"lower-case name", "qorda", true, false},
        {"other name", "/dev/tarn0", true, false},
        {"simulator absent", "QORDA", false, false},
    };
    for (const PathChoice& c : cases)
    {
        ScratchFolder root;
        if (c.simulatorInstalled)
        {
            for (const char* entry : {"build-common", "build-mird-newlib", "build-fktools", "sysroot-mird-newlib"})
                mkdir(root.File(entry).c_str(), 0700);
            CommandPath_Tarn_Fennik::SetRootText(root.Path());
        }
        else
        {
            CommandPath_Tarn_Fennik::SetRootText("");
        }
        auto device = DeviceOn(c.devicePath);
        // Initialize succeeds in every row: when the simulator is not chosen the device falls back
        // to the hardware path and does not fail.
        ASSERT_TRUE(device->Initialize()) << c.name;
        CommandPath* path = device->GetCommandPath();
        EXPECT_EQ(dynamic_cast<CommandPath_Tarn_Fennik*>(path) != nullptr, c.expectSimulator) << c.name;
        EXPECT_EQ(dynamic_cast<CommandPath_Tarn_Jex*>(path) != nullptr, !c.expectSimulator) << c.name;
        EXPECT_EQ(device->GetCommandPathType(), CPType::Tarn) << c.name;
        EXPECT_EQ(path->GetDevicePath(), c.devicePath) << c.name;
        ASSERT_TRUE(device->HasCommandSet(CSType::Tarn)) << c.name;
        // The command set must point at the device's current path object, not at another one of
        // the same class.
        EXPECT_EQ(device->GetCommandSet(CSType::Tarn)->GetCommandPath(), path) << c.name;
        EXPECT_EQ(device->GetCommandSets().size(), 1u) << c.name;
    }
}

TEST_F(TarnTest, TheSimulatorTestNeedsEveryEntryBelowTheRoot)
{
    CommandPath_Tarn_Fennik::SetRootText("");
    EXPECT_FALSE(CommandPath_Tarn_Fennik("QORDA").TestDevice());
    for (const char* missing : {"build-common", "build-mird-newlib", "build-fktools", "sysroot-mird-newlib"})
    {
        ScratchFolder root;
        for (const char* entry : {"build-common", "build-mird-newlib", "build-fktools", "sysroot-mird-newlib"})
        {
            // Plain files stand in for the folders here, which shows that presence alone counts.
            // The std::string makes this a comparison of text; two char pointers would be compared
            // by address.
            if (std::string(entry) != missing)
                std::ofstream(root.File(entry)) << "any kind of entry";
        }
        CommandPath_Tarn_Fennik::SetRootText(root.Path());
        EXPECT_FALSE(CommandPath_Tarn_Fennik("QORDA").TestDevice()) << missing;
    }
    InstallSimulator();
    EXPECT_TRUE(CommandPath_Tarn_Fennik("QORDA").TestDevice());
    CommandPath_Tarn_Fennik::SetRootText(scratch.File("no-such-root"));
    EXPECT_FALSE(CommandPath_Tarn_Fennik("QORDA").TestDevice());
}

TEST_F(TarnTest, TheHardwarePathSendsNothingSaysSoAndTouchesNothing)
{
    CommandPath_Tarn_Jex path("/dev/does-not-exist");
    // The node does not exist, yet the test passes, so the answer does not depend on opening it.
    EXPECT_TRUE(path.TestDevice());
    EXPECT_EQ(path.GetType(), "Tarn");
    EXPECT_EQ(path.GetName(), "Tarn");
    uint8_t command[16] = {1, 2, 3};
    uint8_t response[16] = {9, 9, 9};
    // The initialiser gives 7, 7, 7 and then 29 zeros, so the checks of the first and last byte
    // below notice a write at either end.
    uint8_t data[32] = {7, 7, 7};
    // Nothing was sent, so nothing is reported as completed.
    EXPECT_EQ(path.SendOpcode(command, sizeof(command), response, sizeof(response), 0, DataBuffer(data)), 21);
    EXPECT_FALSE(path.IsOpen());
    EXPECT_EQ(response[0], 9);
    EXPECT_EQ(data[0], 7);
    EXPECT_EQ(data[31], 0);

    path.SetDeviceFault(true);
    path.SetTimeout(60);
    std::unique_ptr<CommandPath> clone(path.Clone());
    ASSERT_NE(dynamic_cast<CommandPath_Tarn_Jex*>(clone.get()), nullptr);
    EXPECT_EQ(clone->GetType(), "Tarn");
    EXPECT_EQ(clone->GetName(), "Tarn");
    EXPECT_TRUE(clone->GetDeviceFault());
    // The fault flag is carried over but the timeout is not: 60 was set on the original and the
    // clone reads 5.
    EXPECT_EQ(clone->GetTimeout(), 5);
    EXPECT_EQ(clone->GetDevicePath(), "/dev/does-not-exist");
}

TEST_F(TarnTest, CreateDeviceAddsAnIdentifiedDeviceWithoutAPathAttributeForAnEmptyPath)
{
    std::vector<Device*> devices;
    Adapter_Tarn::CreateDevice("", devices);
    ASSERT_EQ(devices.size(), 1u);
    std::unique_ptr<Device> device(devices.front());
    EXPECT_EQ(device->GetDeviceKind(), DeviceKind::Tarn);
    // Initialised on an empty device path, which only the hardware path takes.
    ASSERT_NE(dynamic_cast<CommandPath_Tarn_Jex*>(device->GetCommandPath()), nullptr);
    EXPECT_EQ(device->GetCommandPath()->GetDevicePath(), "");
    // Identified: the derived attributes are there.
    EXPECT_NE(device->FindAttribute(DevAttr::DeviceStatus.GetName()), nullptr);
    EXPECT_NE(device->FindAttribute(DevAttr::PhysicalSize.GetName()), nullptr);
}

TEST_F(TarnTest, CloneKeepsTheKindAttributesAndAPathOfTheSameClass)
{
    InstallSimulator();
    auto device = DeviceOn("QORDA");
    ASSERT_TRUE(device->Initialize());
    device->GetAttributes()->Add(new Attribute(DevAttr::SerialNumber, std::string("Zeph 1")));
    std::unique_ptr<Device_Tarn> clone(device->Clone());
    EXPECT_EQ(clone->GetDeviceKind(), DeviceKind::Tarn);
    EXPECT_EQ(clone->GetStringAttribute(DevAttr::SerialNumber), "Zeph 1");
    EXPECT_NE(clone->GetCommandPath(), device->GetCommandPath());
    EXPECT_NE(dynamic_cast<CommandPath_Tarn_Fennik*>(clone->GetCommandPath()), nullptr);
    ASSERT_TRUE(clone->HasCommandSet(CSType::Tarn));
    // The clone's command set must use the clone's path; one still bound to the original's would
    // dangle once the original is gone.
    EXPECT_EQ(clone->GetCommandSet(CSType::Tarn)->GetCommandPath(), clone->GetCommandPath());
}

TEST_F(TarnTest, TheInformationTableIsOneHeaderAndOneDataRow)
{
    auto device = DeviceOn("Jex");
    device->GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, std::string("Ostwell")));
    std::unique_ptr<TextTable> table(device->GetInformationTable());
    const TextTable::RowList headers = table->GetHeaderRows();
    const TextTable::RowList data = table->GetDataRows();
    ASSERT_EQ(headers.size(), 1u);
    ASSERT_EQ(data.size(), 1u);
    std::vector<std::string> heading;
    for (int i = 0; i < headers[0]->GetCellCount(); ++i)
        heading.push_back(headers[0]->GetCell(i)->GetText());
    EXPECT_EQ(heading, (std::vector<std::string>{"Index", "Model", "Serial", "Firmware", "Device Path"}));
    // No index was given to this device, and the table shows that as -1.
    EXPECT_EQ(data[0]->GetCell(0)->GetText(), "-1");
    EXPECT_EQ(data[0]->GetCell(1)->GetText(), "Ostwell");
    EXPECT_EQ(data[0]->GetCell(4)->GetText(), "Jex");
}

TEST_F(TarnTest, TheExportAddsATarnNodeEachTime)
{
    auto device = DeviceOn("Jex");
    device->GetAttributes()->Add(new Attribute(DevAttr::Product, std::string("Olvast SLC")));
    boost::property_tree::ptree tree;
    device->WriteTo(tree);
    // A property tree accepts repeated keys, so the second export adds a sibling node and leaves
    // the first in place.
    device->WriteTo(tree);
    EXPECT_EQ(tree.count("tarn_device"), 2u);
    const boost::property_tree::ptree& node = tree.get_child("tarn_device");
    // The device has no adapter, so the adapter keys are left out altogether, whereas an unknown
    // vendor is still written as an empty value.
    EXPECT_EQ(node.count("adapter_name"), 0u);
    EXPECT_EQ(node.count("adapter_path"), 0u);
    EXPECT_EQ(node.count("adapter_port"), 0u);
    EXPECT_EQ(node.get<std::string>("raid_member_count"), "0");
    EXPECT_EQ(node.get<std::string>("maximum_lba"), "-1");
    EXPECT_EQ(node.get<std::string>("life_supported"), "no");
    EXPECT_EQ(node.get<std::string>("device_path"), "Jex");
    EXPECT_EQ(node.get<std::string>("vendor"), "");
    EXPECT_EQ(node.count("rse_supported"), 0u);
}

} // namespace
