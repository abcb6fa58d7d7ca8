/*
 * Runs the trim command line against simulated ATA, NVMe and SCSI drives, with a simulated kernel
 * that reports the partitions. Each table row gives the arguments, the typed answer and the
 * partition state, and one test body checks the exit status, the number of trims sent and a piece
 * of the output. Two separate tests cover a run without a drive and the exact NVMe command.
 */
#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"

using namespace MaintenanceTest;

namespace
{

// The rows are filled by position, so the order of the fields matters. The change is last and
// defaults to null, which lets most rows leave it out.
struct TrimCase
{
    std::string name;
    Kind kind;
    std::vector<std::string> arguments;
    std::string answer;
    Partitions shown;
    int status;
    size_t trims;
    // Text the output must contain. An empty string is found in any output, so such a row checks
    // no text.
    std::string shown_text;
    std::function<void(TestDrive&)> change = nullptr;
};

class TrimCommandLine : public ::testing::TestWithParam<TrimCase>
{
};

// The command that carries a trim for each protocol: Data Set Management on ATA and NVMe, UNMAP on
// SCSI.
uint8_t TrimOpcode(Kind kind)
{
    return kind == Kind::Ata ? 0x06 : kind == Kind::Nvme ? 0x09 : 0x42;
}

TEST_P(TrimCommandLine, StatusPromptAndCommands)
{
    const TrimCase& c = GetParam();
    Kernel kernel(c.shown, c.shown);
    FrontEnd front(c.kind);
    front.prepare = [&c](TestDrive& drive)
    {
        // Calling an empty std::function throws, so rows without a change are passed over here.
        if (c.change)
            c.change(drive);
    };
    const RunResult run = front.Run(c.arguments, c.answer);
    EXPECT_EQ(run.status, c.status) << run.output;
    // Counting trims matters as much as the status: refused and canceled runs must send 0, while
    // the failed trim ends with 300 after 1 was sent.
    EXPECT_EQ(WithOpcode(run.commands, TrimOpcode(c.kind)).size(), c.trims) << run.output;
    EXPECT_TRUE(Contains(run.output, c.shown_text)) << run.output;
}

// The prompt wraps its warning at 70 columns.
const std::string Plain = "WARNING! You have selected to issue Data Set Management (Trim)";

// The drive has 536870912 blocks: 2 blocks from 536870910 end exactly there, and 3 go one past.
// Start 18446744073709551615 plus 2 wraps to 1 in 64 bits, so a check on the plain sum would let
// it through. With -force there is no prompt, and an unreadable partition table no longer stops
// the run with 10.
INSTANTIATE_TEST_SUITE_P(
    Runs, TrimCommandLine,
    ::testing::Values(
        TrimCase{"confirmed", Kind::Ata, {"-data_set_management", "0", "255"}, "Y\n", Partitions::None, 0, 1, Plain},
        TrimCase{"forced", Kind::Ata, {"-data_set_management", "0", "255", "-force"}, "", Partitions::Some, 0, 1,
                 "Issuing Data Set Management..."},
        TrimCase{"partitions warn", Kind::Ata, {"-data_set_management", "0", "255"}, "y\n", Partitions::Some, 0, 1,
                 "WARNING! Tool has detected a partition on the drive!"},
        TrimCase{"held warns", Kind::Ata, {"-data_set_management", "0", "255"}, "y\n", Partitions::Held, 0, 1,
                 "WARNING! Tool has detected a partition on the drive!"},
        TrimCase{"swap warns", Kind::Nvme, {"-data_set_management", "0", "255"}, "y\n", Partitions::Swap, 0, 1,
                 "WARNING! Tool has detected a partition on the drive!"},
        TrimCase{"declined", Kind::Ata, {"-data_set_management", "0", "255"}, "x\n", Partitions::None, 81, 0,
                 "Canceled."},
        TrimCase{"one value", Kind::Ata, {"-data_set_management", "0"}, "y\n", Partitions::None, 73, 0, ""},
        TrimCase{"three values", Kind::Ata, {"-data_set_management", "0", "1", "2"}, "y\n", Partitions::None, 73, 0,
                 ""},
        TrimCase{"count zero", Kind::Ata, {"-data_set_management", "0", "0"}, "y\n", Partitions::None, 73, 0, ""},
        TrimCase{"start abc", Kind::Ata, {"-data_set_management", "abc", "1"}, "y\n", Partitions::None, 73, 0, ""},
        // A dot is "numeric" to the general test and would read as LBA 0.
        TrimCase{"start dot", Kind::Ata, {"-data_set_management", ".", "1"}, "y\n", Partitions::None, 73, 0, ""},
        TrimCase{"count with a fraction", Kind::Ata, {"-data_set_management", "0", "1.5"}, "y\n", Partitions::None, 73,
                 0, ""},
        TrimCase{"last block", Kind::Ata, {"-data_set_management", "536870910", "2", "-force"}, "", Partitions::None,
                 0, 1, ""},
        TrimCase{"one block past the end", Kind::Ata, {"-data_set_management", "536870910", "3", "-force"}, "",
                 Partitions::None, 73, 0, ""},
        TrimCase{"wraps around", Kind::Ata, {"-data_set_management", "18446744073709551615", "2", "-force"}, "",
                 Partitions::None, 73, 0, ""},
        TrimCase{"no trim", Kind::Ata, {"-data_set_management", "0", "8"}, "y\n", Partitions::None, 78, 0,
                 "This drive does not support Trim.", [](TestDrive& d) { d.Set(DevAttr::TrimSupported, false); }},
        TrimCase{"unreadable table", Kind::Ata, {"-data_set_management", "0", "8"}, "y\n", Partitions::Unreadable, 10,
                 0, ""},
        TrimCase{"unreadable table forced", Kind::Ata, {"-data_set_management", "0", "8", "-force"}, "",
                 Partitions::Unreadable, 0, 1, ""},
        TrimCase{"failed trim", Kind::Ata, {"-data_set_management", "0", "8", "-force"}, "", Partitions::None, 300, 1,
                 "Error: The Data Set Management command failed.",
                 [](TestDrive& d) { d.ata->AddReply({0x06}, SimAtaReply::Abort()); }},
        TrimCase{"nvme", Kind::Nvme, {"-data_set_management", "8", "8", "-force"}, "", Partitions::None, 0, 1, ""},
        TrimCase{"scsi", Kind::Scsi, {"-data_set_management", "8", "8", "-force"}, "", Partitions::None, 0, 1, ""}),
    CaseName<TrimCase>);

// The last argument runs without a selected drive. Valid values and a "y" leave that as the reason
// for 73.
TEST(TrimCommandLine, NoDriveSelected)
{
    Kernel kernel;
    FrontEnd front;
    const RunResult run = front.Run({"-data_set_management", "0", "1"}, "y\n", false);
    EXPECT_EQ(run.status, 73);
    EXPECT_TRUE(WithOpcode(run.commands, 0x06).empty());
}

TEST(TrimCommandLine, NvmeRangeReachesTheNamespaceQueue)
{
    Kernel kernel;
    FrontEnd front(Kind::Nvme);
    const RunResult run = front.Run({"-data_set_management", "16", "70000", "-force"});
    ASSERT_EQ(run.status, 0);
    const auto sent = WithOpcode(run.commands, 0x09);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].route, QuillonTest::SimRoute::NvmeIo);
    // The range count in the low byte of cdw10 is zero-based, so 1 means two ranges. At 16 bytes
    // each they make the 32 bytes of data: the 70000 blocks are split over two ranges within one
    // command.
    EXPECT_EQ(sent[0].Nvme().cdw10 & 0xFF, 1u);
    EXPECT_EQ(sent[0].dataOut.size(), 32u);
}

} // namespace
