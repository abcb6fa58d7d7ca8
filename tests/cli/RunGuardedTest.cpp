/*
 * Checks that RunGuarded turns an exception escaping a run into one status value and its printed
 * line, and passes a normal result on silently. The first tests hand it small callables; the last
 * sends a whole front-end run through it, with a feature that throws.
 */
#include "cli/RunGuarded.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/ExitStatus.h"
#include "cli/ZydCLI.h"
#include "devicemanagement/Device.h"
#include "tests/cli/FrontEndFixture.h"
#include "tests/support/StdoutCapture.h"

namespace
{

using QuillonTest::FrontEndFixture;
using QuillonTest::StdoutCapture;

// What the failing run printed last, laid out as every status line is.
std::string EscapedLine()
{
    // Called while a test's own capture is still active, so StdoutCapture has to work nested.
    StdoutCapture capture;
    ZydCLI::PrintStatus(EscapedExceptionStatus);
    return capture.Text();
}

TEST(RunGuardedTest, AnEscapingExceptionEndsWithItsStatusLine)
{
    const struct
    {
        const char* name;
        // A lambda that only throws would deduce void, which does not convert to this type, hence
        // the explicit int return types below.
        std::function<int()> run;
    } cases[] = {
        {"BadAlloc", []() -> int { throw std::bad_alloc(); }},
        // A library's own error, as the standard library raises it.
        {"OutOfRange", [] { return static_cast<int>(std::string("ab").at(5)); }},
        {"RuntimeError", []() -> int { throw std::runtime_error("decoder"); }},
        {"NotStandard", []() -> int { throw 7; }},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the output of earlier runs out of the comparison.
        StdoutCapture capture;
        const int status = RunGuarded(c.run);
        EXPECT_EQ(status, EscapedExceptionStatus) << c.name;
        EXPECT_EQ(capture.Text(), EscapedLine()) << c.name;
    }
    // Pins the wording itself, since EscapedLine would follow any change to it.
    EXPECT_EQ(StatusText(EscapedExceptionStatus),
              "Error: Failed reading a file necessary for the feature. Reboot and try again.");
    EXPECT_EQ(ToExitStatus(EscapedExceptionStatus), 10);
}

TEST(RunGuardedTest, ARunThatEndsNormallyIsPassedOn)
{
    StdoutCapture capture;
    EXPECT_EQ(RunGuarded([] { return 73; }), 73);
    EXPECT_EQ(capture.Text(), "");
}

// ---- A whole front-end run whose feature fails to allocate ----

CLIParser* ExhaustedGetCLI()
{
    auto* parser = new CLIParser();
    parser->AddParameter(new CLIParameter("-identify", CLIType::Optional, CLIGroup::Feature,
                                          "Print the identify data of the drive.", "-drive_index 1 -identify"));
    return parser;
}

int ExhaustedRunCLI(ZydCLI*, std::vector<DeviceManagement::Device*>&)
{
    throw std::bad_alloc();
}

TEST(RunGuardedTest, AFeatureThatThrowsEndsTheProgramWithAStatusLine)
{
    FrontEndFixture fixture;
    FeatureRows rows = UnboundFeatureRows();
    // Only this row is bound, so "-identify" leads to the throwing function.
    rows[FeatureIndex("IdentifyParser")] = {"IdentifyParser", &ExhaustedGetCLI, &ExhaustedRunCLI};
    fixture.registry = FeatureRegistry(rows);
    // The drive gives index 0 something to select; a selector that finds nothing ends the run
    // before the feature.
    fixture.drives = {{"MODEL A", "SN-A", "FW1", "/dev/sg0"}};

    StdoutCapture capture;
    // The exception leaves Run without a result, so the output is read from the outer capture.
    const int status = RunGuarded([&fixture] { return fixture.Run({"-drive_index", "0", "-identify"}).status; });
    EXPECT_EQ(status, EscapedExceptionStatus);
    EXPECT_EQ(capture.Text(), EscapedLine());
}

}  // namespace
