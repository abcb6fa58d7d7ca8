#pragma once

#include <cctype>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"

// The readiness table of an erasing feature: one row per check, in the order the feature asks
// them, each a drive that fails that check with the status the feature then reports, and one row
// for a drive that passes them all. A row type has at least
//     std::string name;
//     std::function<void(TestDrive&)> change; // what makes the drive fail the row's check
//     Partitions shown;                       // what the kernel shows of the drive's partitions
//     std::string apartFrom;                  // the row above that cannot share its drive
// A row is pinned by two drives: one failing its check alone (a dropped row then gives the next
// status, or readiness), and one failing its check and every later one as well (a row asked
// after a later one then gives the later status). Some failures cannot hold on one drive with an
// earlier one: another answer of the same check (a frozen drive whose standby fails is no longer
// the frozen drive that gives 12), or a drive that no longer answers as that row's drive must
// (without its ATA command set a RAID member cannot be asked whether it is there). Such a row
// names that earlier row in `apartFrom`, and the drives of that row and the rows above it leave
// it out.
namespace MaintenanceTest
{

// The row of the tables that need nothing of their own.
struct ReadinessRow
{
    std::string name;
    std::function<void(TestDrive&)> change;
    int status;
    Partitions shown = Partitions::None;
    std::string apartFrom = "";
};

// A drive that does not answer the connection test: neither its path nor, as a RAID member, an
// IDENTIFY DEVICE through the controller.
inline void NoAnswer(TestDrive& drive)
{
    drive.Sim()->SetTestDeviceResult(false);
    if (drive.ata != nullptr)
        drive.ata->AddReply({0xEC}, QuillonTest::SimAtaReply::Abort());
}

// A drive made for one row: the changes to apply in order and what the kernel shows.
struct ReadinessDrive
{
    std::string label;
    std::vector<std::function<void(TestDrive&)>> changes;
    Partitions shown = Partitions::None;

    void Prepare(TestDrive& drive) const
    {
        for (const auto& change : changes)
            change(drive);
    }
};

// The index of the row named `name`; a name that is in no row fails the test.
template <class Row, size_t Count>
size_t IndexOf(const Row (&rows)[Count], const std::string& name)
{
    for (size_t i = 0; i < Count; ++i)
    {
        if (rows[i].name == name)
            return i;
    }
    ADD_FAILURE() << "no row named " << name;
    return Count;
}

template <class Row>
bool PassesEveryCheck(const Row& row)
{
    return !row.change && row.shown == Partitions::None;
}

// The drives that pin row `index` of `rows`: the one failing its check alone and, unless the row
// passes every check, the one failing every later check too.
template <class Row, size_t Count>
std::vector<ReadinessDrive> DrivesFor(const Row (&rows)[Count], size_t index)
{
    const Row& row = rows[index];
    ReadinessDrive alone{"fails only this check", {}, row.shown};
    if (row.change)
        alone.changes.push_back(row.change);
    std::vector<ReadinessDrive> drives{alone};
    if (PassesEveryCheck(row))
        return drives;

    ReadinessDrive all = alone;
    all.label = "fails this check and every later one";
    for (size_t later = index + 1; later < Count; ++later)
    {
        if (!rows[later].apartFrom.empty() && index <= IndexOf(rows, rows[later].apartFrom))
            continue;
        if (rows[later].change)
            all.changes.push_back(rows[later].change);
        if (all.shown == Partitions::None)
            all.shown = rows[later].shown;
    }
    drives.push_back(all);
    return drives;
}

// The body of a table's test: each drive that pins row `index`, made on a kernel that shows its
// partitions for the drive's own protocol, handed to `run`, which constructs the feature on it,
// checks what the drive must not have been sent and returns the feature's status; that status
// must be the row's.
template <class Row, size_t Count, class Run>
void CheckRow(const Row (&rows)[Count], size_t index, Kind kind, Run run)
{
    for (const ReadinessDrive& made : DrivesFor(rows, index))
    {
        SCOPED_TRACE(made.label);
        Kernel kernel(kind == Kind::Nvme ? Partitions::None : made.shown,
                      kind == Kind::Nvme ? made.shown : Partitions::None);
        TestDrive drive(kind);
        made.Prepare(drive);
        EXPECT_EQ(run(drive), rows[index].status);
    }
}

// The parameters of a table's test: the index of each row.
template <class Row, size_t Count>
auto RowIndices(const Row (&)[Count])
{
    return ::testing::Range(size_t{0}, Count);
}

// Test names from the rows' names.
template <class Row, size_t Count>
auto RowNames(const Row (&rows)[Count])
{
    return [&rows](const ::testing::TestParamInfo<size_t>& info)
    {
        std::string name;
        for (char ch : rows[info.param].name)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    };
}

} // namespace MaintenanceTest
