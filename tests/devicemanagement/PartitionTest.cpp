/*
 * Checks how Partition detects its file system, reports space, renders itself as text and derives
 * its identifier, using a mount table in a scratch file instead of real mounts. Partition reads
 * that file and mounts through the operations object in its MountSetup; TableMounts rewrites the
 * same file on each successful mount or unmount, so its changes are what Partition sees next.
 * Construction already runs detection, so a test must prepare the table, the folder and the
 * switches of the fake before it calls Make(). The call counters then show whether each mount was
 * undone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/MountOperations.h"
#include "core/RootFolderMountOperations.h"
#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/Partition.h"
#include "tests/support/ScratchFolderMounts.h"
#include "DeviceTestHelpers.h"

namespace
{

using namespace DeviceManagement;
using DeviceTest::ScratchFolder;

// Mounts that only write the mount table: the folder is real, the file system is the one the
// scratch folder lives on, and nothing needs root.
class TableMounts : public QuillonTest::ScratchFolderMounts
{
public:
    // Saving at once creates an empty table, so the file exists before a Partition reads it.
    explicit TableMounts(std::string mountInfoPath) : mountInfoPath_(std::move(mountInfoPath)) { Save(); }

    // Counts the attempt before deciding its outcome, so a refused mount raises the counter too
    // but leaves the table unchanged.
    bool MountReadOnly(const std::string& device, const std::string& folder) override
    {
        ++mounts;
        if (!mountSucceeds)
            return false;
        AddEntry(device, folder, fileSystem);
        return true;
    }
    // Drops all rows for the folder, whatever their device, and returns true even when none
    // matched. Tests therefore judge by the counters and Entries(), not by the result.
    bool Unmount(const std::string& folder) override
    {
        ++unmounts;
        std::vector<Entry> kept;
        for (const Entry& entry : entries_)
            if (entry.folder != folder)
                kept.push_back(entry);
        entries_ = kept;
        Save();
        return true;
    }

    // Something mounted without this object.
    void AddEntry(const std::string& device, const std::string& folder, const std::string& type)
    {
        // Goes round the counters, so a test can prepare a mounted folder and still expect mounts
        // to be 0.
        entries_.push_back({device, folder, type});
        Save();
    }
    size_t Entries() const { return entries_.size(); }

    // Read on each MountReadOnly call, so a test can let detection succeed and make later mounts
    // fail.
    bool mountSucceeds = true;
    std::string fileSystem = "ext4";
    int mounts = 0;
    int unmounts = 0;

private:
    struct Entry
    {
        std::string device;
        std::string folder;
        std::string type;
    };
    void Save() const
    {
        std::ostringstream text;
        // Restarts on each save, which keeps the ids unique within one table. A first row reads
        // "100 1 8:1 / <folder> ro,nosuid,nodev,noexec - ext4 /dev/sda1 ro"; the file system type
        // and the device follow the lone dash.
        int id = 100;
        for (const Entry& entry : entries_)
            text << id++ << " 1 8:1 / " << entry.folder << " ro,nosuid,nodev,noexec - " << entry.type << " "
                 << entry.device << " ro\n";
        // The temporary stream truncates the file and closes it at the end of the statement, so
        // the next reader finds the whole new table.
        std::ofstream(mountInfoPath_) << text.str();
    }

    std::string mountInfoPath_;
    std::vector<Entry> entries_;
};

class PartitionTest : public ::testing::Test
{
protected:
    // Uses scratch while initialising mounts, which works only because scratch is declared first.
    // The file name must match setup.mountInfoPath below, or Partition would read a table that the
    // fake never writes.
    PartitionTest() : mounts(scratch.File("mountinfo"))
    {
        setup.folder = scratch.File("mnt");
        setup.mountInfoPath = scratch.File("mountinfo");
        setup.operations = &mounts;
    }

    // Uses the setup as it stands at the call, so a test that needs another folder changes it
    // beforehand.
    std::unique_ptr<Partition> Make(const std::string& path = "/dev/sda1")
    {
        return std::make_unique<Partition>(path, setup);
    }

    // Takes ownership of the table and returns the texts of its single data row. The row count is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value; the
    // loop condition then keeps an empty table from being dereferenced.
    std::vector<std::string> DataCells(const Partition& partition)
    {
        std::unique_ptr<TextTable> table(partition.GetInformationTable());
        std::vector<std::string> cells;
        const TextTable::RowList rows = table->GetDataRows();
        EXPECT_EQ(rows.size(), 1u);
        for (int i = 0; !rows.empty() && i < rows.front()->GetCellCount(); ++i)
            cells.push_back(rows.front()->GetCell(i)->GetText());
        return cells;
    }

    // Declared before mounts so that it is built first and destroyed last.
    ScratchFolder scratch;
    TableMounts mounts;
    Partition::MountSetup setup;
};

// The one mount made during construction must leave no trace: the row is gone, and so is the
// folder.
TEST_F(PartitionTest, DetectsTheFileSystemAndUndoesItsMount)
{
    auto partition = Make();
    EXPECT_EQ(partition->GetFileSystem(), "ext4");
    EXPECT_EQ(mounts.mounts, 1);
    EXPECT_EQ(mounts.unmounts, 1);
    EXPECT_EQ(mounts.Entries(), 0u);
    EXPECT_FALSE(mounts.Exists(setup.folder));
    EXPECT_EQ(partition->GetPath(), "/dev/sda1");
    EXPECT_EQ(partition->GetNumber(), -1);
    EXPECT_FALSE(partition->IsOSPartition());
    EXPECT_FALSE(partition->GetState());
}

TEST_F(PartitionTest, APartitionThatDoesNotMountIsUnknown)
{
    // Has to precede Make(), because the constructor is what tries the mount.
    mounts.mountSucceeds = false;
    auto partition = Make();
    EXPECT_EQ(partition->GetFileSystem(), "");
    EXPECT_EQ(partition->GetFreeSpace(), -1);
    EXPECT_EQ(partition->GetLogicalSize(), -1);
    EXPECT_EQ(partition->GetUsedSpace(), -1);
    // Unknown sizes are -1, yet the percentage is 0.0. Dividing them blindly would give -1 / -1, a
    // misleading 100 percent.
    EXPECT_EQ(partition->GetFreePercentage(), 0.0);
    EXPECT_EQ(DataCells(*partition), (std::vector<std::string>{"", "/dev/sda1", "Unknown / Unknown", ""}));
    // A mount that failed must not be undone, since an unmount could hit something else on that
    // folder.
    EXPECT_EQ(mounts.unmounts, 0);
}

TEST_F(PartitionTest, WhatElseIsMountedOnTheFolderIsNeitherReportedNorUnmounted)
{
    mounts.MakeDirectory(setup.folder);
    // The folder matches but the device is not /dev/sda1, so neither the type xfs nor the space of
    // this mount may be credited to the partition.
    mounts.AddEntry("/dev/sdz9", setup.folder, "xfs");
    auto partition = Make();
    EXPECT_EQ(partition->GetFileSystem(), "");
    EXPECT_EQ(partition->GetFreeSpace(), -1);
    EXPECT_EQ(mounts.mounts, 0);
    EXPECT_EQ(mounts.unmounts, 0);
    EXPECT_EQ(mounts.Entries(), 1u);
}

TEST_F(PartitionTest, AnEarlierMountOfTheSamePartitionIsUsedAndKept)
{
    mounts.MakeDirectory(setup.folder);
    // The type differs from the fake's ext4, so reading vfat proves that the existing row was used
    // and no new mount made.
    mounts.AddEntry("/dev/sda1", setup.folder, "vfat");
    auto partition = Make();
    EXPECT_EQ(partition->GetFileSystem(), "vfat");
    EXPECT_GE(partition->GetFreeSpace(), 0);
    EXPECT_GT(partition->GetLogicalSize(), 0);
    EXPECT_EQ(mounts.mounts, 0);
    EXPECT_EQ(mounts.unmounts, 0);
    EXPECT_EQ(mounts.Entries(), 1u);
}

// The numbers come from the real file system under the scratch folder, so only their ranges and
// relations can be checked.
TEST_F(PartitionTest, SpaceQueriesMountAgainAndReportTheFolder)
{
    auto partition = Make();
    const int64_t free = partition->GetFreeSpace();
    const int64_t total = partition->GetLogicalSize();
    EXPECT_GE(free, 0);
    EXPECT_GE(total, free);
    EXPECT_GE(partition->GetUsedSpace(), 0);
    // One mount for detection plus one for each of the three space queries. GetUsedSpace therefore
    // gets both of its figures from a single mount.
    EXPECT_EQ(mounts.mounts, 4);
    EXPECT_EQ(mounts.unmounts, 4);
    const double percentage = partition->GetFreePercentage();
    EXPECT_GE(percentage, 0.0);
    EXPECT_LE(percentage, 100.0);
    const std::vector<std::string> cells = DataCells(*partition);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_NE(cells[2].find(" / "), std::string::npos);
    EXPECT_EQ(cells[2].find("Unknown"), std::string::npos);
    EXPECT_EQ(cells[3], "ext4");
}

// The percentage is the free share: on a nearly empty file system (the shared-memory tmpfs,
// where nothing of this test is kept) it is close to 100, never the used share close to 0.
TEST_F(PartitionTest, TheFreePercentageIsTheFreeShareOfTheTotal)
{
    const TempDirectory shared("/dev/shm");
    ASSERT_FALSE(shared.Path().empty()) << "no writable /dev/shm";
    // Moves only the mount folder to shared memory, so the space queries measure that file system;
    // the mount table stays in the scratch folder.
    setup.folder = shared.File("mnt");
    auto partition = Make();
    const int64_t free = partition->GetFreeSpace();
    const int64_t used = partition->GetUsedSpace();
    const int64_t total = partition->GetLogicalSize();
    const double percentage = partition->GetFreePercentage();
    const int64_t whole = partition->GetFreePercentageInteger();
    ASSERT_GT(total, 0);
    // Without this the test could not tell the two shares apart: with 90 of 100 free they are 90
    // and 10, but at half full both are 50.
    ASSERT_GT(free, used) << "the shared-memory file system is expected to be mostly free";
    EXPECT_NEAR(percentage, 100.0 * static_cast<double>(free) / static_cast<double>(total), 0.5);
    EXPECT_GT(percentage, 50.0);
    // Each call reads the shared file system afresh, and other programs use it meanwhile: the
    // whole number is the truncated share of its own reading, so it lies within one point of the
    // other reading, never above 100.
    EXPECT_NEAR(static_cast<double>(whole), percentage, 1.0);
    EXPECT_GE(whole, 0);
    EXPECT_LE(whole, 100);
}

TEST_F(PartitionTest, TheOperatingSystemPartitionIsMarkedWithAStar)
{
    auto partition = Make("/dev/nvme0n1p2");
    partition->SetOSPartition(true);
    // Refusing mounts only after detection turns the sizes into fixed text that can be compared
    // exactly, while the type already learnt stays ext4.
    mounts.mountSucceeds = false;
    EXPECT_EQ(DataCells(*partition).at(1), "/dev/nvme0n1p2*");
    // The index cell is empty, so the line starts with the delimiter. Passing false leaves out the
    // header, whose names are quoted while the data cells are not.
    EXPECT_EQ(partition->ToDelimitedText("|", false), "|/dev/nvme0n1p2*|Unknown / Unknown|ext4");
    EXPECT_EQ(partition->ToDelimitedText(false), ",/dev/nvme0n1p2*,Unknown / Unknown,ext4");
    EXPECT_EQ(partition->ToDelimitedText(),
              "'Index','Partition','Free / Total','Type'\n,/dev/nvme0n1p2*,Unknown / Unknown,ext4");
}

TEST_F(PartitionTest, CloneDetectsAgainAndKeepsWhatWasLearnt)
{
    auto partition = Make();
    partition->SetOSPartition(true);
    partition->SetState(true);
    partition->SetNumber(3);
    // Differs from the ext4 that the clone detects for itself, so the check below fails if the
    // copied value does not win over the detected one.
    partition->SetFileSystem("btrfs");
    std::unique_ptr<Partition> clone(partition->Clone());
    // One mount for the original and one for the clone, which shows that the clone works through
    // the same mount operations.
    EXPECT_EQ(mounts.mounts, 2);
    EXPECT_EQ(clone->GetPath(), "/dev/sda1");
    EXPECT_EQ(clone->GetFileSystem(), "btrfs");
    EXPECT_TRUE(clone->IsOSPartition());
    EXPECT_TRUE(clone->GetState());
    EXPECT_EQ(clone->GetNumber(), 3);
}

// Names match by case, and a path matches only as a whole: /dev/sda10 starts with /dev/sda1, and
// /dev/sda is the start of it, so a prefix comparison in either direction would fail.
TEST_F(PartitionTest, FileSystemNamesAndPathsCompareExactly)
{
    auto partition = Make("/dev/sda1");
    struct
    {
        const char* fileSystem;
        bool ntfs;
        bool raw;
    } names[] = {{"NTFS", true, false}, {"ntfs", false, false}, {"RAW", false, true}, {"raw", false, false}};
    for (const auto& name : names)
    {
        partition->SetFileSystem(name.fileSystem);
        EXPECT_EQ(partition->IsNtfs(), name.ntfs) << name.fileSystem;
        EXPECT_EQ(partition->IsRaw(), name.raw) << name.fileSystem;
    }
    EXPECT_TRUE(partition->IsPath("/dev/sda1"));
    EXPECT_FALSE(partition->IsPath("/dev/sda10"));
    EXPECT_FALSE(partition->IsPath("/dev/sda"));
    EXPECT_FALSE(partition->IsPath(""));
}

TEST_F(PartitionTest, TheMessageFormCarriesTheIdentifierOfThePathOnTheDrive)
{
    // Fixes the sizes at -1 and leaves the type empty, so the message does not depend on the
    // machine.
    mounts.mountSucceeds = false;
    auto partition = Make("/dev/sdb3");
    Drive drive;
    drive.GetAttributes()->Add(new Attribute(DevAttr::SerialNumber, std::string("SN42")));
    drive.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, std::string("Model 7")));
    std::unique_ptr<XmlMessaging::Object> object(partition->ToXmlObject(&drive));
    EXPECT_EQ(object->GetProperty("name"), "Partition");
    EXPECT_EQ(object->GetProperty("direction"), "io");
    std::vector<std::string> names;
    for (const XmlMessaging::Property* property : object->Properties)
        names.push_back(property->GetProperty("name") + "=" + property->Value);
    // Comparing the whole list also pins the number and order of the properties. The identifier
    // combines the drive's serial and model number with the partition path.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Path=/dev/sdb3", "LogicalSize=-1", "FreeSpace=-1", "UsedSpace=-1", "FreePercentage=0",
                         "Type=", "Id=" + std::to_string(Partition::MakeIdentifier("SN42", "Model 7", "/dev/sdb3"))}));
}

// Starting from h = 0, each character c gives h ^= c + 0x9E3779B9 + (h << 6) + (h >> 2) in 64
// bits, so empty input stays 0 and "a" (97) gives 0x9E377A1A. Byte 0xff counts as -1; read as 255
// it would give 0x9E377AB8 instead of 0x9E3779B8.
TEST(PartitionIdentifierTest, CombinesTheCharactersAsSignedBytes)
{
    struct
    {
        const char* serial;
        const char* model;
        const char* path;
        uint64_t expected;
    } cases[] = {
        {"", "", "", 0},
        {"a", "", "", 97u + 0x9E3779B9u},
        {"", "", "\xff", 0x9E3779B8u}, // -1 widened, plus the constant, wraps
        // h1 = 0x9E377A1A; h2 = h1 ^ (98 + 0x9E3779B9 + (h1 << 6) + (h1 >> 2))
        {"a", "b", "", 0x9E377A1Au ^ (98u + 0x9E3779B9u + (0x9E377A1Aull << 6) + (0x9E377A1Aull >> 2))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Partition::MakeIdentifier(c.serial, c.model, c.path), c.expected) << c.serial << c.model;
    // The parts are joined without separators.
    EXPECT_EQ(Partition::MakeIdentifier("ab", "", ""), Partition::MakeIdentifier("a", "b", ""));
}

TEST(RootFolderMountOperationsTest, APartitionNeverMountsThroughALinkedFolder)
{
    ScratchFolder scratch;
    TableMounts inner(scratch.File("mountinfo"));
    const std::string target = scratch.File("elsewhere");
    // The link points to a real, usable directory, so a refusal can only come from the link itself
    // and not from a missing target.
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), scratch.File("mnt").c_str()), 0);
    RootFolderMountOperations guard(inner, getuid());
    Partition::MountSetup setup;
    setup.folder = scratch.File("mnt");
    setup.mountInfoPath = scratch.File("mountinfo");
    // Puts the guard between Partition and the counting fake, so inner.mounts staying 0 shows that
    // the request was stopped before it got through.
    setup.operations = &guard;
    Partition partition("/dev/sda1", setup);
    EXPECT_EQ(partition.GetFileSystem(), "");
    EXPECT_EQ(inner.mounts, 0);
    EXPECT_TRUE(inner.Exists(scratch.File("mnt"))); // the link is left as it was
}

// Looks at the setup without building a Partition, because construction would try a real mount.
// The operations are compared by address: it must be the shared guard object itself.
TEST(RootFolderMountOperationsTest, TheDefaultSetupIsTheGuardedTestFolder)
{
    const Partition::MountSetup setup = Partition::MountSetup::Default();
    EXPECT_EQ(setup.folder, "/mnt/VexelTestFolder");
    EXPECT_EQ(setup.mountInfoPath, "/proc/self/mountinfo");
    EXPECT_EQ(setup.operations, &RootFolderMountOperations::System());
}

} // namespace
