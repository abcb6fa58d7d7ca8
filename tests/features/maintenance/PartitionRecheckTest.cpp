/*
 * Builds each of four erasing features on a simulated ATA drive whose disk looks free, changes
 * what the simulated kernel shows, and only then calls Execute. An Erasing entry knows how to
 * construct its feature and how to recognise its erase in the drive's command log; a RecheckCase
 * joins such an entry with a change and the expected outcome. The outcome is read from two sides,
 * the feature's own answer and the commands that arrived, so a refusal reported after an erase was
 * sent still fails.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "cli/Function.h"

using namespace MaintenanceTest;

namespace
{

constexpr uint8_t Trim = 0x06;
constexpr uint8_t EraseUnit = 0xF4;
constexpr uint8_t SanitizeDevice = 0xB4;

// What the kernel shows between the feature's eligibility and its Execute.
enum class Meanwhile
{
    // The control case: the same feature then has to erase, which ties the refusals of the other
    // rows to the change.
    Nothing,
    PartitionAppears,
    TableUnreadable,
};

// An erasing feature on the drive, with the user's skip of the partition check (its "-force").
struct Erasing
{
    // Constructing the feature runs its eligibility, so the kernel and the drive must already look
    // as that first check should see them.
    std::function<std::unique_ptr<Function>(TestDrive&, bool skip)> make;
    // The erase commands the drive received.
    std::function<size_t(const TestDrive&)> erases;
};

// Shared by the secure erase and the format, both of which are expected to send this one command
// on the drive used here.
size_t EraseUnits(const TestDrive& drive)
{
    return WithOpcode(drive.ata->Commands(), EraseUnit).size();
}

const Erasing Trimming{[](TestDrive& d, bool skip)
                       { return std::make_unique<DataSetManagement>(&d, skip, 0, 8, nullptr); },
                       [](const TestDrive& d) { return WithOpcode(d.ata->Commands(), Trim).size(); }};
const Erasing SecureErasing{[](TestDrive& d, bool skip) { return std::make_unique<SecureErase>(&d, skip, nullptr); },
                            EraseUnits};
const Erasing Sanitizing{[](TestDrive& d, bool skip) { return std::make_unique<Sanitize>(&d, skip, false, nullptr); },
                         [](const TestDrive& d)
                         {
                             // Status queries use the same opcode with Features 0x00, so counting
                             // by opcode alone would take a poll for an erase.
                             size_t erases = 0;
                             for (const SimCommand& command : WithOpcode(d.ata->Commands(), SanitizeDevice))
                                 erases += command.Current().Features != 0x00 ? 1 : 0;
                             return erases;
                         }};
const Erasing Formatting{[](TestDrive& d, bool skip)
                         { return std::make_unique<Format>(&d, 0, 0, 0, 0, 0, 0, skip, nullptr); },
                         EraseUnits};

struct RecheckCase
{
    std::string name;
    const Erasing* feature;
    bool skip;
    Meanwhile meanwhile;
    // Serves three expectations: the return value of Execute, whether the state is Failed, and one
    // erase command or none.
    bool erased;
    int status;
};

class PartitionRecheck : public ::testing::TestWithParam<RecheckCase>
{
};

// The partition check runs again at Execute, right before the erase: a table that appeared since
// the eligibility, or one that cannot be read any more, stops the erase like a lost connection.
TEST_P(PartitionRecheck, JustBeforeTheErase)
{
    const RecheckCase& c = GetParam();
    NoSleep quiet;
    Kernel kernel;
    TestDrive drive(Kind::Ata);
    // The feature gets the drive's address and is declared after it, so it is destroyed before the
    // drive.
    std::unique_ptr<Function> feature = c.feature->make(drive, c.skip);
    // Without a passed eligibility, a refusal at Execute would prove nothing about the second
    // check.
    ASSERT_EQ(feature->GetStatus(), 1);
    if (c.meanwhile == Meanwhile::PartitionAppears)
        kernel.Show(Partitions::Some, Partitions::Some);
    else if (c.meanwhile == Meanwhile::TableUnreadable)
        kernel.kernel.RemoveEntry("/sys/class/scsi_generic/sg1");
    // Drops what the eligibility sent, so the count below covers Execute alone.
    drive.ata->ClearCommands();
    EXPECT_EQ(feature->Execute(), c.erased);
    EXPECT_EQ(feature->GetStatus(), c.status);
    // A trim that succeeds leaves the run state as it was; every refusal marks the run failed.
    EXPECT_EQ(feature->GetState() == FeatureState::Failed, !c.erased);
    // Exactly one, so an erase sent twice fails as well.
    EXPECT_EQ(c.feature->erases(drive), c.erased ? 1u : 0u);
}

// Each feature has four rows. With a partition appearing, the trim ends in 4 and sends nothing,
// but with its check skipped the same change gives 0 and one erase.
INSTANTIATE_TEST_SUITE_P(
    Features, PartitionRecheck,
    ::testing::Values(RecheckCase{"trim unchanged", &Trimming, false, Meanwhile::Nothing, true, 0},
                      RecheckCase{"trim partition appears", &Trimming, false, Meanwhile::PartitionAppears, false, 4},
                      RecheckCase{"trim table unreadable", &Trimming, false, Meanwhile::TableUnreadable, false, 4},
                      RecheckCase{"trim skipped check", &Trimming, true, Meanwhile::PartitionAppears, true, 0},
                      RecheckCase{"secure erase unchanged", &SecureErasing, false, Meanwhile::Nothing, true, 0},
                      RecheckCase{"secure erase partition appears", &SecureErasing, false,
                                  Meanwhile::PartitionAppears, false, 4},
                      RecheckCase{"secure erase table unreadable", &SecureErasing, false, Meanwhile::TableUnreadable,
                                  false, 4},
                      RecheckCase{"secure erase skipped check", &SecureErasing, true, Meanwhile::PartitionAppears,
                                  true, 0},
                      RecheckCase{"sanitize unchanged", &Sanitizing, false, Meanwhile::Nothing, true, 0},
                      RecheckCase{"sanitize partition appears", &Sanitizing, false, Meanwhile::PartitionAppears,
                                  false, 4},
                      RecheckCase{"sanitize table unreadable", &Sanitizing, false, Meanwhile::TableUnreadable, false,
                                  4},
                      RecheckCase{"sanitize skipped check", &Sanitizing, true, Meanwhile::PartitionAppears, true, 0},
                      RecheckCase{"format unchanged", &Formatting, false, Meanwhile::Nothing, true, 0},
                      RecheckCase{"format partition appears", &Formatting, false, Meanwhile::PartitionAppears, false,
                                  4},
                      RecheckCase{"format table unreadable", &Formatting, false, Meanwhile::TableUnreadable, false,
                                  4},
                      RecheckCase{"format skipped check", &Formatting, true, Meanwhile::PartitionAppears, true, 0}),
    CaseName<RecheckCase>);

} // namespace
