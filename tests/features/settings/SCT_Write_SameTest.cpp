/*
 * Runs SCT Write Same from the command line against a simulated drive and checks what it asks,
 * sends and returns. A typical test scripts the drive's status sectors with ScriptStatus, calls
 * Run with the typed values and an answer, then reads the exit status, the printed text and the
 * commands recorded; Issued turns those commands back into LBA ranges. The fixture replaces the
 * sleeper and the kernel's view of the drive, so waits are counted in slept and Show must come
 * before the Run it affects. The last tests build the command object directly, without the front
 * end.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/Confirm.h"
#include "features/maintenance/MaintenanceTestSupport.h"
#include "features/settings/SCT_Write_Same.h"
#include "features/settings/SettingsTestSupport.h"

namespace
{

using namespace SettingsTest;

constexpr uint64_t MaximumLba = 0x100000; // the test drive's

// An SCT status sector: device state, extended status code, the LBA reached.
std::vector<uint8_t> Status(uint8_t state, uint16_t extended, uint64_t lba)
{
    std::vector<uint8_t> sector(512, 0);
    // Fields are written low byte first. With lba 1100, which is 0x44C, byte 40 becomes 0x4C, byte
    // 41 becomes 0x04 and bytes 42 to 47 stay 0.
    sector[10] = state;
    sector[14] = static_cast<uint8_t>(extended);
    sector[15] = static_cast<uint8_t>(extended >> 8);
    for (int i = 0; i < 8; ++i)
        sector[40 + i] = static_cast<uint8_t>(lba >> (8 * i));
    return sector;
}

// The command has ended, but perhaps not all of it: a run counts as finished only if lba has
// reached the end of the range, and otherwise re-issues the rest or gives up.
const std::vector<uint8_t> Done(uint64_t lba)
{
    return Status(0, 0x0000, lba);
}
// State 5 with 0xFFFF makes a run sleep and poll again; the LBA given here does not change that in
// the cases below.
const std::vector<uint8_t> Running(uint64_t lba)
{
    return Status(5, 0xFFFF, lba);
}

// The status reads answer these sectors in turn, the last one from then on.
void ScriptStatus(SataDrive& drive, const std::vector<std::vector<uint8_t>>& sectors)
{
    // back() needs an element, and size() - 1 would wrap round to a huge index.
    if (sectors.empty())
        return;
    // The last sector becomes the log's standing content, and the earlier ones are queued as
    // replies in front of it. For {Running(1010), Running(1050), Done(1100)} the loop adds 1050
    // and then 1010, so the reads give 1010, 1050, 1100. A single sector queues nothing.
    drive.sim->SetSmartLog(0xE0, sectors.back());
    // Newest reply first: add the later ones first.
    for (size_t i = sectors.size() - 1; i-- > 0;)
        drive.sim->AddReply({SmartCommand, SmartReadLog, 0xE0}, SimAtaReply::Data(sectors[i]), true);
}

struct Sent
{
    uint64_t lba;
    uint64_t count;
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Sent& sent)
{
    return stream << "(" << sent.lba << "," << sent.count << ")";
}

// Decodes the SCT writes of a run in the order sent. It also asserts that every write was action
// 2, function 1, so it suits only runs that use that function.
std::vector<Sent> Issued(const RunResult& run)
{
    std::vector<Sent> issued;
    for (const SimCommand& write : SctWrites(run.commands))
    {
        EXPECT_EQ(Word(write, 0), 0x0002);
        EXPECT_EQ(Word(write, 1), 0x0001);
        uint64_t lba = 0;
        uint64_t count = 0;
        // The LBA is in words 2 to 5 and the count in words 6 to 9, low word first, so the loop
        // starts at the top word and works down. An LBA of 0xFFFFF arrives as 0xFFFF in word 2 and
        // 0x000F in word 3, and is rebuilt as 0x000F << 16 | 0xFFFF.
        for (int i = 3; i >= 0; --i)
        {
            lba = (lba << 16) | Word(write, 2 + i);
            count = (count << 16) | Word(write, 6 + i);
        }
        issued.push_back({lba, count});
    }
    return issued;
}

class WriteSameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing really waits: the polling delay is added to slept instead. The cases expect one
        // second for each status that says running.
        SCT_Write_Same::SetDefaultSleeper([this](int32_t seconds) { slept += seconds; });
        Show(Use::None);
    }
    // The sleeper set in SetUp holds this and outlives the fixture, so it has to be replaced
    // before the fixture is destroyed, or a later call would write to a dead object.
    void TearDown() override { SCT_Write_Same::SetDefaultSleeper([](int32_t) {}); }

    // What the kernel shows of the drive (its node /dev/sg1 is the disk sda): the runs ask it
    // whether the drive is in use.
    using Use = MaintenanceTest::Partitions;
    void Show(Use use)
    {
        // Assigning alone would build the new kernel while the old one is still there and destroy
        // the old one last. The reset puts these steps in the other order.
        kernel_.reset();
        kernel_ = std::make_unique<MaintenanceTest::Kernel>(use, Use::None);
    }

    // answer is the text waiting on the input, where "" means the input ends at once. prepare is
    // handed the simulated drive so that a test can script it.
    RunResult Run(std::vector<std::string> values, const std::string& answer = "",
                  std::function<void(SataDrive&)> prepare = nullptr, bool force = false)
    {
        FrontEnd frontEnd({{"SCT_Write_Same", &SCT_Write_Same::GetCLI, &SCT_Write_Same::RunCLI}});
        frontEnd.prepare = std::move(prepare);
        std::vector<std::string> arguments{"-drive_index", "0", "-write_same"};
        arguments.insert(arguments.end(), values.begin(), values.end());
        if (force)
            arguments.push_back("-force");
        return frontEnd.Run(arguments, answer);
    }

    // Grows over all runs of one test; a test that checks it after several runs has to set it to 0
    // between them.
    int slept = 0;

private:
    std::unique_ptr<MaintenanceTest::Kernel> kernel_;
};

bool Has(const std::string& output, const std::string& text)
{
    return output.find(text) != std::string::npos;
}

const std::string Question = "Proceed with the command? (Y|N): ";

// ---- Asking first ----

TEST_F(WriteSameTest, NothingButTheChecksReachTheDriveBeforeAYes)
{
    for (const std::string answer : {"n\n", "", "\n", "no\n", "N\n"})
    {
        // The drive is scripted to succeed, so a run that went on by mistake would end with 0 and
        // not 81.
        const RunResult run = Run({"0", "5", "0xABAB"}, answer, [](SataDrive& d) { ScriptStatus(d, {Done(5)}); });
        EXPECT_EQ(run.status, 81) << answer;
        EXPECT_TRUE(run.commands.empty()) << answer;
        EXPECT_TRUE(Has(run.output, "WARNING! You have selected to issue SCT Write Same")) << run.output;
        EXPECT_TRUE(Has(run.output, Question));
        EXPECT_TRUE(Has(run.output, "Canceled."));
    }
}

TEST_F(WriteSameTest, YesOrForceWrites)
{
    // 0 + 5 = 5, so a finished status at LBA 5 covers the whole range and one write is enough.
    RunResult run = Run({"0", "5", "0xABAB"}, "y\n", [](SataDrive& d) { ScriptStatus(d, {Done(5)}); });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Issued(run), (std::vector<Sent>{{0, 5}}));

    // The input is empty here, which would count as a no if the run asked; status 0 shows that
    // -force skips the question.
    run = Run({"0", "5", "0xABAB"}, "", [](SataDrive& d) { ScriptStatus(d, {Done(5)}); }, true);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(Has(run.output, Question));
    EXPECT_EQ(Issued(run), (std::vector<Sent>{{0, 5}}));
}

TEST_F(WriteSameTest, RaidMemberIsWarnedNotRefused)
{
    auto member = [](SataDrive& d) {
        d.Set(DevAttr::RAIDMember, true);
        ScriptStatus(d, {Done(9)});
    };
    RunResult run = Run({"4", "5", "1"}, "y\n", member);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "WARNING! Tool has detected that the drive is a RAID")) << run.output;
    run = Run({"4", "5", "1"}, "", member, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(Has(run.output, "RAID member"));
}

// ---- A drive in use ----

// The prompt exactly as the user sees it for `warning`.
std::string Prompt(const std::string& warning)
{
    // The real Confirm builds the text, with an input that ends at once; its verdict is dropped
    // and only what it printed is used. The expected prompt thus follows Confirm's layout.
    std::istringstream none;
    std::ostringstream shown;
    Confirm(warning, "Proceed with the command?", none, shown);
    return shown.str();
}

// The space at the end matters: a longer warning has a line break in that place, so this text
// matches only when no second warning follows.
const std::string PlainWarning = "WARNING! You have selected to issue SCT Write Same command to the selected drive! ";
const std::string InUseWarning = "WARNING! You have selected to issue SCT Write Same command to the selected drive!\n"
                                 "WARNING! Tool has detected a partition on the drive! ";
const std::string RaidMemberInUseWarning =
    "WARNING! You have selected to issue SCT Write Same command to the selected drive!\n"
    "WARNING! Tool has detected that the drive is a RAID member!\n"
    "WARNING! Tool has detected a partition on the drive! ";

struct UseCase
{
    const char* name;
    MaintenanceTest::Partitions use;
    std::string answer;
    bool force;
    int status;
    size_t writes;
    std::string prompt; // the whole prompt shown, "" for none
    bool raidMember = false;
};

std::ostream& operator<<(std::ostream& stream, const UseCase& c)
{
    return stream << c.name;
}

using MaintenanceTest::Partitions;
// Partitioned, held, mounted and swap drives must all give the same warning: declined ends with 81
// and no write, accepted with 0 and one write, forced the same as accepted but with no prompt.
const UseCase UseCases[] = {
    // A drive nothing uses keeps the prompt it always had.
    {"FreeAsked", Partitions::None, "y\n", false, 0, 1, PlainWarning},
    {"FreeDeclined", Partitions::None, "n\n", false, 81, 0, PlainWarning},
    {"FreeForced", Partitions::None, "", true, 0, 1, ""},
    {"PartitionedDeclined", Partitions::Some, "n\n", false, 81, 0, InUseWarning},
    {"PartitionedAccepted", Partitions::Some, "y\n", false, 0, 1, InUseWarning},
    {"PartitionedForced", Partitions::Some, "", true, 0, 1, ""},
    {"HeldDeclined", Partitions::Held, "n\n", false, 81, 0, InUseWarning},
    {"HeldAccepted", Partitions::Held, "y\n", false, 0, 1, InUseWarning},
    {"HeldForced", Partitions::Held, "", true, 0, 1, ""},
    {"MountedDeclined", Partitions::Mounted, "n\n", false, 81, 0, InUseWarning},
    {"MountedAccepted", Partitions::Mounted, "y\n", false, 0, 1, InUseWarning},
    {"MountedForced", Partitions::Mounted, "", true, 0, 1, ""},
    {"SwapDeclined", Partitions::Swap, "n\n", false, 81, 0, InUseWarning},
    {"SwapAccepted", Partitions::Swap, "y\n", false, 0, 1, InUseWarning},
    {"SwapForced", Partitions::Swap, "", true, 0, 1, ""},
    // A check that cannot be read proves nothing: no question, nothing sent, unless forced.
    {"UnreadableRefused", Partitions::Unreadable, "y\n", false, 10, 0, ""},
    {"UnreadableForced", Partitions::Unreadable, "", true, 0, 1, ""},
    {"RaidMemberFreeAsked", Partitions::None, "y\n", false, 0, 1,
     "WARNING! You have selected to issue SCT Write Same command to the selected drive!\n"
     "WARNING! Tool has detected that the drive is a RAID member! ",
     true},
    {"RaidMemberInUseDeclined", Partitions::Held, "n\n", false, 81, 0, RaidMemberInUseWarning, true},
};

class WriteSameInUseTest : public WriteSameTest, public ::testing::WithParamInterface<UseCase>
{
};

TEST_P(WriteSameInUseTest, WarnedAskedOrRefusedBeforeAnythingIsWritten)
{
    const UseCase& c = GetParam();
    // SetUp showed an unused drive; this replaces it and has to precede Run, which asks the
    // kernel.
    Show(c.use);
    const RunResult run = Run({"0", "5", "0xABAB"}, c.answer,
                              [&c](SataDrive& d)
                              {
                                  if (c.raidMember)
                                      d.Set(DevAttr::RAIDMember, true);
                                  ScriptStatus(d, {Done(5)});
                              },
                              c.force);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(Issued(run).size(), c.writes) << run.output;
    // Nothing of write same reaches the drive unless it writes (the scan identifies a RAID
    // member once more, which is not the feature's).
    if (c.writes == 0)
    {
        // 0xEC is IDENTIFY DEVICE, so a list that is not empty still passes as long as it holds
        // nothing else.
        for (const SimCommand& command : run.commands)
            EXPECT_EQ(command.Opcode(), 0xEC) << run.output;
    }
    if (c.prompt.empty())
    {
        EXPECT_FALSE(Has(run.output, Question)) << run.output;
        EXPECT_FALSE(Has(run.output, "WARNING!")) << run.output;
    }
    else
    {
        EXPECT_TRUE(Has(run.output, Prompt(c.prompt))) << run.output;
    }
    if (c.status == 10)
    {
        EXPECT_TRUE(Has(run.output, "Error: Failed reading a file necessary for the feature.")) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Use, WriteSameInUseTest, ::testing::ValuesIn(UseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Values ----

struct ValueCase
{
    const char* name;
    std::vector<std::string> values;
    int status;
    Sent sent; // the first sector sent, when the run writes
    uint32_t pattern;
};

std::ostream& operator<<(std::ostream& stream, const ValueCase& c)
{
    return stream << c.name;
}

// Defined above ValueCases because that table copies both strings when it is initialised, and such
// objects in one source file are initialised from top to bottom.
const std::string Max = std::to_string(MaximumLba);
const std::string MaxLess1 = std::to_string(MaximumLba - 1);

// 166 is a wrong number of values, 170 an LBA or count that is not a whole number in range, 173 a
// bad pattern, 171 a start at the maximum and 172 a range with no room. For HugeCount, 5 +
// 18446744073709551615 wraps to 4, so comparing the plain sum would let it through. For WholeRest,
// 16 + (1048576 - 17) = 1048575, so the last sector written is 1048574.
const ValueCase ValueCases[] = {
    {"TwoValues", {"0", "5"}, 166, {}, 0},
    {"FourValues", {"0", "5", "0xAB", "7"}, 166, {}, 0},
    {"LbaLetters", {"abc", "5", "1"}, 170, {}, 0},
    // Texts the numeric test lets through but that hold no number: never "the whole drive".
    {"PointPoint", {".", ".", "1"}, 170, {}, 0},
    {"EmptyLba", {"", "5", "1"}, 170, {}, 0},
    // A fraction is a typo, never cut: "0.5" as 0 would write to the end of the drive, "0.9" as
    // LBA 0 would start elsewhere than asked.
    {"FractionalCount", {"16", "0.5", "1"}, 170, {}, 0},
    {"FractionalLba", {"0.9", "5", "1"}, 170, {}, 0},
    {"PointInWholeCount", {"16", "5.0", "1"}, 170, {}, 0},
    {"TrailingPoint", {"16.", "5", "1"}, 170, {}, 0},
    // The pattern test comes after and replaces 170.
    {"BadPatternToo", {"10", "abc", "zz"}, 173, {}, 0},
    {"BadPattern", {"0", "5", "zz"}, 173, {}, 0},
    // Texts the pattern tests let through that hold no digit would write zeros.
    {"PatternPrefixOnly", {"0", "5", "0x"}, 173, {}, 0},
    {"PatternPoint", {"0", "5", "."}, 173, {}, 0},
    {"PatternEmpty", {"0", "5", ""}, 173, {}, 0},
    {"LbaAtMaximum", {Max, "1", "1"}, 171, {}, 0},
    {"LastSector", {MaxLess1, "1", "1"}, 0, {MaximumLba - 1, 1}, 1},
    {"PastTheEnd", {MaxLess1, "2", "1"}, 172, {}, 0},
    // A count that would reach past the end through wrapping is still past the end.
    {"HugeCount", {"5", "18446744073709551615", "1"}, 172, {}, 0},
    // 0 fills up to MaximumLBA - 2.
    {"WholeRest", {"16", "0", "1"}, 0, {16, MaximumLba - 17}, 1},
    // ... and from the last sector that leaves nothing, which the drive would read as "to the end".
    {"WholeRestFromLast", {MaxLess1, "0", "1"}, 172, {}, 0},
    {"WholeRestTypedWithZeros", {"16", "00", "1"}, 0, {16, MaximumLba - 17}, 1},
    {"HexPattern", {"0", "5", "0x0000ABAB"}, 0, {0, 5}, 0xABAB},
    {"BareHexPattern", {"0", "5", "ABAB"}, 0, {0, 5}, 0xABAB},
    {"DigitsAreHex", {"0", "5", "1234"}, 0, {0, 5}, 0x1234},
    {"EightHexDigits", {"0", "5", "0x89ABCDEF"}, 0, {0, 5}, 0x89ABCDEF},
    {"EightDigitsAlone", {"0", "5", "12345678"}, 0, {0, 5}, 0x12345678},
    // A pattern is four bytes: a fraction or more digits than fit is a typo, never cut.
    {"PatternFraction", {"0", "5", "1.5"}, 173, {}, 0},
    {"PatternNineDigits", {"0", "5", "123456789"}, 173, {}, 0},
    {"PatternNinePrefixedDigits", {"0", "5", "0x123456789"}, 173, {}, 0},
    {"PatternPast64Bits", {"0", "5", "1FFFFFFFFFFFFFFFFF"}, 173, {}, 0},
    // An LBA or count past 64 bits is refused, not clamped to another number.
    {"LbaPast64Bits", {"18446744073709551616", "1", "1"}, 170, {}, 0},
    {"CountPast64Bits", {"5", "18446744073709551616", "1"}, 170, {}, 0},
    {"CountFarPast64Bits", {"5", "99999999999999999999999", "1"}, 170, {}, 0},
};

class WriteSameValuesTest : public WriteSameTest, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(WriteSameValuesTest, CheckedBeforeAnythingIsSent)
{
    const ValueCase& c = GetParam();
    // The finished status is put exactly at the end of the expected range, so one write completes
    // it. For refused rows sent is {} and end is 0, and no status is read.
    const uint64_t end = c.sent.lba + c.sent.count;
    const RunResult run = Run(c.values, "", [end](SataDrive& d) { ScriptStatus(d, {Done(end)}); }, true);
    EXPECT_EQ(run.status, c.status) << run.output;
    if (c.status != 0)
    {
        EXPECT_TRUE(run.commands.empty());
        return;
    }
    const std::vector<SimCommand> writes = SctWrites(run.commands);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(Issued(run).front(), c.sent);
    // Word 10 holds the low half and word 11 the high half: 0x89ABCDEF is 0xCDEF and 0x89AB.
    EXPECT_EQ(Word(writes.front(), 10) | (static_cast<uint32_t>(Word(writes.front(), 11)) << 16), c.pattern);
}

INSTANTIATE_TEST_SUITE_P(Values, WriteSameValuesTest, ::testing::ValuesIn(ValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteSameTest, TyposAreRefusedBeforeTheQuestion)
{
    const struct
    {
        std::vector<std::string> values;
        int status;
        const char* text;
    } cases[] = {
        {{"16", "0.5", "1"}, 170, "Error: Invalid write same parameters. LBA and count must be numeric."},
        {{"0.9", "5", "1"}, 170, "Error: Invalid write same parameters. LBA and count must be numeric."},
        {{"0", "5", "0x"}, 173, "Error: Invalid write same pattern given."},
        {{"0", "5", "."}, 173, "Error: Invalid write same pattern given."},
        {{"0", "5", "1.5"}, 173, "Error: Invalid write same pattern given."},
        {{"0", "5", "123456789"}, 173, "Error: Invalid write same pattern given."},
        {{"18446744073709551616", "5", "1"}, 170,
         "Error: Invalid write same parameters. LBA and count must be numeric."},
    };
    for (const auto& c : cases)
    {
        // The waiting "y" would accept a question, so a check made too late would show up as a
        // command sent.
        const RunResult run = Run(c.values, "y\n", [](SataDrive& d) { ScriptStatus(d, {Done(MaximumLba)}); });
        EXPECT_EQ(run.status, c.status) << c.values[1];
        EXPECT_TRUE(run.commands.empty()) << c.values[1];
        EXPECT_FALSE(Has(run.output, Question)) << run.output;
        EXPECT_TRUE(Has(run.output, c.text)) << run.output;
    }
}

// A drive without a maximum LBA bounds nothing: a number between 2^63 and 2^64 goes out as typed.
TEST_F(WriteSameTest, SixtyFourBitNumbersAreReadExactly)
{
    // 2^63 + 5 is above the signed 64-bit range, and doubles from 2^63 up are 2048 apart, so
    // reading it through either would lose the 5.
    const uint64_t lba = 0x8000000000000005u;
    const RunResult run = Run({std::to_string(lba), "3", "1"}, "",
                              [lba](SataDrive& d)
                              {
                                  d.Remove(DevAttr::MaximumLBA);
                                  ScriptStatus(d, {Done(lba + 3)});
                              },
                              true);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Issued(run), (std::vector<Sent>{{lba, 3}}));
}

TEST_F(WriteSameTest, PatternBytesInTheSector)
{
    const RunResult run = Run({"0", "5", "ABAB"}, "", [](SataDrive& d) { ScriptStatus(d, {Done(5)}); }, true);
    const std::vector<SimCommand> writes = SctWrites(run.commands);
    ASSERT_EQ(writes.size(), 1u);
    // Bytes 20 to 23 are words 10 and 11. The typed ABAB fills the low two bytes and the upper two
    // stay 0; it is not repeated to fill the four.
    const std::vector<uint8_t> bytes(writes.front().dataOut.begin() + 20, writes.front().dataOut.begin() + 24);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xAB, 0xAB, 0x00, 0x00}));
}

// ---- Running ----

struct RunCase
{
    const char* name;
    std::vector<std::vector<uint8_t>> statuses;
    // 167 comes from an error code or from a finished status that got no further than the start of
    // the latest write: after (1060,40), another 1060 is no progress.
    int status;
    // The first write is always the whole request. In ReissuedTwice, 1030 is short of 1100, so
    // (1030,70) goes out; 1090 is still short, so (1090,10) goes out; 1100 ends the run.
    std::vector<Sent> issued;
    int sleeps;
};

std::ostream& operator<<(std::ostream& stream, const RunCase& c)
{
    return stream << c.name;
}

// The range asked for: 100 sectors from LBA 1000.
const RunCase RunCases[] = {
    {"DoneAtOnce", {Done(1100)}, 0, {{1000, 100}}, 0},
    {"Polled", {Running(1010), Running(1050), Done(1100)}, 0, {{1000, 100}}, 2},
    {"StoppedShortReissued", {Done(1060), Done(1100)}, 0, {{1000, 100}, {1060, 40}}, 0},
    {"ReissuedTwice", {Running(1020), Done(1030), Done(1090), Done(1100)}, 0,
     {{1000, 100}, {1030, 70}, {1090, 10}}, 1},
    // A drive that reports no progress would be re-issued forever from the same place.
    {"NoProgress", {Done(1000)}, 167, {{1000, 100}}, 0},
    {"NoProgressAfterReissue", {Done(1060), Done(1060)}, 167, {{1000, 100}, {1060, 40}}, 0},
    {"BelowTheRange", {Done(5)}, 167, {{1000, 100}}, 0},
    {"PastTheRangeIsDone", {Done(5000)}, 0, {{1000, 100}}, 0},
    {"ErrorStatus", {Running(1010), Status(0, 0x0001, 1020)}, 167, {{1000, 100}}, 1},
};

class WriteSameRunTest : public WriteSameTest, public ::testing::WithParamInterface<RunCase>
{
};

TEST_P(WriteSameRunTest, PollsAndReissuesInsideTheRange)
{
    const RunCase& c = GetParam();
    const RunResult run =
        Run({"1000", "100", "0x5A5A5A5A"}, "", [&c](SataDrive& d) { ScriptStatus(d, c.statuses); }, true);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(Issued(run), c.issued);
    EXPECT_EQ(slept, c.sleeps);
    // A re-issue may only shrink the range from the front; writing outside 1000 to 1099 would
    // overwrite sectors nobody asked for.
    for (const Sent& sent : Issued(run))
    {
        EXPECT_GE(sent.lba, 1000u);
        EXPECT_LE(sent.lba + sent.count, 1100u);
    }
    if (c.sleeps == 0)
    {
        EXPECT_FALSE(Has(run.output, "Writing pattern"));
    }
    else
    {
        // A return, 38 spaces and a return wipe the line before it is written again. The text has
        // 29 characters and up to four dots of two each, 37 in all, so 38 spaces cover it.
        EXPECT_TRUE(Has(run.output, "\r" + std::string(38, ' ') + "\rWriting pattern to the drive . ")) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, WriteSameRunTest, ::testing::ValuesIn(RunCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteSameTest, ProgressLineStartsAgainAfterFourDots)
{
    const RunResult run =
        Run({"1000", "100", "1"}, "",
            [](SataDrive& d) {
                // Five waits: the first four fill a line, and the fifth has to wipe it and begin
                // again with one dot.
                ScriptStatus(d, {Running(1001), Running(1002), Running(1003), Running(1004), Running(1005),
                                 Done(1100)});
            },
            true);
    EXPECT_EQ(run.status, 0);
    const std::string clear = "\r" + std::string(38, ' ') + "\rWriting pattern to the drive ";
    EXPECT_TRUE(Has(run.output, clear + ". . . . " + clear + ". \n")) << run.output;
}

// A command the drive refused ends with 167; a status read that fails once the drive took the
// command ends with 331, which says the drive may still be writing, never with the plain failure.
TEST_F(WriteSameTest, CommandAndPollFailures)
{
    RunResult run = Run({"0", "5", "1"}, "",
                        [](SataDrive& d) { d.sim->AddReply({SmartCommand, SmartWriteLog}, SimAtaReply::Abort()); }, true);
    EXPECT_EQ(run.status, 167);
    EXPECT_TRUE(Has(run.output, "Error: Write same command failed."));
    // Polling starts only after the drive accepts the write, so no status is read here.
    EXPECT_TRUE(SmartLogReads(run.commands, 0xE0).empty());

    struct PollCase
    {
        const char* name;
        SimAtaReply failure;
        int runningFirst; // status reads that report the command running before the failure
    };
    const PollCase polls[] = {
        {"first read aborted", SimAtaReply::Abort(), 0},
        {"first read lost", SimAtaReply::Fail(131), 0},
        {"lost while running", SimAtaReply::Fail(-5), 2},
    };
    for (const PollCase& c : polls)
    {
        SCOPED_TRACE(c.name);
        slept = 0;
        run = Run({"0", "5", "1"}, "",
                  [&c](SataDrive& d) {
                      // The failure is added first and stands; Running replies added after it are
                      // answered before it. With runningFirst 2 the reads give running, running,
                      // failure.
                      d.sim->AddReply({SmartCommand, SmartReadLog, 0xE0}, c.failure);
                      for (int i = 0; i < c.runningFirst; ++i)
                          d.sim->AddReply({SmartCommand, SmartReadLog, 0xE0}, SimAtaReply::Data(Running(1)), true);
                  },
                  true);
        EXPECT_EQ(run.status, 331) << run.output;
        EXPECT_TRUE(Has(run.output, "Lost contact with the drive while polling the SCT Write Same")) << run.output;
        EXPECT_FALSE(Has(run.output, "Error: Write same command failed.")) << run.output;
        EXPECT_EQ(Issued(run).size(), 1u);
        EXPECT_EQ(slept, c.runningFirst);
    }
}

TEST_F(WriteSameTest, IneligibleDrivesAreRefusedBeforeTheQuestion)
{
    RunResult run = Run({"0", "5", "1"}, "y\n", [](SataDrive& d) { d.Set(DevAttr::Product, std::string("Olvast")); });
    EXPECT_EQ(run.status, 118);
    EXPECT_FALSE(Has(run.output, Question));
    EXPECT_TRUE(run.commands.empty());

    run = Run({"0", "5", "1"}, "y\n", [](SataDrive& d) { d.AddNvmeSet(); });
    EXPECT_EQ(run.status, 118);

    // Run adds -drive_index every time, so leaving it out takes a front end of its own; the status
    // is then 73.
    FrontEnd frontEnd({{"SCT_Write_Same", &SCT_Write_Same::GetCLI, &SCT_Write_Same::RunCLI}});
    run = frontEnd.Run({"-write_same", "0", "5", "1"}, "y\n");
    EXPECT_EQ(run.status, 73);
    EXPECT_TRUE(run.commands.empty());
}

} // namespace

namespace
{

TEST(WriteSameSector, TypeSelectsTheFunctionAndTheRequestStaysAsAsked)
{
    const struct
    {
        // 0 to 3 each have a function of their own; the last two rows, 4 and -1, show that values
        // outside fall back to the function of 0.
        int32_t type;
        uint16_t function;
    } types[] = {{0, 0x0001}, {1, 0x0002}, {2, 0x0101}, {3, 0x0102}, {4, 0x0001}, {-1, 0x0001}};
    for (const auto& t : types)
    {
        SettingsTest::ParentedSata unit;
        SCT_Write_Same command(&unit.drive, t.type, 0x123456789A, 0x1000, 0xDEADBEEF, nullptr);
        EXPECT_EQ(command.GetStatus(), 1);
        EXPECT_EQ(command.GetActionCode(), 0x0002);
        EXPECT_EQ(command.GetFunctionCode(), t.function) << t.type;
        const SctCommandBlock& sector = command.GetCommandBlock();
        // Four words from word 2, the layout Issued decodes: 0x123456789A is 0x789A in word 2,
        // 0x3456 in word 3, 0x0012 in word 4 and 0 in word 5.
        EXPECT_EQ(sector.GetWide(2, 4), 0x123456789Au);
        EXPECT_EQ(sector.GetWide(6, 4), 0x1000u);
        EXPECT_EQ(sector.GetWide(10, 2), 0xDEADBEEFu);
        // The codes reach words 0 and 1 only when the command is sent.
        EXPECT_EQ(sector.GetWord(0), 0);
    }
}

TEST(WriteSameSector, AnUnreachableDriveGetsNothing)
{
    SettingsTest::ParentedSata unit;
    SCT_Write_Same command(&unit.drive, 0, 0, 5, 1, nullptr);
    // Set after construction, so it is Execute that meets the drive that does not answer, and the
    // status ends at 4.
    unit.drive.sim->SetTestDeviceResult(false);
    QuillonTest::StdoutCapture capture;
    // The failure shows in the return value and the status alone: nothing is printed and no
    // command goes out.
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(command.GetStatus(), 4);
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(unit.drive.sim->CommandCount(), 0u);
}

} // namespace
