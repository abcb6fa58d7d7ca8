/*
 * Compares what the front end prints with fixed texts, character by character, for the banner, the
 * help, the licence and the status lines. Help and licence go through FrontEndFixture::Run with
 * real arguments, while the banner and status tests call ZydCLI directly under a StdoutCapture.
 * The expected strings keep the blanks that pad each table row, so an editor that trims line ends
 * breaks them. Colours are checked on the marked-up line, because the captured text holds none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/ProgramConstants.h"
#include "cli/StatusCodes.h"
#include "cli/ZydCLI.h"
#include "core/ConsoleWriter.h"
#include "tests/cli/FrontEndFixture.h"
#include "tests/cli/HelpGolden.h"
#include "tests/support/StdoutCapture.h"

namespace
{

using QuillonTest::FrontEndFixture;
using QuillonTest::RunResult;
using QuillonTest::StdoutCapture;

// The banner's rule is 76 characters wide; the licence table below uses its own rule of 79 dashes.
const std::string Rule(76, '=');

// Prints the banner alone, on a front end made without an adapter manager. Later tests put this
// text in front of their expected output, so a change of banner wording shows up in BannerModes
// and in the help golden text, not in each of them.
std::string Banner(FrontEndFixture& fixture)
{
    ZydCLI cli(&fixture.options, &fixture.registry, &fixture.toolInfo);
    StdoutCapture capture;
    cli.PrintBanner();
    return capture.Text();
}

TEST(GoldenTextTest, BannerModes)
{
    const std::string head = Rule + "\nVexel(R) Quillon\n2.3.1\nCopyright (c) 2026 The Quillon developers\n";
    const struct
    {
        int32_t mode;
        std::string customer;
        std::string notice;
    } cases[] = {
        {0, "", "DO NOT FORWARD OR REUSE WITHOUT AUTHORIZATION\n"},
        {1, "Acme", "For Acme* Only. DO NOT FORWARD OR REUSE WITHOUT AUTHORIZATION.\n" + std::string(76, '-') +
                        "\n* Other names and brands may be claimed as the property of others.\n"},
        {1, "", "For * Only. DO NOT FORWARD OR REUSE WITHOUT AUTHORIZATION.\n" + std::string(76, '-') +
                    "\n* Other names and brands may be claimed as the property of others.\n"},
        {2, "", " *** AUTHORIZED FOR VEXEL NDA CUSTOMERS ONLY *** \n"},
        {3, "", ""},
    };
    for (const auto& c : cases)
    {
        // A new fixture for each row starts again from the default tool details, so the mode and
        // customer of one row cannot reach the next.
        FrontEndFixture fixture;
        fixture.toolInfo.bannerMode = c.mode;
        fixture.toolInfo.customerName = c.customer;
        EXPECT_EQ(Banner(fixture), head + c.notice + Rule + "\n") << c.mode;
    }
}

// The golden text holds the mode 2 banner and no feature blocks, so it matches only while the
// fixture keeps bannerMode at 2 and its registry empty.
TEST(GoldenTextTest, WholeHelp)
{
    FrontEndFixture fixture;
    const RunResult result = fixture.Run({"-help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, QuillonTest::HelpGolden);
    // No arguments at all print the same.
    EXPECT_EQ(fixture.Run({}).output, QuillonTest::HelpGolden);
}

// A keyword search prints the banner, the description table, the block of each matching option,
// and the status line. The table stays even when nothing matches.
TEST(GoldenTextTest, HelpByKeyword)
{
    FrontEndFixture fixture;
    const std::string banner = Banner(fixture);
    const std::string description =
        "\n"
        "quillon Description                                                   \n"
        "----------------------------------------------------------------------\n"
        "Vexel Quillon is a tool to configure and interact with Vexel SSDs.    \n"
        "\n";
    const std::string success = "Completed successfully.                                                      \n";

    const std::string driveIndex =
        "-drive_index (index_num)\n"
        "\n"
        "    Description                                                                \n"
        "   ----------------------------------------------------------------------------\n"
        "    Use to select a specific drive to interact with. Drive selection is made by\n"
        "    index value. You must specify a drive for most features to work. If no     \n"
        "    other parameters are specified then basic information of the selected drive\n"
        "    will be displayed.                                                         \n"
        "\n"
        "    Arguments                                                                \n"
        "   --------------------------------------------------------------------------\n"
        "    (index_num)    -  (Required) A valid drive index number. See the output  \n"
        "                      of -drive_list for the index value of each attached    \n"
        "                      drive.                                                 \n"
        "                                                                             \n"
        "                                                                             \n"
        "\n"
        "    Example                                                                    \n"
        "   ----------------------------------------------------------------------------\n"
        "    quillon -drive_index 1                                                     \n"
        "\n";
    // The name matches whatever the case; examples and argument texts are not searched.
    EXPECT_EQ(fixture.Run({"-help", "DRIVE_INDEX"}).output, banner + description + driveIndex + "\n" + success);
    // A search without a match is not an error: it reports the keyword and still ends with the
    // success line.
    EXPECT_EQ(fixture.Run({"-help", "zzz"}).output,
              banner + description + "No matches found for: zzz\n" + success);
    // The keyword is shown as typed.
    EXPECT_EQ(fixture.Run({"-help", "TRANS_<c:RED>q</c>"}).output,
              banner + description + "No matches found for: TRANS_<c:RED>q</c>\n" + success);

    // A description line matches too: "power cycle" is only in the "-volatile" text, which says
    // what the flag does.
    const std::string volatileHelp = fixture.Run({"-help", "power cycle"}).output;
    // The line feed in the pattern ties it to the heading line of an option. The example line also
    // ends in "-volatile", but padding blanks follow it there, so it cannot satisfy this check by
    // itself.
    EXPECT_NE(volatileHelp.find("-volatile\n"), std::string::npos);
    EXPECT_NE(volatileHelp.find("will make the changes not persist after a power cycle."), std::string::npos);
    // Shows that blocks without the phrase are left out, again by looking for the heading line.
    EXPECT_EQ(volatileHelp.find("-force\n"), std::string::npos);
}

TEST(GoldenTextTest, LicenceHeader)
{
    FrontEndFixture fixture;
    const RunResult result = fixture.Run({"-license"});
    EXPECT_EQ(result.status, 0);
    const std::string rule(79, '-');
    const std::string expectedStart = Banner(fixture) + rule + "\n" +
                                      "| Copyright (c) 2026 The Quillon developers                                   |\n"
                                      "| MIT License                                                                 |\n"
                                      "| Vexel(R) Quillon, Version 2.3.1                                             |\n"
                                      "| MIT License                                                                 |\n"
                                      "|                                                                             |\n";
    // Only the start is compared, from the banner to the first blank row of the table; the end of
    // the licence is checked separately below.
    EXPECT_EQ(result.output.substr(0, expectedStart.size()), expectedStart);
    // The whole licence, closed by a rule, two line ends and the status line.
    EXPECT_NE(result.output.find("| SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.                      |\n"
                                 "|                                                                             |\n" +
                                 rule + "\n\nCompleted successfully."),
              std::string::npos);

    // Takes effect on the next Run, which builds a new front end on the same toolInfo. Mode 0
    // prints a marker in place of the licence, so a phrase from the licence body must be absent.
    fixture.toolInfo.licenseMode = 0;
    const std::string undefined = fixture.Run({"-license"}).output;
    EXPECT_NE(undefined.find("| UNDEFINED LICENSE!!!"), std::string::npos);
    EXPECT_EQ(undefined.find("Permission is hereby granted"), std::string::npos);
}

// Each printed row is padded to 77 columns before its line feed. A known code prints its own
// message, a negative one is shown as an OS error with its number, and a positive one without a
// message, such as 900, as unknown. Codes 18 and 1 are messages without the "Error:" prefix.
TEST(GoldenTextTest, StatusLines)
{
    const struct
    {
        int status;
        std::string printed;
    } cases[] = {
        {0, "Completed successfully.                                                      \n"},
        {18, "The selected Vexel SSD contains current firmware as of this tool release.    \n"},
        {1, "Ready to run.                                                                \n"},
        {73, "Error: Invalid arguments provided.                                           \n"},
        {-5, "OS Error: -5                                                                 \n"},
        {900, "Unknown error: 900                                                           \n"},
        // Broken between words at 77 columns (blanks between words are laid out as one).
        {12, "Error: The selected Vexel SSD is in the Security Frozen state. Secure Erase  \n"
             "cannot run until the Security Freeze Lock is cleared. To remove the lock,    \n"
             "power-cycle the SSD while the operating system is running. This can be done  \n"
             "by unplugging and plugging in the SSD.                                       \n"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each row keeps the text of earlier rows out of the comparison.
        StdoutCapture capture;
        // PrintStatus hands back the code it was given, so a caller can print and return in one
        // step.
        EXPECT_EQ(ZydCLI::PrintStatus(c.status), c.status);
        EXPECT_EQ(capture.Text(), c.printed) << c.status;
    }
}

TEST(GoldenTextTest, StatusColours)
{
    // Green for success and for current firmware, red for everything else, as the status line
    // chooses it; the layout counts only the visible text, and PrintStatus writes that line.
    const struct
    {
        int status;
        const char* colour;
    } cases[] = {{0, "LIGHTGREEN"}, {18, "LIGHTGREEN"}, {1, "LIGHTRED"}, {81, "LIGHTRED"}, {-1, "LIGHTRED"},
                 {73, "LIGHTRED"}, {900, "LIGHTRED"}};
    for (const auto& c : cases)
    {
        // StatusText gives the bare message, and StatusLine the same message padded and wrapped in
        // colour markup.
        const std::string text = StatusText(c.status);
        const std::string laid = ZydCLI::StatusLine(c.status);
        EXPECT_EQ(GetMarkupColour(laid), c.colour) << c.status;
        // "Completed successfully." has 23 characters, so 54 blanks must follow. A code added to
        // this table needs a message of at most 77 characters: a longer one, such as that of
        // status 12, is broken into several rows, and the subtraction would wrap round.
        EXPECT_EQ(StripMarkup(laid), text + std::string(77 - text.size(), ' ')) << c.status;
        StdoutCapture capture;
        ZydCLI::PrintStatus(c.status);
        EXPECT_EQ(capture.Text(), ToPlainText(laid) + "\n") << c.status;
    }
}

}  // namespace
