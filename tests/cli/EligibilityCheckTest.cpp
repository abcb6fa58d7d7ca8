#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FrameworkTestHelpers.h"
#include "cli/EligibilityCheck.h"

using namespace FrameworkTest;
namespace A = DeviceManagement::DevAttr;
using Check = EligibilityCheck::Check;

namespace
{

// A drive every shared check passes: it answers, it is the maker's, and it is nothing else.
void MakeEligible(TestDrive& drive)
{
    drive.SetBool(A::Vexel, true);
}

struct SharedCase
{
    std::string name;
    Check check;
    std::function<void(TestDrive&)> spoil;
};

class SharedChecks : public ::testing::TestWithParam<SharedCase>
{
};

TEST_P(SharedChecks, FailOnlyOnWhatTheyRead)
{
    const SharedCase& c = GetParam();
    const EligibilityCheck row(c.check, 77);
    TestDrive drive;
    MakeEligible(drive);
    EXPECT_FALSE(row.Fails(&drive));
    c.spoil(drive);
    EXPECT_TRUE(row.Fails(&drive));
    // Without a device nothing is known of it, so no shared check passes.
    EXPECT_TRUE(row.Fails(nullptr));
    EXPECT_EQ(row.GetCheck(), c.check);
    EXPECT_EQ(row.GetStatus(), 77);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SharedChecks,
    ::testing::Values(
        SharedCase{"no_answer", Check::NoDevice, [](TestDrive& d) { d.ata->SetTestDeviceResult(false); }},
        SharedCase{"raid_volume", Check::RAID, [](TestDrive& d) { d.SetBool(A::RAID, true); }},
        SharedCase{"not_the_makers", Check::NotMakers, [](TestDrive& d) { d.SetBool(A::Vexel, false); }},
        SharedCase{"makers_flag_missing", Check::NotMakers, [](TestDrive& d) { d.Remove(A::Vexel); }},
        SharedCase{"raid_member", Check::RAIDMember, [](TestDrive& d) { d.SetBool(A::RAIDMember, true); }},
        SharedCase{"storage_space", Check::StorageSpaceMember,
                   [](TestDrive& d) { d.SetBool(A::StorageSpaceMember, true); }},
        SharedCase{"fault", Check::Fault, [](TestDrive& d) { d.ata->SetDeviceFault(true); }},
        SharedCase{"error_text", Check::ErrorText, [](TestDrive& d) { d.Set(A::ErrorString, "Identify failed"); }}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return info.param.name; });

TEST(SharedChecks, ConnectionCheckWithoutPathFails)
{
    TestDrive drive(Protocol::None);
    MakeEligible(drive);
    EXPECT_TRUE(EligibilityCheck(Check::NoDevice, 4).Fails(&drive));
}

// Every feature reports the same status for a shared check, so the row names the check alone.
TEST(SharedChecks, EachCheckHasTheStatusEveryFeatureReports)
{
    const std::pair<Check, FeatureStatus> expected[] = {
        {Check::NoDevice, 4},   {Check::RAID, 97},  {Check::NotMakers, 45},  {Check::RAIDMember, 256},
        {Check::StorageSpaceMember, 152}, {Check::Fault, 189}, {Check::ErrorText, 253},
    };
    for (const auto& [check, status] : expected)
    {
        const EligibilityCheck row(check);
        EXPECT_EQ(row.GetCheck(), check);
        EXPECT_EQ(row.GetStatus(), status) << static_cast<int>(check);
    }
    // An own row built without its test has no shared status and never passes.
    const EligibilityCheck own(Check::Own);
    EXPECT_EQ(own.GetStatus(), 5);
    EXPECT_TRUE(own.Fails(nullptr));
}

// The partition answer becomes the erasing features' eligibility: only "none" lets them go on
// unasked; an answer the check does not know (a table it could not read) is never read as none.
TEST(PartitionGate, EachAnswerHasItsStatus)
{
    const std::pair<int32_t, FeatureStatus> expected[] = {
        {14, 1}, {13, 13}, {4, 4}, {128, 10}, {0, 10}, {1, 10}, {-5, 10},
    };
    for (const auto& [answer, status] : expected)
        EXPECT_EQ(EligibilityCheck::PartitionGate(answer), status) << answer;
}

TEST(OwnCheck, AnswersWhatItsTestSays)
{
    bool fails = false;
    const EligibilityCheck row([&fails] { return fails; }, 118);
    EXPECT_EQ(row.GetCheck(), Check::Own);
    EXPECT_FALSE(row.Fails(nullptr));
    fails = true;
    EXPECT_TRUE(row.Fails(nullptr));
    // A row without a test cannot vouch for the device.
    EXPECT_TRUE(EligibilityCheck(std::function<bool()>(), 3).Fails(nullptr));
}

// The runner walks the rows in their order and stops at the first that fails: the checks after it
// are never asked.
TEST(FirstFailing, StatusOfTheFirstFailingRowInOrder)
{
    TestDrive drive;
    MakeEligible(drive);
    std::vector<std::string> asked;
    auto own = [&asked](const std::string& name, bool fails)
    {
        return [&asked, name, fails]
        {
            asked.push_back(name);
            return fails;
        };
    };
    drive.SetBool(A::RAIDMember, true);
    const EligibilityCheck rows[] = {
        {Check::NoDevice, 4}, {own("first", false), 150}, {Check::RAID, 97},
        {Check::RAIDMember, 256}, {own("after", true), 118}, {Check::ErrorText, 253},
    };
    EXPECT_EQ(EligibilityCheck::FirstFailing(&drive, rows), 256);
    EXPECT_EQ(asked, std::vector<std::string>{"first"});

    asked.clear();
    drive.SetBool(A::RAIDMember, false);
    EXPECT_EQ(EligibilityCheck::FirstFailing(&drive, rows), 118);
    EXPECT_EQ(asked, (std::vector<std::string>{"first", "after"}));

    // A later failing row does not hide an earlier one.
    drive.Set(A::ErrorString, "x");
    drive.SetBool(A::RAID, true);
    EXPECT_EQ(EligibilityCheck::FirstFailing(&drive, rows), 97);
}

TEST(FirstFailing, ReadyWhenEveryRowPasses)
{
    TestDrive drive;
    MakeEligible(drive);
    const EligibilityCheck rows[] = {{Check::NoDevice, 4}, {Check::RAID, 97}, {Check::NotMakers, 45},
                                     {Check::RAIDMember, 256}, {Check::StorageSpaceMember, 152},
                                     {Check::Fault, 189}, {Check::ErrorText, 253}};
    EXPECT_EQ(EligibilityCheck::FirstFailing(&drive, rows), 1);
    EXPECT_EQ(EligibilityCheck::FirstFailing(&drive, rows, 0), 0);
    EXPECT_EQ(EligibilityCheck::FirstFailing(&drive, {}), 1);
    // No device stops at the connection row, whatever follows.
    EXPECT_EQ(EligibilityCheck::FirstFailing(nullptr, rows), 4);
}

} // namespace
