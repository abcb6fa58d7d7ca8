/*
 * Exercises the drive and volume lists of an adapter: filling, merging, collecting, removing,
 * tabulating and exporting them. Each test builds a small concrete adapter on the stack and puts
 * heap devices into its lists, which the adapter then owns. Results are read back as device paths
 * in list order, so a comparison covers both content and order. Where ownership matters, the
 * drives share a counter that goes up with each deletion.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/DevAttr.h"
#include "DeviceTestHelpers.h"

namespace
{

using namespace DeviceManagement;
using DeviceTest::PlainDevice;
using DeviceTest::ScriptedDrive;

// Smallest concrete adapter. Its scan does nothing, so the lists hold just what a test puts there,
// and its fixed type and identifier reappear in the table and export tests.
class TestAdapter : public Adapter
{
public:
    TestAdapter() { SetType("test"); }
    TestAdapter* Clone() const override { return new TestAdapter(); }
    std::string GetIdentifier() const override { return "TEST-1"; }
    void ScanDrives(const DeviceOptions&, Adapter*, AdapterManager*) override {}
    int32_t ResetAdapter() override { return 0; }
};

std::vector<std::string> Paths(const std::vector<Device*>& devices)
{
    std::vector<std::string> paths;
    for (const Device* device : devices)
        paths.push_back(device->GetStringAttribute(DevAttr::DevicePath));
    return paths;
}

// Sets only the switch that AddDrives reads to choose between replacing (true) and merging
// (false); the other options keep their defaults.
DeviceOptions Replacing(bool replace)
{
    DeviceOptions options;
    options.ReplaceDriveLists = replace;
    return options;
}

TEST(AdapterTest, ANewAdapterHasItsKindPortAndEmptyLists)
{
    TestAdapter adapter;
    EXPECT_EQ(adapter.GetDeviceKind(), DeviceKind::Adapter);
    EXPECT_EQ(adapter.GetInt32Attribute(DevAttr::SCSIPortNumber), -1);
    EXPECT_TRUE(adapter.GetDriveList().empty());
    EXPECT_TRUE(adapter.GetVolumeList().empty());
    EXPECT_EQ(adapter.GetParent(), nullptr);
    EXPECT_EQ(adapter.GetType(), "test");
    EXPECT_EQ(adapter.ResetAdapter(), 0);
}

TEST(AdapterTest, TheDestructorDeletesBothLists)
{
    // Declared outside the inner block because the drives still write to it while the adapter's
    // destructor runs at the closing brace.
    int deletions = 0;
    {
        TestAdapter adapter;
        adapter.GetDriveList().push_back(new ScriptedDrive("/dev/sg0", "M", "A", true, &deletions));
        adapter.GetVolumeList().push_back(new ScriptedDrive("/dev/sg1", "M", "B", true, &deletions));
    }
    EXPECT_EQ(deletions, 2);
}

// Byte order puts a prefix before the longer name and sg10 before sg2, since '1' is less than '2'.
// Numeric order would swap those two.
TEST(AdapterTest, DriveOrderPutsMembersLastAndComparesPathsAsBytes)
{
    std::vector<Device*> found{
        new ScriptedDrive("/dev/sg2", "M", "1"),  new ScriptedDrive("/dev/sg10", "M", "2"),
        new ScriptedDrive("/dev/sg1", "M", "3"),  new ScriptedDrive("/dev/sg0", "M", "raid"),
        new ScriptedDrive("/dev/sg", "M", "4"),
    };
    // Without this flag /dev/sg0 would come second, right after /dev/sg; as a RAID member it goes
    // behind the drives that are not members.
    found[3]->GetAttributes()->Add(new Attribute(DevAttr::RAIDMember, true));
    TestAdapter adapter;
    adapter.AddDrives(found, adapter.GetDriveList(), Replacing(true));
    // The vector is emptied because its devices have passed to the adapter; a pointer left in it
    // would suggest a second owner.
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(Paths(adapter.GetDriveList()),
              (std::vector<std::string>{"/dev/sg", "/dev/sg1", "/dev/sg10", "/dev/sg2", "/dev/sg0"}));
}

// The path plays no part: sg0 and sg9 match. The serial is compared with case, so "SN" and "sn"
// are two drives.
TEST(AdapterTest, IsSameDriveNeedsTwoDrivesWithTheSameModelAndSerial)
{
    ScriptedDrive a("/dev/sg0", "Model", "SN");
    ScriptedDrive b("/dev/sg9", "Model", "SN");
    ScriptedDrive otherSerial("/dev/sg0", "Model", "sn");
    // Carries the same model and serial as the first drive, so only its being no drive can make
    // the comparison fail.
    PlainDevice plain;
    plain.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, std::string("Model")));
    plain.GetAttributes()->Add(new Attribute(DevAttr::SerialNumber, std::string("SN")));
    EXPECT_TRUE(Adapter::IsSameDrive(&a, &b));
    EXPECT_FALSE(Adapter::IsSameDrive(&a, &otherSerial));
    EXPECT_FALSE(Adapter::IsSameDrive(&a, &plain));
    EXPECT_FALSE(Adapter::IsSameDrive(&a, nullptr));
}

// One run of AddDrives. newAnswers needs an entry for each of newSerials, as the loop reads both
// with the same index.
struct MergeCase
{
    const char* name;
    bool replace;
    std::vector<std::string> oldSerials;       // old drives on /dev/old<i>
    std::vector<std::string> newSerials;       // new drives on /dev/sg<i>
    std::vector<bool> newAnswers;              // TestDevice of each new drive
    std::vector<std::string> expectedPaths;    // the list afterwards
    int expectedDeletions;
};

TEST(AdapterTest, AddDrivesReplacesOrMerges)
{
    // In "merge keeps a matched old drive", both new X drives give way to the old X and Gone has
    // no counterpart, which makes 3 deletions. In "merge appends an unknown drive that answers",
    // the new A duplicates an old drive and C does not answer, so 2 go and B is appended. When
    // merging, a drive that fails its test does not count as the first of its duplicates.
    const MergeCase cases[] = {
        {"replace with nothing", true, {"A", "B"}, {}, {}, {}, 2},
        {"merge with nothing", false, {"A", "B"}, {}, {}, {}, 2},
        {"replace keeps duplicates", true, {"A"}, {"X", "X"}, {true, true}, {"/dev/sg0", "/dev/sg1"}, 1},
        {"merge keeps the first duplicate that answers",
         false,
         {},
         {"X", "X", "X"},
         {false, true, true},
         {"/dev/sg1"},
         2},
        {"merge keeps a matched old drive", false, {"X", "Gone"}, {"X", "X"}, {true, true}, {"/dev/old0"}, 3},
        {"merge appends an unknown drive that answers",
         false,
         {"A"},
         {"A", "B", "C"},
         {true, true, false},
         {"/dev/old0", "/dev/sg1"},
         2},
    };
    for (const MergeCase& c : cases)
    {
        // Must outlive the adapter, whose destructor deletes the remaining drives at the end of
        // each pass and counts them here.
        int deletions = 0;
        TestAdapter adapter;
        for (size_t i = 0; i < c.oldSerials.size(); ++i)
            adapter.GetDriveList().push_back(
                new ScriptedDrive("/dev/old" + std::to_string(i), "M", c.oldSerials[i], true, &deletions));
        std::vector<Device*> found;
        for (size_t i = 0; i < c.newSerials.size(); ++i)
            found.push_back(
                new ScriptedDrive("/dev/sg" + std::to_string(i), "M", c.newSerials[i], c.newAnswers[i], &deletions));

        adapter.AddDrives(found, adapter.GetDriveList(), Replacing(c.replace));
        EXPECT_TRUE(found.empty()) << c.name;
        // Checked while the adapter is alive, so the count covers the drives AddDrives dropped and
        // not those still listed.
        EXPECT_EQ(deletions, c.expectedDeletions) << c.name;
        std::vector<std::string> paths;
        // The cast is valid because this test puts nothing but ScriptedDrive objects into the list
        // and the found vector.
        for (const Device* device : adapter.GetDriveList())
            paths.push_back(static_cast<const ScriptedDrive*>(device)->tag);
        EXPECT_EQ(paths, c.expectedPaths) << c.name;
    }
}

TEST(AdapterTest, AMatchedOldDriveIsRefreshedFromEachTwinInOrder)
{
    TestAdapter adapter;
    auto* old = new ScriptedDrive("/dev/old", "M", "X");
    adapter.GetDriveList().push_back(old);
    // Given in reverse path order. The old drive must still be updated from sg1 first and sg2
    // second, which shows that the new drives are sorted before they are merged.
    std::vector<Device*> found{new ScriptedDrive("/dev/sg2", "M", "X"), new ScriptedDrive("/dev/sg1", "M", "X")};
    adapter.AddDrives(found, adapter.GetDriveList(), Replacing(false));
    ASSERT_EQ(adapter.GetDriveList().size(), 1u);
    EXPECT_EQ(adapter.GetDriveList().front(), old);
    EXPECT_EQ(old->updatedFrom, (std::vector<std::string>{"/dev/sg1", "/dev/sg2"}));
}

TEST(AdapterTest, MergingAppendsANonDriveWithoutATestAndDropsOldNonDrives)
{
    TestAdapter adapter;
    adapter.GetDriveList().push_back(new PlainDevice());
    std::vector<Device*> found{new PlainDevice()};
    // Saved before the call, because AddDrives empties the vector.
    Device* fresh = found.front();
    adapter.AddDrives(found, adapter.GetDriveList(), Replacing(false));
    ASSERT_EQ(adapter.GetDriveList().size(), 1u);
    EXPECT_EQ(adapter.GetDriveList().front(), fresh);
}

// By default each drive is followed at once by its members, and the volume list is left out. With
// the flag set, members are left out and the volume list follows the drives.
TEST(AdapterTest, CollectDrivesListsMembersOrVolumes)
{
    TestAdapter adapter;
    auto* volume = new ScriptedDrive("/dev/sg0", "V", "1");
    volume->GetMemberDrives()->push_back(new ScriptedDrive("/dev/m0", "M", "m0"));
    volume->GetMemberDrives()->push_back(new ScriptedDrive("/dev/m1", "M", "m1"));
    adapter.GetDriveList().push_back(volume);
    adapter.GetDriveList().push_back(new ScriptedDrive("/dev/sg1", "D", "2"));
    adapter.GetVolumeList().push_back(new ScriptedDrive("/dev/p0", "P", "3"));

    std::vector<Device*> members;
    adapter.CollectDrives(members);
    EXPECT_EQ(Paths(members), (std::vector<std::string>{"/dev/sg0", "/dev/m0", "/dev/m1", "/dev/sg1"}));
    std::vector<Device*> volumes;
    adapter.CollectDrives(volumes, true);
    EXPECT_EQ(Paths(volumes), (std::vector<std::string>{"/dev/sg0", "/dev/sg1", "/dev/p0"}));
}

TEST(AdapterTest, RemoveDeviceDeletesOnlyAListedDevice)
{
    int deletions = 0;
    TestAdapter adapter;
    auto* first = new ScriptedDrive("/dev/sg0", "M", "1", true, &deletions);
    adapter.GetDriveList().push_back(first);
    adapter.GetDriveList().push_back(new ScriptedDrive("/dev/sg1", "M", "2", true, &deletions));
    // Lives on the stack, so deleting it would be undefined behaviour; RemoveDevice has to find a
    // device in its lists before it deletes it.
    ScriptedDrive stranger("/dev/sg9", "M", "9");
    adapter.RemoveDevice(&stranger);
    adapter.RemoveDevice(nullptr);
    EXPECT_EQ(deletions, 0);
    adapter.RemoveDevice(first);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(Paths(adapter.GetDriveList()), (std::vector<std::string>{"/dev/sg1"}));
}

// Turns the table into plain strings for comparison. Trailing empty cells are cut, so {"",
// "Drive", "", ""} becomes {"", "Drive"}, while leading empty cells stay and keep the columns in
// place.
std::vector<std::vector<std::string>> Rows(TextTable& table)
{
    std::vector<std::vector<std::string>> rows;
    for (const TextRow* row : table.GetRows(true))
    {
        std::vector<std::string> cells;
        for (int i = 0; i < row->GetCellCount(); ++i)
            cells.push_back(row->GetCell(i)->GetText());
        while (!cells.empty() && cells.back().empty())
            cells.pop_back();
        rows.push_back(cells);
    }
    return rows;
}

// With no devices the type gets a row of its own. A list holding only a non-drive gives just the
// headings, and with several drives the type stands in the first row alone.
TEST(AdapterTest, TheInformationTableShowsTheTypeOnceAndOnlyDrives)
{
    using Table = std::vector<std::vector<std::string>>;
    const std::vector<std::string> heading1{"", "Drive"};
    const std::vector<std::string> heading2{"Type", "Model", "Serial", "Firmware"};
    {
        TestAdapter adapter;
        std::unique_ptr<TextTable> table(adapter.GetInformationTable());
        EXPECT_EQ(Rows(*table), (Table{heading1, heading2, {"test"}}));
    }
    {
        TestAdapter adapter;
        adapter.GetDriveList().push_back(new PlainDevice());
        std::unique_ptr<TextTable> table(adapter.GetInformationTable());
        EXPECT_EQ(Rows(*table), (Table{heading1, heading2}));
    }
    {
        TestAdapter adapter;
        adapter.GetDriveList().push_back(new ScriptedDrive("/dev/sg0", "M1", "S1"));
        adapter.GetDriveList().push_back(new ScriptedDrive("/dev/sg1", "M2", "S2"));
        // Only the second drive has firmware, so the first drive's row ends at its serial once
        // trimmed.
        adapter.GetDriveList().back()->GetAttributes()->Add(new Attribute(DevAttr::Firmware, std::string("F2")));
        std::unique_ptr<TextTable> table(adapter.GetInformationTable());
        EXPECT_EQ(Rows(*table), (Table{heading1, heading2, {"test", "M1", "S1"}, {"", "M2", "S2", "F2"}}));
    }
}

TEST(AdapterTest, TheExportNodeHoldsTheDrivesButNotTheVolumes)
{
    TestAdapter adapter;
    adapter.GetDriveList().push_back(new ScriptedDrive("/dev/sg0", "M1", "S1"));
    adapter.GetVolumeList().push_back(new ScriptedDrive("/dev/sg1", "M2", "S2"));
    boost::property_tree::ptree tree;
    adapter.WriteTo(tree);
    const boost::property_tree::ptree& node = tree.get_child("adapter");
    EXPECT_EQ(node.get<std::string>("type"), "test");
    EXPECT_EQ(node.get<std::string>("identifier"), "TEST-1");
    const boost::property_tree::ptree& drives = node.get_child("drives");
    // Stops the test before the lookup below, which would throw without a drive node. An exported
    // volume under the same key would make the count 2.
    ASSERT_EQ(drives.count("drive"), 1u);
    EXPECT_EQ(drives.get<std::string>("drive.serial"), "S1");
}

} // namespace
