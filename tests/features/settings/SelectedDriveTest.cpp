/*
 * Checks when an option counts as naming the selected drive, and when a device list yields a
 * single device. A probe row runs through the real front end: its parser offers two flags, its run
 * asks the shared check six ways and stores the results in one file-wide record, and the test
 * reads that record after each run. The list rule is tested directly on a table of cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsTestSupport.h"
#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"

using namespace SettingsTest;

namespace
{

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
};
// Shared by ProbeRun, which writes it, and the test, which must set it before each run.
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
    // The empty list and the list holding one null pointer are refused even though the option was
    // given.
    answers.emptyList = SelectedDrive::NamedByOption(cli, "-probe", {});
    answers.nullFront = SelectedDrive::NamedByOption(cli, "-probe", {nullptr});
    answers.givenWithoutList = SelectedDrive::NamedByOption(cli, "-probe");
    answers.otherOptionWithoutList = SelectedDrive::NamedByOption(cli, "-probe_unused");
    return ZydCLI::PrintStatus(Status::Success);
}

const FeatureRow ProbeRow{"TemperatureThreshold", &ProbeCLI, &ProbeRun};

TEST(SelectedDrive, NamedByOptionOnlyWithEveryPart)
{
    FrontEnd front({ProbeRow});
    // Starting from all false means the true answers below can come only from the run.
    answers = {};
    front.Run({"-drive_index", "0", "-probe"});
    EXPECT_TRUE(answers.given);
    EXPECT_FALSE(answers.otherOption);
    EXPECT_FALSE(answers.emptyList);
    EXPECT_FALSE(answers.nullFront);
    EXPECT_TRUE(answers.givenWithoutList);
    EXPECT_FALSE(answers.otherOptionWithoutList);

    // Starting from all true proves that this second run really asked again: a skipped run would
    // leave true behind.
    answers = {true, true, true, true, true, true};
    front.Run({"-probe"});
    EXPECT_FALSE(answers.given) << "no drive was selected";
    EXPECT_FALSE(answers.givenWithoutList) << "no drive was selected";

    // Without a command line both forms answer false and must not dereference the null pointer.
    std::vector<DeviceManagement::Device*> devices{nullptr};
    EXPECT_FALSE(SelectedDrive::NamedByOption(nullptr, "-probe", devices));
    EXPECT_FALSE(SelectedDrive::NamedByOption(nullptr, "-probe"));
}

// A request addresses a device only when the list holds exactly one.
TEST(SelectedDrive, OnlyDeviceOfAListOfExactlyOne)
{
    SataDrive first;
    SataDrive second;
    struct Case
    {
        const char* name;
        std::vector<DeviceManagement::Device*> devices;
        DeviceManagement::Device* expected;
    };
    // A null second entry still makes the list two long, so the first drive is not returned.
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

} // namespace
