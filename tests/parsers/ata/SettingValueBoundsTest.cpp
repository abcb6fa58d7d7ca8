/*
 * Runs two setting commands against a simulated SATA drive and checks the exit status, the printed
 * text and the commands that reached the drive. RunOnSata builds the front end, lets a test add
 * replies to the drive and puts the drive selection before the test's own arguments. The commands
 * sent are checked as well as the output, so a rejected value must leave the drive untouched and a
 * query must not turn into a change.
 */
#include <string>
#include <vector>

#include "AtaParserTestSupport.h"
#include "parsers/ata/ErrorRecoveryControl.h"
#include "parsers/ata/WriteCacheStateParser.h"
#include "products/Products.h"

namespace
{
using namespace AtaParserTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimCommand;

constexpr uint8_t Smart = 0xB0;
constexpr uint8_t WriteLog = 0xD6;
constexpr uint8_t ReadLog = 0xD5;

const std::vector<FeatureRow> Rows{
    {"ErrorRecoveryControl", &ErrorRecoveryControl::GetCLI, &ErrorRecoveryControl::RunCLI},
    {"WriteCacheStateParser", &WriteCacheStateParser::GetCLI, &WriteCacheStateParser::RunCLI},
};

// The optional shape function lets a test add its own drive replies.
RunResult RunOnSata(const std::vector<std::string>& arguments, std::function<void(TestDrive&)> shape = nullptr)
{
    FrontEnd front(Rows, Kind::Ata, PRODUCTS::Belvorn);
    front.prepare = [shape](TestDrive& drive)
    {
        // The common set-up comes first, then the test's own; an empty shape is skipped, because
        // calling an empty std::function throws.
        SavesLeft(drive, 1000);
        if (shape)
            shape(drive);
    };
    std::vector<std::string> all{"-drive_serial", "TESTSN01"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return front.Run(all);
}

// The write cache state takes 1 to 3 and nothing else: each edge of the range on both sides.
TEST(WriteCacheStateRange, EdgesOfOneToThree)
{
    const struct
    {
        const char* value;
        int status;
        // The words of each sector expected at the drive; the fourth is the value given, so "2"
        // yields {4, 1, 1, 2, 1}. An empty list means nothing was sent.
        std::vector<std::vector<uint16_t>> sent;
    } cases[] = {
        {"0", 163, {}},
        {"1", 0, {{4, 1, 0x0001, 1, 1}}},
        {"2", 0, {{4, 1, 0x0001, 2, 1}}},
        {"3", 0, {{4, 1, 0x0001, 3, 1}}},
        {"4", 163, {}},
        {"65537", 163, {}}, // whose low 16 bits are 1
    };
    for (const auto& c : cases)
    {
        const RunResult run = RunOnSata({"-wc_state", c.value});
        EXPECT_EQ(run.status, c.status) << c.value << "\n" << run.output;
        EXPECT_EQ(SctSectors(run.commands), c.sent) << c.value;
        if (c.status == 163)
        {
            EXPECT_TRUE(run.commands.empty()) << c.value; // not even the saves check
            EXPECT_NE(run.output.find("Error: Invalid write cache state option given. Valid options are: 1 2 and 3."),
                      std::string::npos)
                << c.value << "\n"
                << run.output;
        }
    }
}

// "read_timer" alone shows the read timer and only it: one query of selection code 1, a header
// and one data row.
TEST(ErrorRecoveryReadTimer, AloneShowsOneRow)
{
    const RunResult run = RunOnSata({"-error_recovery_control", "read_timer"},
                                    [](TestDrive& d) { d.ata->AddReply({Smart, WriteLog, 0xE0}, Returns(42)); });
    EXPECT_EQ(run.status, 0) << run.output;
    // The third word is the selection code; a second sector would mean the write timer was queried
    // too.
    EXPECT_EQ(SctSectors(run.commands), (std::vector<std::vector<uint16_t>>{{3, 2, 1, 0, 0}}));
    EXPECT_NE(run.output.find("| Timer                     | Value (100ms units) |"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("| Error Read Recovery Timer | 42                  |"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error Write Recovery Timer"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Completed successfully."), std::string::npos) << run.output;
    // A show is no change: no saves check reads the status sector.
    for (const SimCommand& command : run.commands)
        EXPECT_FALSE(command.Opcode() == Smart && command.Current().Features == ReadLog) << run.output;
}

} // namespace
