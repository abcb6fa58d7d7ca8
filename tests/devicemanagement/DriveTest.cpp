/*
 * Tests a drive on its own, over a simulated ATA path and with scripted member drives. Drives
 * without a path are checked for what they hold, how they are cloned and updated, and what they
 * show as a text table or a property tree. Drives with a path are asked for their device test and
 * fault flag, while the simulated path both scripts the answer and counts the commands that
 * reached it. Much of the checking is about what a missing attribute turns into, so a test adds
 * just the attributes it needs before it reads the result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "core/Status.h"
#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandSet.h"
#include "devicemanagement/commands/OsInterface.h"
#include "devicemanagement/tarn/Adapter_Tarn.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/FakeSatDevice.h"
#include "tests/support/SimAtaDrive.h"
#include "tests/support/SimNvmeDrive.h"
#include "DeviceTestHelpers.h"

namespace
{

using namespace DeviceManagement;
using DeviceTest::PlainDevice;
using DeviceTest::ScriptedDrive;
using QuillonTest::FakeKernel;
using QuillonTest::SimAtaDrive;
using QuillonTest::SimAtaReply;

// A drive on a simulated ATA drive, with the command set made for that path.
std::unique_ptr<Drive> DriveOnSimulatedAta(SimAtaDrive*& simulated)
{
    // The path must exist before the command set, which is made from the drive's attributes and
    // that same path. The out parameter lets a test script replies after the drive has been given
    // the path. No test deletes it, so use it only while the drive is alive.
    auto drive = std::make_unique<Drive>();
    simulated = new SimAtaDrive("/dev/sg4");
    drive->SetCommandPath(simulated);
    drive->AddCommandSet(CommandSet::Create(drive->GetAttributes(), simulated));
    return drive;
}

// Collects a row's texts in column order, so that a whole row can be compared with one vector. The
// cell count is 64 bits wide while GetCell is given an int, hence the cast.
std::vector<std::string> Cells(const TextRow* row)
{
    std::vector<std::string> cells;
    for (int64_t i = 0; i < row->GetCellCount(); ++i)
        cells.push_back(row->GetCell(static_cast<int>(i))->GetText());
    return cells;
}

TEST(DriveTest, ANewDriveIsAnEmptyDrive)
{
    Drive drive;
    EXPECT_EQ(drive.GetDeviceKind(), DeviceKind::Drive);
    EXPECT_TRUE(drive.GetMemberDrives()->empty());
    // Nothing here sets an index. It reads -1, which is also what the table and the export show
    // for such a drive.
    EXPECT_EQ(drive.GetInt32Attribute(DevAttr::Index), -1);
    EXPECT_EQ(drive.AsDrive(), &drive);
    EXPECT_EQ(drive.GetExtraRecord(), nullptr);
}

TEST(DriveTest, CloneCopiesMembersAsNewObjects)
{
    // Declared before the source because its address goes into both members: locals are destroyed
    // in reverse order, so the counter is still there when the source goes.
    int memberDeletions = 0;
    Drive source;
    source.GetOptions()->ScanUsbDrives = true;
    source.GetAttributes()->Add(new Attribute(DevAttr::SerialNumber, std::string("VOLUME-1")));
    source.GetMemberDrives()->push_back(new ScriptedDrive("/dev/sg1", "M", "S1", true, &memberDeletions));
    source.GetMemberDrives()->push_back(new ScriptedDrive("/dev/sg2", "M", "S2", true, &memberDeletions));
    DriveExtraRecord record;
    record.Text = "extra";
    source.SetExtraRecord(&record);

    std::unique_ptr<Drive> clone(source.Clone());
    ASSERT_EQ(clone->GetMemberDrives()->size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        Device* copied = clone->GetMemberDrives()->at(i);
        Device* original = source.GetMemberDrives()->at(i);
        // A different pointer with an equal serial number shows that the member was copied, not
        // shared. The extra record is checked in the same way below.
        EXPECT_NE(copied, original);
        EXPECT_EQ(copied->GetStringAttribute(DevAttr::SerialNumber),
                  original->GetStringAttribute(DevAttr::SerialNumber));
    }
    EXPECT_EQ(clone->GetStringAttribute(DevAttr::SerialNumber), "VOLUME-1");
    EXPECT_TRUE(clone->GetOptions()->ScanUsbDrives);
    ASSERT_NE(clone->GetExtraRecord(), nullptr);
    EXPECT_NE(clone->GetExtraRecord(), source.GetExtraRecord());
    EXPECT_EQ(clone->GetExtraRecord()->Text, "extra");

    // The clone is destroyed while the source still lives, so a member belonging to both would be
    // noticed here and not as a second deletion at the end of the test.
    clone.reset();
    // The source's own members are untouched by the clone's destruction.
    EXPECT_EQ(memberDeletions, 0);
    EXPECT_EQ(source.GetMemberDrives()->size(), 2u);
}

// The source has a kind but no members and no extra record, and the two gaps are treated
// differently: the empty member list replaces the target's, while the missing record leaves the
// target's in place with its 7. Passing null to SetExtraRecord is what clears it.
TEST(DriveTest, UpdateFromTakesTheKindAndKeepsAnExtraRecordTheSourceLacks)
{
    Drive target;
    DriveExtraRecord record;
    record.Last = 7;
    target.SetExtraRecord(&record);
    target.GetMemberDrives()->push_back(new ScriptedDrive("/dev/sg9", "M", "old"));
    Drive source;
    source.SetDeviceKind(DeviceKind::Tarn);
    target.UpdateFrom(source);
    EXPECT_EQ(target.GetDeviceKind(), DeviceKind::Tarn);
    EXPECT_TRUE(target.GetMemberDrives()->empty());
    ASSERT_NE(target.GetExtraRecord(), nullptr);
    EXPECT_EQ(target.GetExtraRecord()->Last, 7);
    target.SetExtraRecord(nullptr);
    EXPECT_EQ(target.GetExtraRecord(), nullptr);
}

TEST(DriveTest, ARaidMemberIsTestedWithIdentifyDeviceThroughItsAtaSet)
{
    {
        // No "ATA" set: false, and nothing is sent.
        auto drive = std::make_unique<Drive>();
        // Built by hand because DriveOnSimulatedAta would add the command set whose absence is the
        // point here.
        auto* simulated = new SimAtaDrive("/dev/sg4");
        drive->SetCommandPath(simulated);
        drive->GetAttributes()->Add(new Attribute(DevAttr::RAIDMember, true));
        EXPECT_FALSE(drive->TestDevice());
        EXPECT_EQ(simulated->CommandCount(), 0u);
    }
    struct
    {
        const char* name;
        bool identifyAnswers;
        bool expected;
    } cases[] = {{"identify succeeds", true, true}, {"identify aborted", false, false}};
    for (const auto& c : cases)
    {
        SimAtaDrive* simulated = nullptr;
        auto drive = DriveOnSimulatedAta(simulated);
        drive->GetAttributes()->Add(new Attribute(DevAttr::RAIDMember, true));
        simulated->SetIdentify(std::vector<uint8_t>(512, 0x20));
        // With identify answering, the path's own test says false and true is expected; with
        // identify aborted it is the other way round. A drive that asked its path would therefore
        // fail both cases.
        simulated->SetTestDeviceResult(!c.expected); // the path's own test must not decide
        if (!c.identifyAnswers)
        {
            // Aborted, with the zeroed block the transfer still delivers.
            SimAtaReply aborted = SimAtaReply::Abort();
            // A full block comes with the error, so a drive that judged by the data received and
            // not by the command's outcome would wrongly pass the test.
            aborted.data.assign(512, 0);
            simulated->AddReply({0xEC}, aborted);
        }
        EXPECT_EQ(drive->TestDevice(), c.expected) << c.name;
        // One command in both cases: an abort is not followed by a second try.
        EXPECT_EQ(simulated->CommandsWithOpcode(0xEC).size(), 1u) << c.name;
    }
}

// The same drive without the RAIDMember attribute. Its answer follows the path from false to true,
// so it is asked anew on each call, and no identify command (0xEC) is sent.
TEST(DriveTest, AnOrdinaryDriveAsksItsPath)
{
    SimAtaDrive* simulated = nullptr;
    auto drive = DriveOnSimulatedAta(simulated);
    simulated->SetTestDeviceResult(false);
    EXPECT_FALSE(drive->TestDevice());
    simulated->SetTestDeviceResult(true);
    EXPECT_TRUE(drive->TestDevice());
    EXPECT_TRUE(simulated->CommandsWithOpcode(0xEC).empty());
}

TEST(DriveTest, DeviceFaultIsThePathsFlag)
{
    SimAtaDrive* simulated = nullptr;
    auto drive = DriveOnSimulatedAta(simulated);
    EXPECT_FALSE(drive->GetDeviceFault());
    simulated->SetDeviceFault(true);
    EXPECT_TRUE(drive->GetDeviceFault());
    // The static form takes a pointer and accepts null, which counts as no fault.
    EXPECT_TRUE(Drive::GetDeviceFault(drive.get()));
    EXPECT_FALSE(Drive::GetDeviceFault(nullptr));
}

// ---- Information table and export ----

TEST(DriveTableTest, WithoutPartitionScanningOneHeaderAndOneDataRow)
{
    Drive drive;
    drive.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, std::string("Model, with comma")));
    drive.GetAttributes()->Add(new Attribute(DevAttr::SerialNumber, std::string("SN1")));
    drive.GetAttributes()->Add(new Attribute(DevAttr::Firmware, std::string("FW1")));
    drive.GetAttributes()->Add(new Attribute(DevAttr::DevicePath, std::string("/dev/sg0")));
    // The index is added last yet expected in the first column: the table sets the column order,
    // not the order of adding. The comma in the model must not split its cell either.
    drive.GetAttributes()->Add(new Attribute(DevAttr::Index, static_cast<int32_t>(3)));
    std::unique_ptr<TextTable> table(drive.GetInformationTable());
    const TextTable::RowList headers = table->GetHeaderRows();
    const TextTable::RowList data = table->GetDataRows();
    ASSERT_EQ(headers.size(), 1u);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(Cells(headers[0]), (std::vector<std::string>{"Index", "Model", "Serial", "Firmware", "Device Path"}));
    EXPECT_EQ(Cells(data[0]), (std::vector<std::string>{"3", "Model, with comma", "SN1", "FW1", "/dev/sg0"}));
}

TEST(DriveTableTest, WithPartitionScanningAndNoPartitions)
{
    DeviceOptions options;
    // Set before the drive is built, as the options are handed to its constructor.
    options.ScanPartitions = true;
    Drive drive(options);
    drive.GetAttributes()->Add(new Attribute(DevAttr::DevicePath, std::string("/dev/sg0")));
    std::unique_ptr<TextTable> table(drive.GetInformationTable());
    const TextTable::RowList rows = table->GetRows(true);
    // Four rows are expected in this order: two subheadings, first the drive's values and then
    // their titles, next a data row starting with -1 for the unset index, and the header row last.
    // The cells are read with at(), so a row that is too short throws instead of being read past
    // its end.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0]->IsSubheading());
    EXPECT_EQ(Cells(rows[0]).at(1), "/dev/sg0");
    EXPECT_TRUE(rows[1]->IsSubheading());
    EXPECT_EQ(Cells(rows[1]).at(1), "Model");
    EXPECT_FALSE(rows[2]->IsSubheading());
    EXPECT_FALSE(rows[2]->IsHeader());
    EXPECT_EQ(Cells(rows[2]).at(0), "-1");
    EXPECT_TRUE(rows[3]->IsHeader());
    EXPECT_EQ(Cells(rows[3]).at(0), "Index");
}

// The default text tells a key that was not written from one written with an empty value. Without
// a parent adapter, adapter_path gives "<absent>"; with one that has no path it gives "".
std::string Get(const boost::property_tree::ptree& node, const std::string& key)
{
    return node.get<std::string>(key, "<absent>");
}

TEST(DriveExportTest, WritesADriveNodeWithNeutralValues)
{
    Drive drive;
    drive.GetAttributes()->Add(new Attribute(DevAttr::Product, std::string("Olvast SLC")));
    drive.GetAttributes()->Add(new Attribute(DevAttr::Vexel, true));
    boost::property_tree::ptree tree;
    drive.WriteTo(tree);
    // The second call must append another node and not overwrite the first, as several drives
    // share one tree. Both nodes come from the same drive, so it does not matter which one
    // get_child returns.
    drive.WriteTo(tree);
    EXPECT_EQ(tree.count("drive"), 2u);
    const boost::property_tree::ptree& node = tree.get_child("drive");
    // The key is the reverse of ControllerIDEMode: the missing attribute gives "yes" here, and the
    // next test sets it to true and gets "no".
    EXPECT_EQ(Get(node, "ahci_mode"), "yes");
    EXPECT_EQ(Get(node, "adapter_name"), "<absent>");
    EXPECT_EQ(Get(node, "adapter_path"), "<absent>");
    EXPECT_EQ(Get(node, "adapter_port"), "<absent>");
    EXPECT_EQ(Get(node, "maximum_lba"), "-1");
    EXPECT_EQ(Get(node, "physical_size"), "-1");
    EXPECT_EQ(Get(node, "life_supported"), "no");
    EXPECT_EQ(Get(node, "vexel"), "yes");
    EXPECT_EQ(Get(node, "raid_member"), "no");
    EXPECT_EQ(Get(node, "index"), "-1");
    EXPECT_EQ(Get(node, "raid_member_count"), "0");
    EXPECT_EQ(Get(node, "command_path"), "None");
    // A missing major version reads -1, which is not 0.
    EXPECT_EQ(Get(node, "driver_version"), "-1.-1");
    // Keys in their order.
    std::vector<std::string> keys;
    // A property tree keeps its children in the order they were added, so this walk sees the order
    // of writing. The size check below guards the access to the first and last key.
    for (const auto& child : node)
        keys.push_back(child.first);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "model");
    EXPECT_EQ(keys.back(), "namespace_id");
}

TEST(DriveExportTest, AParentAdapterIsNamedAndADriverVersionOfZeroIsLeftOut)
{
    // Declared before the drive, which is given its address as parent, so the adapter outlives the
    // drive.
    Adapter_Tarn adapter(1);
    Drive drive;
    drive.SetParent(&adapter);
    drive.GetAttributes()->Add(new Attribute(DevAttr::DriverMajorVersion, static_cast<int32_t>(0)));
    drive.GetAttributes()->Add(new Attribute(DevAttr::ControllerIDEMode, true));
    drive.GetAttributes()->Add(new Attribute(DevAttr::MaximumLBA, static_cast<uint64_t>(1953525167)));
    drive.GetMemberDrives()->push_back(new ScriptedDrive("/dev/sg1", "M", "S"));
    boost::property_tree::ptree tree;
    drive.WriteTo(tree);
    const boost::property_tree::ptree& node = tree.get_child("drive");
    EXPECT_EQ(Get(node, "adapter_name"), "Tarn Device - #1");
    // The adapter has neither path nor port, yet both keys are written, as "" and -1, because
    // there is a parent.
    EXPECT_EQ(Get(node, "adapter_path"), "");
    EXPECT_EQ(Get(node, "adapter_port"), "-1");
    // A major version of 0 drops the whole key, unlike the missing one in the test above, which is
    // written as -1.-1.
    EXPECT_EQ(Get(node, "driver_version"), "<absent>");
    EXPECT_EQ(Get(node, "ahci_mode"), "no");
    EXPECT_EQ(Get(node, "maximum_lba"), "1953525167");
    // Counted from the member list; no attribute gives this number.
    EXPECT_EQ(Get(node, "raid_member_count"), "1");
}

} // namespace
