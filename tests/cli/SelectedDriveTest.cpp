#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/StatusCodes.h"
#include "cli/ZydCLI.h"
#include "support/FrontEndRun.h"
#include "support/TestAdapter.h"
#include "support/TestDrive.h"

namespace
{

using QuillonTest::TestDrive;

// The front end with the probe row, on a scan that finds one drive ("-drive_index 0").
class FrontEnd : public QuillonTest::FrontEndRun
{
public:
    explicit FrontEnd(std::vector<FeatureRow> rows) : FrontEndRun("quillon-selected-drive-no-root", rows) {}

    Outcome Run(const std::vector<std::string>& arguments)
    {
        return RunProgram(arguments, [](std::vector<DeviceManagement::Adapter*>& list) {
            list.push_back(new QuillonTest::TestAdapter("selected-drive-test", {new TestDrive()}));
        });
    }
};

// A probe entry in a settings entry's place: it asks the shared check the way the entries do and
// keeps the answers. "-probe" is its option, "-probe_unused" one the runs never give.
struct ProbeAnswers
{
    bool given = false;
    bool otherOption = false;
    bool emptyList = false;
    bool nullFront = false;
    // The form without a device list, as the table options ask it.
    bool givenWithoutList = false;
    bool otherOptionWithoutList = false;
    // The form that asks for no option, as the entries of several options ask it.
    bool named = false;
};
ProbeAnswers answers;

CLIParser* ProbeCLI()
{
    auto* parser = new CLIParser();
    parser->AddParameter(new CLIParameter("-probe", CLIType::Flag, CLIGroup::Feature, "Probe.", "-probe"));
    parser->AddParameter(
        new CLIParameter("-probe_unused", CLIType::Flag, CLIGroup::Feature, "Never given.", "-probe_unused"));
    return parser;
}

int ProbeRun(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    answers.given = SelectedDrive::NamedByOption(cli, "-probe", devices);
    answers.otherOption = SelectedDrive::NamedByOption(cli, "-probe_unused", devices);
    answers.emptyList = SelectedDrive::NamedByOption(cli, "-probe", {});
    answers.nullFront = SelectedDrive::NamedByOption(cli, "-probe", {nullptr});
    answers.givenWithoutList = SelectedDrive::NamedByOption(cli, "-probe");
    answers.otherOptionWithoutList = SelectedDrive::NamedByOption(cli, "-probe_unused");
    answers.named = SelectedDrive::Named(cli);
    return ZydCLI::PrintStatus(Status::Success);
}

const FeatureRow ProbeRow{"TemperatureThreshold", &ProbeCLI, &ProbeRun};

TEST(SelectedDrive, NamedByOptionOnlyWithEveryPart)
{
    FrontEnd front({ProbeRow});
    answers = {};
    front.Run({"-drive_index", "0", "-probe"});
    EXPECT_TRUE(answers.given);
    EXPECT_FALSE(answers.otherOption);
    EXPECT_FALSE(answers.emptyList);
    EXPECT_FALSE(answers.nullFront);
    EXPECT_TRUE(answers.givenWithoutList);
    EXPECT_FALSE(answers.otherOptionWithoutList);
    EXPECT_TRUE(answers.named);

    answers = {true, true, true, true, true, true};
    front.Run({"-probe"});
    EXPECT_FALSE(answers.given) << "no drive was selected";
    EXPECT_FALSE(answers.givenWithoutList) << "no drive was selected";
    answers.named = true;
    front.Run({"-probe"});
    EXPECT_FALSE(answers.named) << "no drive was selected";

    std::vector<DeviceManagement::Device*> devices{nullptr};
    EXPECT_FALSE(SelectedDrive::NamedByOption(nullptr, "-probe", devices));
    EXPECT_FALSE(SelectedDrive::NamedByOption(nullptr, "-probe"));
    EXPECT_FALSE(SelectedDrive::Named(nullptr));
}

// A request addresses a device only when the list holds exactly one.
TEST(SelectedDrive, OnlyDeviceOfAListOfExactlyOne)
{
    TestDrive first;
    TestDrive second;
    struct Case
    {
        const char* name;
        std::vector<DeviceManagement::Device*> devices;
        DeviceManagement::Device* expected;
    };
    const Case cases[] = {
        {"none", {}, nullptr},
        {"one", {&first}, &first},
        {"a null entry", {nullptr}, nullptr},
        {"two", {&first, &second}, nullptr},
        {"two, the second null", {&first, nullptr}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectedDrive::OnlyDevice(c.devices), c.expected) << c.name;
}

// A command-line run goes to the first device of the list, whatever follows it.
TEST(SelectedDrive, FirstDeviceOfTheList)
{
    TestDrive first;
    TestDrive second;
    struct Case
    {
        const char* name;
        std::vector<DeviceManagement::Device*> devices;
        DeviceManagement::Device* expected;
    };
    const Case cases[] = {
        {"none", {}, nullptr},
        {"one", {&first}, &first},
        {"a null entry", {nullptr}, nullptr},
        {"two", {&first, &second}, &first},
        {"two, the second null", {&first, nullptr}, &first},
        {"two, the first null", {nullptr, &second}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectedDrive::FirstDevice(c.devices), c.expected) << c.name;
}

} // namespace
