/*
 * Checks the shared test for "this option was given and a drive is selected" from inside whole
 * front-end runs, where the parsed command line and the drive list come from the program itself. A
 * probe feature row stands in for a settings entry; its run function stores four answers in one
 * file-level object, which the test reads once Run has returned. That object outlives each run, so
 * the test sets it before each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsTestSupport.h"
#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/ZydCLI.h"
#include "features/settings/SettingOption.h"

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
    answers.given = SettingOption::NamesSelectedDrive(cli, "-probe", devices);
    answers.otherOption = SettingOption::NamesSelectedDrive(cli, "-probe_unused", devices);
    // The option is the given one again, so only the drive list can turn these last two answers
    // false.
    answers.emptyList = SettingOption::NamesSelectedDrive(cli, "-probe", {});
    answers.nullFront = SettingOption::NamesSelectedDrive(cli, "-probe", {nullptr});
    return ZydCLI::PrintStatus(Status::Success);
}

const FeatureRow ProbeRow{"TemperatureThreshold", &ProbeCLI, &ProbeRun};

TEST(SettingOption, NamesSelectedDriveOnlyWithEveryPart)
{
    FrontEnd front({ProbeRow});
    answers = {};
    front.Run({"-drive_index", "0", "-probe"});
    EXPECT_TRUE(answers.given);
    EXPECT_FALSE(answers.otherOption);
    EXPECT_FALSE(answers.emptyList);
    EXPECT_FALSE(answers.nullFront);

    // Starting from true proves that the probe ran without a selected drive: only a fresh answer
    // can make this false.
    answers = {true, true, true, true};
    front.Run({"-probe"});
    EXPECT_FALSE(answers.given) << "no drive was selected";

    std::vector<DeviceManagement::Device*> devices{nullptr};
    EXPECT_FALSE(SettingOption::NamesSelectedDrive(nullptr, "-probe", devices));
}

} // namespace
