/*
 * Runs a test simulator as a real child process behind CommandPath_Tarn_Fennik and checks what the
 * child is given, how requests and answers travel through files in the work folder, and which
 * setups are refused before anything is started. The fixture supplies a home, a simulator root and
 * a scratch folder. A test arranges these, sends a CallerRecord through the command set, then
 * reads what the simulator recorded. The process object is one instance shared by all paths, so
 * folders must be set before the first command, and a path must end before the next case starts
 * its own simulator. The long tables each change one owner, mode, link or file header and name the
 * expected message.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/AttributeCollection.h"
#include "devicemanagement/commands/CommandSet_Tarn.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"
#include "devicemanagement/tarn/TarnLibrarySearch.h"
#include "devicemanagement/tarn/TarnSimulatorProcess.h"
#include "tests/support/ElfImage.h"
#include "tests/support/StdoutCapture.h"
#include "TarnSimulatorFixture.h"

namespace
{

using namespace DeviceManagement;
using TarnTestSupport::ReadFile;

// A caller's record with its own payload and the result it receives; frees the response.
struct CallerRecord
{
    // The payload counts up in steps of 7 from the seed, modulo 256: seed 1 gives 1, 8, 15.
    // Records with different seeds have different payloads, so an answer meant for another request
    // is noticed.
    explicit CallerRecord(size_t bytes = 128, uint8_t seed = 1) : payload(bytes)
    {
        for (size_t i = 0; i < bytes; ++i)
            payload[i] = static_cast<uint8_t>(seed + 7 * i);
        record.InputLength = static_cast<uint32_t>(bytes);
        // Points into the vector, which must not be resized while the record is in use.
        record.InputData = payload.data();
    }
    ~CallerRecord() { ReleaseTarnOutput(record); }
    // A copy of the response, empty when the record has none, so it can be compared without a null
    // check.
    std::vector<uint8_t> Output() const
    {
        return record.OutputData ? std::vector<uint8_t>(record.OutputData, record.OutputData + record.OutputLength)
                                 : std::vector<uint8_t>();
    }
    // What the stand-in echoes: request words 0 to 15, the first 128 payload bytes.
    std::vector<uint8_t> Echo() const
    {
        // The answer is 128 bytes whatever was sent: a shorter payload is followed by zeros and a
        // longer one is cut.
        std::vector<uint8_t> echo(128, 0);
        std::copy_n(payload.begin(), std::min<size_t>(payload.size(), 128), echo.begin());
        return echo;
    }

    std::vector<uint8_t> payload;
    TarnCommandRecord record;
};

// Adds sending and table-driven cases to the simulator fixture. The names made public here are
// used by the lambdas in the case tables, which are not members and get the fixture as an
// argument.
class FennikTest : public TarnTestSupport::TarnSimulatorFixture
{
public:
    // For the arranging steps of the case tables.
    using TarnSimulatorFixture::home;
    using TarnSimulatorFixture::root;
    using TarnSimulatorFixture::scratch;

protected:
    // The simulator is in place before the test body runs, but nothing is started, so a test can
    // still change files, modes and control settings.
    FennikTest() { InstallSimulator(); }

    // One command through the Tarn command set on the path: opcode 07h, sub-opcode 04h.
    int32_t Send(CommandPath_Tarn_Fennik& path, CallerRecord& caller, uint8_t selector)
    {
        CommandSet_Tarn set(&attributes, &path);
        // Drops the response of an earlier send, so one CallerRecord can be used for several
        // commands without leaking or showing an old answer.
        ReleaseTarnOutput(caller.record);
        return set.tarnOp07_04(&caller.record, selector);
    }

    // Runs `check` on every case of a table, each in folders of its own (`prefix` and its number)
    // that the case has arranged. A case that needs root is not run without it, and says so.
    template <class Fixture, class Case, size_t N, class Check>
    void ForEachCase(Fixture& self, const Case (&cases)[N], const char* prefix, const char* onlyRootCan, Check check)
    {
        // Counts skipped cases too, so a case keeps its folder name whether or not the test runs
        // as root.
        int n = 0;
        for (const Case& c : cases)
        {
            const std::string tag = prefix + std::to_string(++n);
            // Case types without a needsRoot member also go through here. For those the whole
            // block is left out at compile time.
            if constexpr (requires { c.needsRoot; })
            {
                if (c.needsRoot && geteuid() != 0)
                {
                    std::cerr << c.name << ": not run, only root can " << onlyRootCan << "\n";
                    continue;
                }
            }
            // The order matters: fresh folders, then the simulator in them, then the case's change
            // to both, and only then the check that starts it. Installing after arrange could undo
            // what the case had set up.
            UseFolders(tag);
            InstallSimulator();
            // The fixture is passed with its own type, so cases of a derived fixture can call its
            // extra helpers.
            c.arrange(self, tag);
            check(c, tag);
        }
    }

    // The process number that the simulator wrote about itself, or -1 when it has written none.
    // For "pid=1234" the number starts four characters on and ends at the line break.
    pid_t RecordedPid() const
    {
        const std::string record = Record();
        const size_t at = record.find("pid=");
        return at == std::string::npos ? -1 : static_cast<pid_t>(std::atoi(record.c_str() + at + 4));
    }

    AttributeCollection attributes;
};

// The lines of a record that start with `prefix`, in their order.
std::vector<std::string> RecordLines(const std::string& record, const std::string& prefix)
{
    // The prefix is cut off: with "env=", the line "env=HOME=/x" gives "HOME=/x". Only lines ended
    // by a line break count, so a line still being written is ignored.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = record.find('\n', start)) != std::string::npos; start = end + 1)
    {
        if (record.compare(start, prefix.size(), prefix) == 0)
            lines.push_back(record.substr(start + prefix.size(), end - start - prefix.size()));
    }
    return lines;
}

TEST_F(FennikTest, TheSimulatorGetsItsArgumentsAndItsOwnEnvironmentOnly)
{
    // What the tool's caller may have set: none of it reaches the simulator.
    const char* foreign[] = {"LUA_INIT", "LUA_CPATH", "LUA_PATH_5_4", "QUILLON_TEST_CALLER"};
    // Each of these would be inherited if the child simply got the tool's environment.
    for (const char* name : foreign)
        setenv(name, "os.execute('id')", 1);
    // The simulator needs a LUA_PATH too, but a different one. This text shows both that the child
    // does not get the tool's value and that the tool's value is not changed.
    setenv("LUA_PATH", "the tool's own", 1);
    // A descriptor of the tool that is not close-on-exec.
    const std::string marker = scratch.File("inherited-marker");
    // Opened without O_CLOEXEC, so it would stay open across exec unless the start closes it.
    const int inherited = open(marker.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(inherited, 0);

    CommandPath_Tarn_Fennik path("QORDA");
    CallerRecord caller;
    const int32_t sent = Send(path, caller, 4);
    // Cleaned up before the result is asserted, because a failed ASSERT leaves the test and the
    // descriptor and variables would remain for later tests.
    close(inherited);
    for (const char* name : foreign)
        unsetenv(name);
    ASSERT_EQ(sent, 0);

    std::vector<std::string> environment = RecordLines(Record(), "env=");
    // Sorted because the order of the variables does not matter, only that there are these three.
    std::sort(environment.begin(), environment.end());
    EXPECT_EQ(environment, (std::vector<std::string>{"HOME=" + home, "LUA_PATH=" + home + "/tmp/configurations/?.lua",
                                                     "MIRD_TOP=" + root}));
    // Standard input, output and errors, and the checked program's own descriptor (a script's
    // interpreter reads it), nothing else.
    const std::string program =
        std::filesystem::canonical(root + "/sysroot-mird-newlib/usr/bin/fkcas").string();
    const std::string run = std::filesystem::canonical(home + "/tmp/run.txt").string();
    const std::vector<std::string> descriptors = RecordLines(Record(), "fd=");
    // Asserted because the four entries are indexed below. The exact count is also what shows that
    // no further descriptor was inherited.
    ASSERT_EQ(descriptors.size(), 4u) << ::testing::PrintToString(descriptors);
    EXPECT_EQ(descriptors[0], "0 /dev/null");
    EXPECT_EQ(descriptors[1], "1 " + run);
    EXPECT_EQ(descriptors[2], "2 " + run);
    // The number of this descriptor is not fixed, so only the path after the space is compared.
    EXPECT_EQ(descriptors[3].substr(descriptors[3].find(' ') + 1), program);
    EXPECT_EQ(Record().find(marker), std::string::npos);

    const std::string w = home + "/tmp";
    const std::string conf = w + "/configurations/";
    // The arguments are compared in order. Six come first, then a pair of -lua and a path for each
    // script, and the program image last.
    std::string expected = "arg=fkcas\narg=-exec_stat\narg=-msg_level\narg=info\narg=-archconf\narg=" + conf +
                           "sim_tarn.conf\n";
    for (const char* script :
         {"msc_csr", "trevv_training", "bootloader", "thermal_management", "media_management", "timers", "uart",
          "i2c", "gpio", "mailbox", "scratch", "refresh_engine", "pw_ras", "zeph_bc", "spi", "drng",
          "interrupt_gen", "unified_fw_engine", "power_management", "host_alert", "sunit", "pcsclr_pmu",
          "memoryhealth_Info", "dnunit", "daunit", "throttling_engine"})
        expected += "arg=-lua\narg=" + conf + script + ".lua\n";
    expected += "arg=" + conf + "tarn.elf\nHOME=" + home + "\nLUA_PATH=" + conf + "?.lua\n";
    // Only the beginning is compared, since the environment and descriptor lines are in the same
    // record.
    EXPECT_EQ(Record().substr(0, expected.size()), expected);
    // The child's own number equals the one the tool keeps, so no shell or other process stands
    // between them and the tool can end the right one.
    EXPECT_EQ(RecordedPid(), TarnSimulatorProcess::Instance().GetPid());
    // The tool's own environment is as it was.
    EXPECT_STREQ(std::getenv("LUA_PATH"), "the tool's own");
    unsetenv("LUA_PATH");

    EXPECT_NE(Work("run.txt").find("Task_Dfx Init"), std::string::npos);
    for (const char* name : {"smbus_mailbox.txt", "smbus_mailbox_status.txt", "smm_mailbox.txt",
                             "smm_mailbox_status.txt", "media_management.txt", "media_management_status.txt",
                             "irq_set.txt", "irq_set_status.txt"})
        EXPECT_TRUE(std::filesystem::exists(w + "/" + name)) << name;
    // The full sizes of the two image files: 2^32 bytes, which is 4 GiB, and 10 * 1024 * 1024
    // bytes.
    EXPECT_EQ(std::filesystem::file_size(w + "/zeph.bin"), 4294967296ull);
    EXPECT_EQ(std::filesystem::file_size(w + "/spi.bin"), 10485760ull);
    struct stat status
    {
    };
    ASSERT_EQ(stat(w.c_str(), &status), 0);
    // The mask removes the file type. Group and others have no access to the work folder.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

struct InterfaceCase
{
    // Chooses the interface, and with it the pair of files that carries the request and its
    // status.
    uint8_t selector;
    const char* requestFile;
    // Hex digits without 0x, written as the control setting and parsed again for the comparison.
    const char* statusWord;
};

TEST_F(FennikTest, EveryInterfaceCarriesTheRequestAndItsAnswerByteForByte)
{
    // The selectors are 1, 2, 4 and 8, each with its own request file. The status words include
    // one with all 32 bits set, to show that the top bit survives.
    const InterfaceCase cases[] = {
        {1, "smbus_mailbox.txt", "1"},
        {2, "smm_mailbox.txt", "2222"},
        {4, "host_mailbox.txt", "deadbeef"},
        {8, "media_management.txt", "ffffffff"},
    };
    CommandPath_Tarn_Fennik path("QORDA");
    for (const InterfaceCase& c : cases)
    {
        Control({{"status", c.statusWord}});
        // The selector is also the seed, so each interface carries a different payload and an
        // answer read from another interface's file would not match.
        CallerRecord caller(128, c.selector);
        ASSERT_EQ(Send(path, caller, c.selector), 0) << c.requestFile;
        EXPECT_EQ(caller.record.Status, std::strtoul(c.statusWord, nullptr, 16)) << c.requestFile;
        EXPECT_EQ(caller.record.Selector, c.selector);
        EXPECT_EQ(caller.record.Opcode, 0x07);
        EXPECT_EQ(caller.record.SubOpcode, 0x04);
        // The caller's record still points to its own payload after the send: the answer goes to a
        // separate buffer.
        EXPECT_EQ(caller.record.InputData, caller.payload.data());
        ASSERT_EQ(caller.record.OutputLength, 128u);
        EXPECT_EQ(caller.Output(), caller.Echo()) << c.requestFile;

        // The expected line is built from a fresh record with only opcodes, length and payload, so
        // it cannot borrow anything that the send left in the caller's record.
        TarnCommandRecord sent{};
        sent.Opcode = 0x07;
        sent.SubOpcode = 0x04;
        sent.InputLength = caller.record.InputLength;
        sent.InputData = caller.payload.data();
        // The whole file is compared, so it must hold this request and nothing else.
        EXPECT_EQ(Work(c.requestFile), CommandPath_Tarn_Fennik::FormatRequestLine(sent)) << c.requestFile;
    }
}

TEST_F(FennikTest, AnUnknownInterfaceWritesNoRequestAndTimesOut)
{
    CommandPath_Tarn_Fennik path("QORDA");
    CallerRecord caller;
    // An ordinary command first shows that the simulator runs, so the time-out below is due to the
    // selector and not to a failed start.
    ASSERT_EQ(Send(path, caller, 4), 0);
    // 3 is the sum of selectors 1 and 2 but names neither. It must not be treated as a request to
    // both, so their files stay empty.
    ASSERT_EQ(Send(path, caller, 3), 5);
    EXPECT_EQ(caller.record.OutputData, nullptr);
    for (const char* name : {"smbus_mailbox.txt", "smm_mailbox.txt", "media_management.txt"})
        EXPECT_EQ(Work(name), "") << name;
}

struct AnswerCase
{
    const char* name;
    // Settings for the simulator that choose how it writes the answer.
    std::map<std::string, std::string> control;
    int32_t status;
    uint32_t statusWord;
    // The response expected for a 128-byte payload; empty when no output is set.
    std::function<std::vector<uint8_t>(const CallerRecord&)> output;
};

TEST_F(FennikTest, EachFormOfAnswerHasItsOutcome)
{
    // Most answers return the payload in full, whatever form they are written in.
    auto echo = [](const CallerRecord& caller) { return caller.Echo(); };
    // The split answer leaves a gap in which only part of it can be read, and the reader must wait
    // for the rest. A status too large for the field must come out as ffffffff: cutting
    // 8000000000000001h to 32 bits would give 1 and look like a valid word.
    const AnswerCase cases[] = {
        {"split in two writes", {{"answer", "split"}, {"delay", "200"}, {"status", "5a"}}, 0, 0x5a, echo},
        {"status without 0x", {{"answer", "bare"}, {"status", "1234abcd"}}, 0, 0x1234abcd, echo},
        {"status above 2^63", {{"answer", "bare"}, {"status", "8000000000000001"}}, 0, 0xffffffff, echo},
        {"short line and token",
         {{"answer", "short"}},
         0,
         0,
         [](const CallerRecord& caller) {
             std::vector<uint8_t> expected(128, 0);
             std::copy_n(caller.payload.begin(), 8, expected.begin());
             // The short line ends after eight bytes and a single token of 12h. The next data
             // still goes to byte 16 and not to byte 9, and the places between stay zero.
             expected[8] = 0x12;
             std::copy_n(caller.payload.begin() + 16, 8, expected.begin() + 16);
             return expected;
         }},
        {"no answer", {{"answer", "none"}}, 5, 0, nullptr},
    };
    CommandPath_Tarn_Fennik path("QORDA");
    for (const AnswerCase& c : cases)
    {
        Control(c.control);
        CallerRecord caller;
        // Asserted, since a request that failed unexpectedly has no output worth comparing.
        ASSERT_EQ(Send(path, caller, 4), c.status) << c.name;
        EXPECT_EQ(caller.record.Status, c.statusWord) << c.name;
        // A case given nullptr has an empty function here, which means that no output buffer may
        // be set.
        if (c.output)
            EXPECT_EQ(caller.Output(), c.output(caller)) << c.name;
        else
            EXPECT_EQ(caller.record.OutputData, nullptr) << c.name;
    }
}

// One request in a sequence. Unlike the cases of the other tables, the steps build on each other,
// because answers held in one step come out in a later one.
struct LateStep
{
    const char* name;
    std::map<std::string, std::string> control;
    // Status word of the stand-in's answer (the control's "status").
    uint32_t statusWord;
    // 0 for an answered request, 5 for one that times out.
    int32_t status;
    // The status-file lines the test waits for before this request (once the control is set).
    uint64_t waitForLines;
};

TEST_F(FennikTest, AnAnswerThatCameLateOrTwiceIsNeverTakenForTheNextRequest)
{
    // A time-out is 150 short polls; the held answers come when the stand-in is told, not after
    // a time, so nothing here races the clock.
    CommandPath_Tarn_Fennik::SetPollInterval(std::chrono::milliseconds(1));
    // The steps must stay in this order. The answer held in the first carries status 1 and is let
    // go before the second request, which must still report 2. The next two are held and arrive
    // around the later requests, and the answer given twice in the sixth must not serve the
    // seventh.
    const LateStep steps[] = {
        {"answer held past its time-out", {{"answer", "held"}, {"status", "1"}}, 1, 5, 0},
        {"the late answer came before the next request", {{"status", "2"}, {"release", "yes"}}, 2, 0, 1},
        {"first of two held", {{"answer", "held"}, {"status", "3"}}, 3, 5, 0},
        // The answer to "first of two held" comes right after this request.
        {"second of two held", {{"answer", "held"}, {"status", "4"}}, 4, 5, 0},
        // Both late answers (the second right after this request) come before this one's.
        {"after two late answers", {{"status", "5"}}, 5, 0, 0},
        {"answered twice", {{"answer", "two"}, {"status", "6"}}, 6, 0, 0},
        {"after an answer given twice", {{"status", "8"}}, 8, 0, 0},
    };
    CommandPath_Tarn_Fennik path("QORDA");
    uint8_t seed = 1;
    for (const LateStep& step : steps)
    {
        Control(step.control);
        // The stand-in writes what it held within milliseconds; the bound only stops a hang.
        const auto answers = [this] {
            // Every complete answer ends in a line break, so counting these counts the answers and
            // leaves out one that is half written.
            const std::string text = Work("smm_mailbox_status.txt");
            return static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
        };
        // At most 5000 waits of a millisecond, so at least five seconds before giving up. The
        // comparison below then reports the failure.
        for (int i = 0; i < 5000 && answers() < step.waitForLines; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The seeds are 11, 21, 31 and so on, so every payload of the sequence differs and its
        // echo tells which request an answer belongs to.
        CallerRecord caller(128, seed += 10);
        ASSERT_EQ(Send(path, caller, 2), step.status) << step.name;
        if (step.status == 0)
        {
            // Status word and payload are both checked: a late answer would have the wrong number
            // and also the wrong bytes.
            EXPECT_EQ(caller.record.Status, step.statusWord) << step.name;
            EXPECT_EQ(caller.Output(), caller.Echo()) << step.name;
        }
        else
        {
            // The request that timed out keeps its failure and gets nothing.
            EXPECT_EQ(caller.record.Status, 0u) << step.name;
            EXPECT_EQ(caller.record.OutputData, nullptr) << step.name;
        }
    }
}

struct CheckedFolderCase
{
    const char* name;
    // Points the home and root texts at names that lead to the fixture's folders.
    std::function<void(FennikTest&, const std::string& tag)> arrange;
    // Another user's folder can only be made by root.
    bool needsRoot = false;
};

TEST_F(FennikTest, TheSimulatorIsGivenTheFoldersThatWereCheckedNotTheNamesThatLedThere)
{
    // Leaves the fixture's own home as it is and gives the tool a link to it, in the environment
    // and in the text the process object holds. The record can so still be found under the real
    // folder.
    const auto linkHome = [](FennikTest& t, const std::string& link) {
        std::filesystem::create_directory_symlink(t.home, link);
        setenv("HOME", link.c_str(), 1);
        TarnSimulatorProcess::Instance().SetHomeText(link);
    };
    const CheckedFolderCase cases[] = {
        {"home reached through a link",
         [linkHome](FennikTest& t, const std::string& tag) { linkHome(t, t.scratch.File(tag + "/home-link")); }},
        {"simulator root reached through a link",
         [](FennikTest& t, const std::string& tag) {
             const std::string link = t.scratch.File(tag + "/mird-link");
             std::filesystem::create_directory_symlink(t.root, link);
             // The root has its own text, so only that needs to change. The link leads to the
             // installed simulator, which would run under either name.
             TarnSimulatorProcess::Instance().SetRootText(link);
         }},
    };
    ForEachCase(*this, cases, "checked", "give a folder to another user",
                [this](const CheckedFolderCase& c, const std::string&) {
                    CommandPath_Tarn_Fennik path("QORDA");
                    CallerRecord caller;
                    ASSERT_EQ(Send(path, caller, 4), 0) << c.name;

                    // Resolved with canonical because the scratch folder itself may lie below a
                    // link. The child must be given names that no longer depend on any link.
                    const std::string realHome = std::filesystem::canonical(home).string();
                    const std::string realRoot = std::filesystem::canonical(root).string();
                    const std::string conf = realHome + "/tmp/configurations/";
                    std::vector<std::string> environment = RecordLines(Record(), "env=");
                    std::sort(environment.begin(), environment.end());
                    EXPECT_EQ(environment, (std::vector<std::string>{"HOME=" + realHome, "LUA_PATH=" + conf + "?.lua",
                                                                     "MIRD_TOP=" + realRoot}))
                        << c.name;
                    // The working folder is reported by the child itself, so it shows where it
                    // really runs.
                    EXPECT_EQ(RecordLines(Record(), "cwd="), std::vector<std::string>{realHome + "/tmp"}) << c.name;
                    const std::vector<std::string> arguments = RecordLines(Record(), "arg=");
                    // Six fixed arguments, 26 scripts with two arguments each and the program
                    // image: 6 + 52 + 1 = 59.
                    ASSERT_EQ(arguments.size(), 59u) << c.name;
                    EXPECT_EQ(arguments[5], conf + "sim_tarn.conf") << c.name;
                    // The pairs start at 6, where -lua stands, with the path one further. The last
                    // i is 56, so the program image at 58 is left for the check after the loop.
                    // Searching backwards from position 0 makes this a test for the prefix.
                    for (size_t i = 6; i + 1 < arguments.size(); i += 2)
                        EXPECT_EQ(arguments[i + 1].rfind(conf, 0), 0u) << c.name << ": " << arguments[i + 1];
                    EXPECT_EQ(arguments.back(), conf + "tarn.elf") << c.name;
                });
}

TEST_F(FennikTest, TheSimulatorStartsInTheWorkFolderWhereverTheToolRuns)
{
    const std::filesystem::path before = std::filesystem::current_path();
    const std::string elsewhere = scratch.File("tool-cwd");
    std::filesystem::create_directories(elsewhere);
    // Changes the folder of the whole test process. It is set back before the first assertion,
    // since a failure there would leave later tests in the wrong place.
    std::filesystem::current_path(elsewhere);
    CommandPath_Tarn_Fennik path("QORDA");
    CallerRecord caller;
    const int32_t sent = Send(path, caller, 4);
    std::filesystem::current_path(before);
    ASSERT_EQ(sent, 0);
    // Not the tool-cwd folder: a relative name used by the simulator is found from its work
    // folder.
    EXPECT_EQ(RecordLines(Record(), "cwd="),
              std::vector<std::string>{std::filesystem::canonical(home + "/tmp").string()});
}

TEST_F(FennikTest, AfterALostAnswerTheNextCommandsGetTheirOwnAnswers)
{
    // The third request is never answered; the commands after it must neither wait on that
    // answer for ever nor be handed someone else's.
    CommandPath_Tarn_Fennik::SetPollInterval(std::chrono::milliseconds(1));
    // Set before the first command, so that the simulator starts with the instruction to ignore
    // its third request.
    Control({{"drop", "3"}});
    // Only the dropped request may fail. The ones after it must succeed although an answer is
    // still owed.
    const int32_t expected[] = {0, 0, 5, 0, 0};
    CommandPath_Tarn_Fennik path("QORDA");
    pid_t first = -1;
    uint8_t seed = 3;
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
    {
        // The status is the number of the request, so an answer that is off by one shows up as a
        // wrong word.
        Control({{"drop", "3"}, {"status", std::to_string(i + 1)}});
        CallerRecord caller(128, seed += 11);
        ASSERT_EQ(Send(path, caller, 4), expected[i]) << "request " << i + 1;
        // Taken after the first success, when the simulator is known to be running, for the
        // comparison at the end.
        if (i == 0)
            first = TarnSimulatorProcess::Instance().GetPid();
        if (expected[i] == 0)
        {
            EXPECT_EQ(caller.record.Status, i + 1) << "request " << i + 1;
            EXPECT_EQ(caller.Output(), caller.Echo()) << "request " << i + 1;
        }
        else
        {
            EXPECT_EQ(caller.record.OutputData, nullptr) << "request " << i + 1;
        }
    }
    // The way back was a new simulator; the old one is gone.
    EXPECT_NE(TarnSimulatorProcess::Instance().GetPid(), first);
    EXPECT_FALSE(Alive(first));
}

// Where a library this test process has loaded lies, or empty.
std::string LoadedLibrary(const std::string& name)
{
    // Looks at what the kernel says is mapped into this process, so the file found is one that
    // loads here and has the right architecture.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
    {
        // The columns before the path contain no slash, so the first one is where the path begins.
        const size_t slash = line.find('/');
        // The length is compared first, so the subtraction in the next condition cannot wrap. The
        // slash before the name is compared too, so a file whose name merely ends in the wanted
        // text does not match.
        if (slash != std::string::npos && line.size() > name.size() &&
            line.compare(line.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
            return line.substr(slash);
    }
    return "";
}

// Has no needsRoot member, because everything here is made by the test's own user. ForEachCase
// then runs all the cases.
struct TrustedStartCase
{
    const char* name;
    std::function<void(FennikTest&, const std::string& tag)> arrange;
};

TEST_F(FennikTest, ASetupOnlyTheUserControlsStillStarts)
{
    // Replaces the simulator's content but keeps its file, and with it the mode that lets it be
    // executed. The script prints the line the start waits for and then sleeps, keeping the same
    // process number because of exec.
    const auto script = [](FennikTest& t, const std::string& head) {
        std::ofstream out(t.root + "/sysroot-mird-newlib/usr/bin/fkcas", std::ios::trunc);
        out << head << "\necho 'script Task_Dfx Init'\nexec /bin/sleep 30\n";
    };
    const TrustedStartCase cases[] = {
        {"configuration files and a link of the user's own",
         [](FennikTest& t, const std::string& tag) {
             const std::string conf = t.home + "/tmp/configurations";
             std::filesystem::create_directories(conf + "/lib");
             // The mode is set explicitly here and below, since the umask of whoever runs the test
             // could otherwise decide whether the folder is accepted.
             chmod((t.home + "/tmp").c_str(), 0700);
             t.scratch.Write(tag + "/mailbox.lua", "-- the user's own\n");
             std::ofstream(conf + "/sim_tarn.conf") << "conf\n";
             std::filesystem::create_symlink(t.scratch.File(tag + "/mailbox.lua"), conf + "/mailbox.lua");
             // A link back up is walked once, not for ever.
             std::filesystem::create_directory_symlink("..", conf + "/lib/up");
         }},
        {"script run by env from the system folders",
         [script](FennikTest& t, const std::string&) { script(t, "#!/usr/bin/env sh"); }},
        {"script whose interpreter is reached through root's links",
         [script](FennikTest& t, const std::string&) { script(t, "#! /bin/sh -e"); }},
        {"a library folder of the user's own beside the simulator",
         [](FennikTest& t, const std::string&) {
             std::filesystem::create_directories(t.root + "/sysroot-mird-newlib/usr/lib");
             chmod((t.root + "/sysroot-mird-newlib/usr/lib").c_str(), 0755);
         }},
        {"the user's own copy of a system library in the library folder, and searched subfolders",
         [](FennikTest& t, const std::string&) {
             // The loader takes the copy: it is read and followed, and passes.
             const std::string lib = t.root + "/sysroot-mird-newlib/usr/lib";
             for (const char* sub : {"/glibc-hwcaps/x86-64-v3", "/tls/x86_64", "/x86_64"})
                 std::filesystem::create_directories(lib + sub);
             // Every level gets its mode, because create_directories applies the umask to each
             // folder it makes.
             for (const char* folder : {"", "/glibc-hwcaps", "/glibc-hwcaps/x86-64-v3", "/tls", "/tls/x86_64", "/x86_64"})
                 chmod((lib + folder).c_str(), 0755);
             const std::string system = LoadedLibrary("libgcc_s.so.1");
             // In a lambda this returns from the lambda only. The failure is recorded and the
             // check still runs.
             ASSERT_FALSE(system.empty()) << "libgcc_s.so.1 is not loaded in this test";
             std::filesystem::copy_file(system, lib + "/libgcc_s.so.1");
             chmod((lib + "/libgcc_s.so.1").c_str(), 0644);
         }},
        {"script whose interpreter reads a file of the user's own",
         [script](FennikTest& t, const std::string&) {
             // An argument of the interpreter, so it is read and not executed and needs no execute
             // permission.
             std::ofstream(t.root + "/start.sh") << "echo 'script Task_Dfx Init'\nexec /bin/sleep 30\n";
             chmod((t.root + "/start.sh").c_str(), 0644);
             script(t, "#!/bin/sh " + t.root + "/start.sh");
         }},
    };
    CommandPath_Tarn_Fennik::SetPollInterval(std::chrono::milliseconds(1));
    // Only the start is tested, since the scripts answer no request. The path is local to the
    // case, so its simulator ends before the next case changes the folders.
    ForEachCase(*this, cases, "trusted", "", [](const TrustedStartCase& c, const std::string&) {
        CommandPath_Tarn_Fennik path("QORDA");
        QuillonTest::StdoutCapture out;
        EXPECT_TRUE(path.StartSimulator()) << c.name << ": " << out.Text();
    });
}

TEST_F(FennikTest, AScriptSimulatorStillRunsThroughItsCheckedDescriptor)
{
    // The kernel hands a script's interpreter the program as /dev/fd/<n>: that one descriptor
    // must reach the child open.
    CommandPath_Tarn_Fennik::SetPollInterval(std::chrono::milliseconds(1));
    const std::string program = root + "/sysroot-mird-newlib/usr/bin/fkcas";
    const std::string ran = root + "/script-ran.txt";
    {
        // The block closes the file before the start. That writes out the text, and a program
        // still open for writing can be refused by exec as busy.
        std::ofstream script(program, std::ios::trunc);
        // Writes down $0, the name under which the interpreter was given the script.
        script << "#!/bin/sh\necho \"$0\" > " << ran << "\necho 'script Task_Dfx Init'\nexec /bin/sleep 30\n";
    }
    chmod(program.c_str(), 0755);
    CommandPath_Tarn_Fennik path("QORDA");
    ASSERT_TRUE(path.StartSimulator());
    // The path starts with /dev/fd/, so the script was read through the descriptor and not looked
    // up by name a second time.
    EXPECT_EQ(ReadFile(ran).rfind("/dev/fd/", 0), 0u) << ReadFile(ran);
}

TEST_F(FennikTest, AFailedStartEndsItsChildAndTheNextCommandStartsAfresh)
{
    // The simulator runs but never prints the line that tells it is ready, so there is a child
    // that has to be ended.
    Control({{"init", "no"}});
    CommandPath_Tarn_Fennik path("QORDA");
    CallerRecord caller;
    // A value that no successful or failed send would leave by chance, so any write to the
    // caller's record can be seen.
    caller.record.Status = 0xab;
    // SendOpcode is called directly here, with the command and the caller's record as two separate
    // records. This makes it visible which of them receives the failure.
    TarnCommandRecord command{};
    command.Selector = 4;
    QuillonTest::CapturedLog log;
    ASSERT_EQ(path.SendOpcode(&command, 0, nullptr, 0, 0, DataBuffer(&caller.record, sizeof(caller.record))), 304);
    // The failure is noted in the command, while the caller's record keeps its status and gets no
    // output.
    EXPECT_EQ(command.Status, 1u);
    EXPECT_EQ(caller.record.Status, 0xabu);
    EXPECT_EQ(caller.record.OutputData, nullptr);
    EXPECT_EQ(log.Count("Simulator failed to start. Init line not found in: " + home + "/tmp/run.txt"), 1);
    EXPECT_EQ(log.Count("Error when starting fennik simulator, SendOpCodeCore failed!"), 1);
    const pid_t failed = RecordedPid();
    // Checked first, because -1 would mean that no child had recorded itself, and then its end
    // would prove nothing.
    ASSERT_GT(failed, 0);
    EXPECT_FALSE(Alive(failed));
    EXPECT_EQ(TarnSimulatorProcess::Instance().GetPid(), -1);
    EXPECT_FALSE(TarnSimulatorProcess::Instance().IsStarted());

    // Removes the setting that held back the ready line. The same path object is used again, so an
    // earlier failure must not stick to it.
    Control({});
    ASSERT_EQ(Send(path, caller, 4), 0);
    EXPECT_NE(RecordedPid(), failed);
    EXPECT_TRUE(Alive(RecordedPid()));
}

TEST_F(FennikTest, OnlyTheToolsOwnSimulatorEndsAndOnlyWithTheLastPath)
{
    // Another process of the same name, not started by the simulator path.
    const pid_t bystander = StartBystander();
    // Without a running bystander its survival at the end could not be tested.
    ASSERT_GT(bystander, 0);

    // Held by pointer so that the test decides when the last path ends.
    auto path = std::make_unique<CommandPath_Tarn_Fennik>("QORDA");
    CallerRecord caller;
    ASSERT_EQ(Send(*path, caller, 4), 0);
    const pid_t simulator = TarnSimulatorProcess::Instance().GetPid();
    ASSERT_TRUE(Alive(simulator));

    // A clone's end leaves the simulator up and commands still answered.
    delete path->Clone();
    // Ending the clone must not count as ending the last path, as the original is still there.
    EXPECT_TRUE(Alive(simulator));
    ASSERT_EQ(Send(*path, caller, 4), 0);

    path.reset();
    // Ended together with the last path, and the process object reports that nothing is started,
    // so a later path begins with a new simulator.
    EXPECT_FALSE(Alive(simulator));
    EXPECT_FALSE(TarnSimulatorProcess::Instance().IsStarted());
    // It has the same name as the simulator, so it would have ended too if processes were looked
    // up by name.
    EXPECT_TRUE(Alive(bystander));
    EndBystander(bystander);
}

// A fixture for setups that must be refused. Its helpers and the folder names are public because
// the free functions and table entries below change them.
class FennikRefusalTest : public FennikTest
{
public:
    using TarnSimulatorFixture::home;
    using TarnSimulatorFixture::root;
    using TarnSimulatorFixture::scratch;

    // HOME (the tool's text and the environment) at another folder, made here.
    void UseHome(const std::string& folder)
    {
        // The old home stays where it is. From here on the fixture and the tool use the new one,
        // which exists and is acceptable until the case changes its owner or mode.
        home = folder;
        std::filesystem::create_directories(home);
        chmod(home.c_str(), 0755);
        setenv("HOME", home.c_str(), 1);
        TarnSimulatorProcess::Instance().SetHomeText(home);
    }
    // HOME (the tool's text and the environment) at a name the case has made.
    void SetHome(const std::string& name)
    {
        // Makes nothing, so the name may be a link or may not exist at all.
        home = name;
        setenv("HOME", home.c_str(), 1);
        TarnSimulatorProcess::Instance().SetHomeText(home);
    }
};

// One thing that is wrong with an otherwise good setup, and the message it must give.
struct RefusalCase
{
    const char* name;
    // Runs after the folders and the simulator are in place, so it only has to bring in the one
    // fault.
    std::function<void(FennikRefusalTest&, const std::string& tag)> arrange;
    // A part of the printed text. It gives the reason, while the place is compared separately.
    const char* message;
    // Another user's folder can only be made by root.
    bool needsRoot = false;
    // The place the message must name, when the case has one.
    std::function<std::string(FennikRefusalTest&, const std::string& tag)> place = nullptr;
};

// The work folder and its configuration folder, made as the user would.
std::string MakeConfigurations(FennikRefusalTest& t)
{
    // Can be called more than once in a case, as existing folders are accepted. Owner and modes
    // are good on return, so what the case does next is the only reason for a refusal.
    const std::string conf = t.home + "/tmp/configurations";
    std::filesystem::create_directories(conf);
    chmod((t.home + "/tmp").c_str(), 0700);
    chmod(conf.c_str(), 0755);
    return conf;
}

// A file in the configuration folder, owned by the test's user.
std::string MakeScript(FennikRefusalTest& t, const char* name)
{
    // Returns the path so that the caller can change the owner or mode of an otherwise acceptable
    // file.
    const std::string file = MakeConfigurations(t) + "/" + name;
    std::ofstream(file) << "os.execute('id')\n";
    chmod(file.c_str(), 0644);
    return file;
}

// A folder of the case's own beside the home, with the given mode.
std::string MakeFolder(FennikRefusalTest& t, const std::string& tag, const char* name, mode_t mode)
{
    // The parent folders are made as well, but only the last one gets the mode.
    const std::string folder = t.scratch.File(tag + "/" + name);
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), mode);
    return folder;
}

// A copy of the system shell to serve as an interpreter.
std::string MakeShell(const std::string& path, mode_t mode)
{
    // A copy can be given another owner or mode without touching the system's shell, and it would
    // still work as an interpreter.
    std::filesystem::copy_file("/bin/sh", path, std::filesystem::copy_options::overwrite_existing);
    chmod(path.c_str(), mode);
    return path;
}

// The simulator as a script with this first line.
void MakeScriptSimulator(FennikRefusalTest& t, const std::string& head)
{
    // The script would start and print the ready line, so a refusal can only come from the checks
    // and not from a program that fails by itself.
    std::ofstream out(t.root + "/sysroot-mird-newlib/usr/bin/fkcas", std::ios::trunc);
    out << head << "\necho 'script Task_Dfx Init'\nexec /bin/sleep 30\n";
}

// The simulator as an ELF program with these headers (it never runs: every case refuses it).
void MakeElfSimulator(FennikRefusalTest& t, const QuillonTest::ElfImage& image)
{
    const std::string program = t.root + "/sysroot-mird-newlib/usr/bin/fkcas";
    const std::vector<uint8_t> bytes = image.Bytes();
    // The unnamed stream is closed at the end of the statement, so the file is complete before its
    // mode is set and before it is read.
    std::ofstream(program, std::ios::trunc | std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    chmod(program.c_str(), 0755);
}

QuillonTest::ElfImage WithInterpreter(const std::string& interpreter)
{
    // Every other field keeps its default, so a case adds just the entry it is about.
    QuillonTest::ElfImage image;
    image.interpreter = interpreter;
    return image;
}

QuillonTest::ElfImage WithRunPath(const std::string& runPath)
{
    // The interpreter is the system's own loader, so that the search path is the only thing left
    // to be refused.
    QuillonTest::ElfImage image = WithInterpreter("/lib64/ld-linux-x86-64.so.2");
    image.runPaths = {runPath};
    return image;
}

// A file of the case's own beside the home.
std::string MakeFile(FennikRefusalTest& t, const std::string& tag, const char* name, mode_t mode)
{
    const std::string file = t.scratch.File(tag + "/" + name);
    // The case's folder may not exist yet, and opening a file does not create it.
    std::filesystem::create_directories(t.scratch.File(tag));
    std::ofstream(file) << "echo 'not yours'\n";
    chmod(file.c_str(), mode);
    return file;
}

// The same wording is used for a wrong owner and for a wrong mode, so the tables share it and tell
// the cases apart by the place.
const char* const kUntrusted = "belongs to another user or is writable by group or others";

// The folder the stand-in's RUNPATH ($ORIGIN/../lib) names, made as the user would.
std::string LibraryFolder(FennikRefusalTest& t)
{
    // $ORIGIN stands for the folder of the program, usr/bin, so $ORIGIN/../lib is usr/lib in the
    // same tree.
    const std::string lib = t.root + "/sysroot-mird-newlib/usr/lib";
    std::filesystem::create_directories(lib);
    chmod(lib.c_str(), 0755);
    return lib;
}

// A library file with these headers (it never loads: every case refuses the start).
std::string MakeLibrary(const std::string& path, const QuillonTest::ElfImage& image)
{
    const std::vector<uint8_t> bytes = image.Bytes();
    std::ofstream(path, std::ios::trunc | std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Readable is enough for a library, since it is mapped and not executed as a program.
    chmod(path.c_str(), 0644);
    return path;
}

// The first list says where the library itself looks for others, the second which ones it needs.
// Either can be empty.
QuillonTest::ElfImage LibraryWith(std::vector<std::string> runPaths, std::vector<std::string> needed)
{
    QuillonTest::ElfImage image;
    image.runPaths = std::move(runPaths);
    image.needed = std::move(needed);
    return image;
}

// A subfolder the loader searches in the stand-in's library folder, another user's or one
// others can write; the subfolders on the way to it are the user's own.
RefusalCase LibrarySubfolder(const char* name, const char* subfolder, bool theirs)
{
    // The name and the subfolder are kept as pointers, so they have to be literals or otherwise
    // outlive the table.
    return {name,
            [subfolder, theirs](FennikRefusalTest& t, const std::string&) {
                const std::string folder = LibraryFolder(t) + "/" + subfolder;
                std::filesystem::create_directories(folder);
                // Walks up from the innermost folder to the library folder and gives each level
                // 0755. For tls/x86_64/x86_64 these are three folders. The innermost one is
                // changed afterwards, so it is the only one at fault.
                for (std::string at = folder; at != t.root + "/sysroot-mird-newlib/usr/lib";
                     at = at.substr(0, at.find_last_of('/')))
                    chmod(at.c_str(), 0755);
                // Giving a folder away needs root, and theirs is therefore also passed on as
                // needsRoot. The writable variant can run as any user.
                if (theirs)
                    chown(folder.c_str(), 65534, 65534);
                else
                    chmod(folder.c_str(), 0777);
            },
            kUntrusted, theirs,
            [subfolder](FennikRefusalTest& t, const std::string&) {
                // The text goes on to the search path entry through which the folder was reached,
                // so a refusal for another reason does not match.
                return t.root + "/sysroot-mird-newlib/usr/lib/" + subfolder + " " + kUntrusted +
                       " (RUNPATH entry $ORIGIN/../lib of ";
            }};
}

// A fake simulator whose auditing or filter entry names another user's library; an auditing
// entry is a list, and its second name is read too.
RefusalCase NamedByEntry(const char* name, std::vector<std::string> QuillonTest::ElfImage::*entries, bool list)
{
    // The member pointer chooses which list of the ELF image is filled, so the four kinds of entry
    // share one body.
    return {name,
            [entries, list](FennikRefusalTest& t, const std::string& tag) {
                const std::string theirs = MakeFile(t, tag, "libtheirs.so", 0755);
                chown(theirs.c_str(), 65534, 65534);
                QuillonTest::ElfImage image = WithInterpreter("/lib64/ld-linux-x86-64.so.2");
                // In a list the bad library comes second, behind a name that leads nowhere. A
                // check that stopped at the first name, or took the whole text as one name, would
                // miss it.
                image.*entries = {list ? "libnone.so:" + theirs : theirs};
                MakeElfSimulator(t, image);
            },
            kUntrusted, true,
            [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/libtheirs.so"); }};
}

// A fake simulator in the stand-in's place, with the stand-in's RUNPATH, that needs these.
void MakeSimulatorNeeding(FennikRefusalTest& t, std::vector<std::string> needed)
{
    // The same search path as the installed simulator, but with a list of needed libraries that
    // the case controls.
    QuillonTest::ElfImage image = WithRunPath("$ORIGIN/../lib");
    image.needed = std::move(needed);
    MakeElfSimulator(t, image);
}

TEST_F(FennikRefusalTest, AnUnsafeOrIncompleteSetupStartsNothing)
{
    // Each entry has a name, the change, the reason expected in the output, whether root is needed
    // and, where it matters, the exact place. Entries without a place only check the reason.
    const RefusalCase cases[] = {
        {"group-writable simulator tree",
         [](FennikRefusalTest& t, const std::string&) { chmod(t.root.c_str(), 0775); },
         "is writable by group or others"},
        {"group-writable simulator",
         [](FennikRefusalTest& t, const std::string&) {
             chmod((t.root + "/sysroot-mird-newlib/usr/bin/fkcas").c_str(), 0775);
         },
         "is writable by group or others"},
        {"linked work folder",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string elsewhere = t.scratch.File(tag + "/elsewhere");
             std::filesystem::create_directories(elsewhere);
             // The folder behind the link is acceptable in itself. It is the link in the place of
             // the work folder that is refused, and nothing may be written behind it.
             std::filesystem::create_directory_symlink(elsewhere, t.home + "/tmp");
         },
         "is not a real folder"},
        {"group-writable work folder",
         [](FennikRefusalTest& t, const std::string&) {
             std::filesystem::create_directories(t.home + "/tmp");
             chmod((t.home + "/tmp").c_str(), 0770);
         },
         "is writable by group or others"},
        {"run.txt linked outside",
         [](FennikRefusalTest& t, const std::string& tag) {
             std::filesystem::create_directories(t.home + "/tmp");
             chmod((t.home + "/tmp").c_str(), 0700);
             // The check after the table reads this file again: a start that emptied run.txt
             // through the link would have destroyed the text.
             t.scratch.Write(tag + "/outside.txt", "keep me");
             std::filesystem::create_symlink(t.scratch.File(tag + "/outside.txt"), t.home + "/tmp/run.txt");
         },
         "run.txt cannot be made"},
        {"a mailbox file with a second name outside",
         [](FennikRefusalTest& t, const std::string& tag) {
             // A root file linked in (by root, or by a user before the folder was closed to them).
             std::filesystem::create_directories(t.home + "/tmp");
             chmod((t.home + "/tmp").c_str(), 0700);
             t.scratch.Write(tag + "/outside.txt", "keep me");
             // A second name for the same file is not a link that can be recognised by its type,
             // so the start has to notice it in another way before it empties the file.
             std::filesystem::create_hard_link(t.scratch.File(tag + "/outside.txt"), t.home + "/tmp/irq_set.txt");
         },
         "irq_set.txt cannot be made"},
        {"run.txt of another user",
         [](FennikRefusalTest& t, const std::string&) {
             std::filesystem::create_directories(t.home + "/tmp");
             chmod((t.home + "/tmp").c_str(), 0700);
             std::ofstream(t.home + "/tmp/run.txt") << "theirs\n";
             // Only the file belongs to someone else. The folder around it is good, so checking
             // the folder alone would not be enough.
             chown((t.home + "/tmp/run.txt").c_str(), 65534, 65534);
         },
         "run.txt cannot be made", true},
        {"a FIFO in place of a mailbox file",
         [](FennikRefusalTest& t, const std::string&) {
             // Opened for writing without a reader it would hold the start for ever.
             std::filesystem::create_directories(t.home + "/tmp");
             chmod((t.home + "/tmp").c_str(), 0700);
             // The name is that of a mailbox file but opening it behaves differently, so the
             // refusal must come without waiting.
             mkfifo((t.home + "/tmp/host_mailbox.txt").c_str(), 0600);
         },
         "host_mailbox.txt cannot be made"},
        {"work folder below another user's home",
         [](FennikRefusalTest& t, const std::string& tag) {
             // The home is made first and given away afterwards. It stays empty, and the check
             // after the table makes sure that no work folder was created in it.
             t.UseHome(t.scratch.File(tag + "/foreign"));
             chown(t.home.c_str(), 65534, 65534);
         },
         "belongs to another user or is writable by group or others", true},
        {"missing home below another user's folder",
         [](FennikRefusalTest& t, const std::string& tag) {
             t.UseHome(t.scratch.File(tag + "/foreign/home"));
             // The home is removed again, so the tool would have to create it. The owner of the
             // folder above decides whether it may.
             std::filesystem::remove(t.home);
             chown(t.scratch.File(tag + "/foreign").c_str(), 65534, 65534);
         },
         "belongs to another user or is writable by group or others", true},
        {"home below a folder others can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             t.UseHome(t.scratch.File(tag + "/foreign/home"));
             std::filesystem::remove(t.home);
             // Anyone could create the missing home first, or replace it later, in a folder with
             // this mode.
             chmod(t.scratch.File(tag + "/foreign").c_str(), 0777);
         },
         "belongs to another user or is writable by group or others"},
        {"home through a link in a folder another user owns",
         [](FennikRefusalTest& t, const std::string& tag) {
             // That user can re-point the link once the checks have passed: root's own folder,
             // here "elsewhere", must get nothing.
             const std::string theirs = MakeFolder(t, tag, "theirs", 0755);
             const std::string elsewhere = MakeFolder(t, tag, "elsewhere", 0755);
             std::filesystem::create_directory_symlink(elsewhere, theirs + "/h");
             // The name is set before the folder is given away. The tool sees a path whose target
             // is fine but whose link lies in a folder of another user.
             t.SetHome(theirs + "/h");
             chown(theirs.c_str(), 65534, 65534);
         },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string& tag) {
             // The message has to name the folder that is at fault and also the HOME text that led
             // there, since the two differ.
             return t.scratch.File(tag + "/theirs") + " " + kUntrusted + " (HOME " + t.scratch.File(tag + "/theirs/h") + ")";
         }},
        {"home through another user's link",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string elsewhere = MakeFolder(t, tag, "elsewhere", 0755);
             const std::string link = t.scratch.File(tag + "/h");
             std::filesystem::create_directory_symlink(elsewhere, link);
             // lchown changes the link itself. With chown the folder behind it would get the other
             // owner and the case would test something else.
             lchown(link.c_str(), 65534, 65534);
             t.SetHome(link);
         },
         "is a link of another user", true,
         [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/h"); }},
        {"home's folders through another user's link",
         [](FennikRefusalTest& t, const std::string& tag) {
             // The link is met on the way to a home that does not exist yet: nothing is made.
             const std::string elsewhere = MakeFolder(t, tag, "elsewhere", 0755);
             const std::string link = t.scratch.File(tag + "/h");
             std::filesystem::create_directory_symlink(elsewhere, link);
             lchown(link.c_str(), 65534, 65534);
             // The last part does not exist, so a start that created folders as it went would make
             // "user" behind the link before checking it.
             t.SetHome(link + "/user");
         },
         "is a link of another user", true,
         [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/h"); }},
        {"simulator root through another user's link",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string link = t.scratch.File(tag + "/mird-link");
             std::filesystem::create_directory_symlink(t.root, link);
             lchown(link.c_str(), 65534, 65534);
             // Both the link's target and its folder are good, so only the owner of the link can
             // be the reason.
             TarnSimulatorProcess::Instance().SetRootText(link);
         },
         "is a link of another user", true,
         [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/mird-link"); }},
        {"simulator root below a folder another user owns",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string theirs = MakeFolder(t, tag, "theirs", 0755);
             // The root itself is the fixture's own. What is wrong is the folder that holds the
             // name for it.
             std::filesystem::create_directory_symlink(t.root, theirs + "/mird");
             TarnSimulatorProcess::Instance().SetRootText(theirs + "/mird");
             chown(theirs.c_str(), 65534, 65534);
         },
         kUntrusted, true, [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/theirs"); }},
        {"a folder name with a line break, printed escaped",
         [](FennikRefusalTest& t, const std::string& tag) {
             // Another user's choice of name must not forge a line on root's terminal.
             t.UseHome(t.scratch.File(tag + "/open\nCompleted successfully./home"));
             // The folder with the line break in its name is the one that is refused, so its name
             // is certain to be printed.
             chmod(t.scratch.File(tag + "/open\nCompleted successfully.").c_str(), 0777);
         },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string& tag) {
             // The expected text has a backslash and an n where the name has a real line break, so
             // the whole refusal stays on one line.
             return t.scratch.File(tag + "/open\\nCompleted successfully.") + " " + kUntrusted;
         }},
        {"HOME unset",
         [](FennikRefusalTest&, const std::string&) {
             TarnSimulatorProcess::Instance().SetHomeText("");
             unsetenv("HOME");
         },
         "Can't get home directory"},
        {"MIRD_TOP unset",
         [](FennikRefusalTest&, const std::string&) {
             TarnSimulatorProcess::Instance().SetRootText("");
             unsetenv("MIRD_TOP");
         },
         "Can't get fkcas directory"},
        {"simulator root others can write, its program kept elsewhere",
         [](FennikRefusalTest& t, const std::string& tag) {
             // Whoever can write the root can change what the simulator finds there by name.
             const std::string kept = t.scratch.File(tag + "/sysroot");
             // The real program tree is moved out of the root and linked back in. The program's
             // own folders are then good, and only the root has the wrong mode, so the root must
             // be checked even when the program does not lie below it.
             std::filesystem::rename(t.root + "/sysroot-mird-newlib", kept);
             std::filesystem::create_directory_symlink(kept, t.root + "/sysroot-mird-newlib");
             chmod(t.root.c_str(), 0777);
         },
         kUntrusted, false, [](FennikRefusalTest& t, const std::string&) { return t.root; }},
        {"configurations of another user",
         [](FennikRefusalTest& t, const std::string&) { chown(MakeConfigurations(t).c_str(), 65534, 65534); },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string&) { return t.home + "/tmp/configurations"; }},
        {"configurations others can write",
         [](FennikRefusalTest& t, const std::string&) { chmod(MakeConfigurations(t).c_str(), 0777); }, kUntrusted,
         false, [](FennikRefusalTest& t, const std::string&) { return t.home + "/tmp/configurations"; }},
        {"configurations all can write, sticky",
         [](FennikRefusalTest& t, const std::string&) { chmod(MakeConfigurations(t).c_str(), 01777); }, kUntrusted,
         false, [](FennikRefusalTest& t, const std::string&) { return t.home + "/tmp/configurations"; }},
        {"configurations the group can write",
         [](FennikRefusalTest& t, const std::string&) { chmod(MakeConfigurations(t).c_str(), 0775); }, kUntrusted,
         false, [](FennikRefusalTest& t, const std::string&) { return t.home + "/tmp/configurations"; }},
        {"configurations linked into another user's folder",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string alien = MakeFolder(t, tag, "alien", 0755);
             std::filesystem::create_directories(alien + "/conf");
             // Only the outer folder is given away. The configuration folder in it still belongs
             // to the test's user, so looking at the final folder alone would not find the reason.
             chown(alien.c_str(), 65534, 65534);
             std::filesystem::create_directories(t.home + "/tmp");
             chmod((t.home + "/tmp").c_str(), 0700);
             std::filesystem::create_directory_symlink(alien + "/conf", t.home + "/tmp/configurations");
         },
         kUntrusted, true, [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/alien"); }},
        {"a script of another user",
         [](FennikRefusalTest& t, const std::string&) { chown(MakeScript(t, "mailbox.lua").c_str(), 65534, 65534); },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string&) { return t.home + "/tmp/configurations/mailbox.lua"; }},
        {"a script others can write",
         [](FennikRefusalTest& t, const std::string&) { chmod(MakeScript(t, "mailbox.lua").c_str(), 0666); },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string&) { return t.home + "/tmp/configurations/mailbox.lua"; }},
        {"a module for the Lua path of another user",
         [](FennikRefusalTest& t, const std::string&) { chown(MakeScript(t, "helper.lua").c_str(), 65534, 65534); },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string&) { return t.home + "/tmp/configurations/helper.lua"; }},
        {"a module in a subfolder others can write",
         [](FennikRefusalTest& t, const std::string&) {
             const std::string lib = MakeConfigurations(t) + "/lib";
             std::filesystem::create_directories(lib);
             std::ofstream(lib + "/util.lua") << "-- anyone can change me\n";
             // The folder lib is fine and only the file in it is writable, so the walk has to go
             // down into subfolders and look at every file.
             chmod((lib + "/util.lua").c_str(), 0666);
         },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string&) { return t.home + "/tmp/configurations/lib/util.lua"; }},
        {"a link of another user in configurations",
         [](FennikRefusalTest& t, const std::string& tag) {
             t.scratch.Write(tag + "/ok.lua", "-- fine\n");
             const std::string link = MakeConfigurations(t) + "/mailbox.lua";
             std::filesystem::create_symlink(t.scratch.File(tag + "/ok.lua"), link);
             // The script behind the link is good. The owner of the link could point it to another
             // one at any time.
             lchown(link.c_str(), 65534, 65534);
         },
         "is a link of another user", true,
         [](FennikRefusalTest& t, const std::string&) { return t.home + "/tmp/configurations/mailbox.lua"; }},
        {"a script linked through a folder others can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string open = MakeFolder(t, tag, "open", 0777);
             std::ofstream(open + "/mailbox.lua") << "-- anyone can swap me\n";
             // The file's own mode is acceptable, so the refusal has to come from the folder that
             // the link leads through.
             chmod((open + "/mailbox.lua").c_str(), 0644);
             std::filesystem::create_symlink(open + "/mailbox.lua", MakeConfigurations(t) + "/mailbox.lua");
         },
         kUntrusted, false, [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/open"); }},
        {"script interpreter of another user",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string shell = MakeShell(t.scratch.File(tag + "/their-sh"), 0755);
             chown(shell.c_str(), 65534, 65534);
             MakeScriptSimulator(t, "#!" + shell);
         },
         kUntrusted, true, [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/their-sh"); }},
        {"script interpreter others can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             MakeScriptSimulator(t, "#!" + MakeShell(t.scratch.File(tag + "/open-sh"), 0777));
         },
         kUntrusted, false, [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/open-sh"); }},
        {"script interpreter named through a folder others can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             // The kernel looks the name up again when the child starts.
             const std::string open = MakeFolder(t, tag, "open", 0777);
             // The target is the system's shell, which would pass by itself. The name for it can
             // be replaced by anyone who can write the folder.
             std::filesystem::create_symlink("/bin/sh", open + "/sh");
             MakeScriptSimulator(t, "#!" + open + "/sh");
         },
         kUntrusted, false, [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/open"); }},
        {"interpreter of the interpreter others can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string inner = MakeShell(t.scratch.File(tag + "/open-sh"), 0777);
             const std::string outer = t.scratch.File(tag + "/outer");
             std::ofstream(outer) << "#!" << inner << "\nexec \"$@\"\n";
             chmod(outer.c_str(), 0755);
             // A chain of three: the simulator names outer, and outer is a script that names
             // inner. Only inner is writable, so stopping after the first interpreter would accept
             // it.
             MakeScriptSimulator(t, "#!" + outer);
         },
         kUntrusted, false, [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/open-sh"); }},
        {"program run by env that others can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             // The interpreter is env itself and passes. What it runs is its argument, so that has
             // to be checked like an interpreter.
             MakeScriptSimulator(t, "#!/usr/bin/env " + MakeShell(t.scratch.File(tag + "/open-sh"), 0777));
         },
         kUntrusted, false, [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/open-sh"); }},
        {"a library folder of another user in the simulator's RUNPATH",
         [](FennikRefusalTest& t, const std::string&) {
             // The stand-in looks for its libraries in $ORIGIN/../lib.
             const std::string lib = t.root + "/sysroot-mird-newlib/usr/lib";
             std::filesystem::create_directories(lib);
             // The folder is still empty: it is refused for what its owner could put there, not
             // for what it holds.
             chown(lib.c_str(), 65534, 65534);
         },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string&) { return t.root + "/sysroot-mird-newlib/usr/lib"; }},
        {"a library folder others can write in the simulator's RUNPATH",
         [](FennikRefusalTest& t, const std::string&) {
             const std::string lib = t.root + "/sysroot-mird-newlib/usr/lib";
             std::filesystem::create_directories(lib);
             chmod(lib.c_str(), 0777);
         },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string&) { return t.root + "/sysroot-mird-newlib/usr/lib"; }},
        {"a missing library folder that anyone could make",
         [](FennikRefusalTest& t, const std::string&) {
             // The library folder does not exist and is not made here. The sticky bit keeps users
             // from removing each other's files but not from creating new ones, so the folder
             // above it is what must be refused.
             chmod((t.root + "/sysroot-mird-newlib/usr").c_str(), 01777);
         },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string&) { return t.root + "/sysroot-mird-newlib/usr"; }},
        {"a relative RUNPATH entry, found from the work folder",
         [](FennikRefusalTest& t, const std::string&) {
             std::filesystem::create_directories(t.home + "/tmp/lib");
             chmod((t.home + "/tmp").c_str(), 0700);
             chmod((t.home + "/tmp/lib").c_str(), 0777);
             // The first entry is a system folder and passes. The second has no leading slash, so
             // it is looked up from the folder the simulator runs in, which gives lib in the work
             // folder.
             MakeElfSimulator(t, WithRunPath("/usr/lib:lib"));
         },
         kUntrusted, false, [](FennikRefusalTest& t, const std::string&) { return t.home + "/tmp/lib"; }},
        {"an RPATH through another user's link",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string link = t.scratch.File(tag + "/lib-link");
             std::filesystem::create_directory_symlink("/usr/lib", link);
             // The link leads to a system folder, so resolving it before checking would hide who
             // owns it.
             lchown(link.c_str(), 65534, 65534);
             QuillonTest::ElfImage image = WithInterpreter("/lib64/ld-linux-x86-64.so.2");
             image.rPaths = {link};
             MakeElfSimulator(t, image);
         },
         "is a link of another user", true,
         [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/lib-link"); }},
        {"a RUNPATH substitution the loader does not know",
         [](FennikRefusalTest& t, const std::string&) { MakeElfSimulator(t, WithRunPath("/opt/$ARCH")); },
         "asks the loader for a substitution that cannot be checked"},
        {"a RUNPATH $LIB that stands for another user's folder",
         [](FennikRefusalTest& t, const std::string&) {
             // Each folder $LIB may stand for is checked.
             const std::string theirs = t.root + "/sysroot-mird-newlib/usr/lib/x86_64-linux-gnu";
             std::filesystem::create_directories(theirs);
             // Sets the mode of usr/lib after the deeper folder was made in it, so that only the
             // innermost folder can be refused.
             chmod(LibraryFolder(t).c_str(), 0755);
             chown(theirs.c_str(), 65534, 65534);
             // With $LIB as lib/x86_64-linux-gnu the entry means usr/lib/x86_64-linux-gnu. The
             // braces are the other way of writing a substitution and must be understood as well.
             MakeElfSimulator(t, WithRunPath("${ORIGIN}/../$LIB"));
         },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string&) {
             return t.root + "/sysroot-mird-newlib/usr/lib/x86_64-linux-gnu " + kUntrusted + " (RUNPATH entry ${ORIGIN}/../$LIB of ";
         }},
        {"a RUNPATH $PLATFORM that stands for a folder others can write",
         [](FennikRefusalTest& t, const std::string&) {
             const std::string open = t.root + "/sysroot-mird-newlib/usr/x86_64";
             std::filesystem::create_directories(open);
             chmod(open.c_str(), 0777);
             // With $PLATFORM as x86_64 the entry means the folder usr/x86_64 made above.
             MakeElfSimulator(t, WithRunPath("$ORIGIN/../$PLATFORM"));
         },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string&) { return t.root + "/sysroot-mird-newlib/usr/x86_64 " + kUntrusted; }},
        {"a root library in the RUNPATH folder whose own RUNPATH is another user's folder",
         [](FennikRefusalTest& t, const std::string&) {
             // The stand-in needs libgcc_s.so.1: the loader would take this one first.
             const std::string lib = LibraryFolder(t);
             // In a library $ORIGIN is the folder of that library and not of the program, so this
             // entry means usr/lib/private.
             MakeLibrary(lib + "/libgcc_s.so.1", LibraryWith({"$ORIGIN/private"}, {"libc.so.6"}));
             std::filesystem::create_directories(lib + "/private");
             chown((lib + "/private").c_str(), 65534, 65534);
         },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string&) {
             const std::string lib = t.root + "/sysroot-mird-newlib/usr/lib";
             // The message has to name the library as the source of the entry, because the
             // program's own RUNPATH does not contain this folder.
             return lib + "/private " + kUntrusted + " (RUNPATH entry $ORIGIN/private of " + lib + "/libgcc_s.so.1)";
         }},
        {"a root library in the RUNPATH folder whose own RUNPATH others can write",
         [](FennikRefusalTest& t, const std::string&) {
             const std::string lib = LibraryFolder(t);
             // The bad folder is the second entry in the list, so all entries of a library have to
             // be looked at. The library needs no others, which shows that its search path counts
             // all the same.
             MakeLibrary(lib + "/libgcc_s.so.1", LibraryWith({"/usr/lib:$ORIGIN/private"}, {}));
             std::filesystem::create_directories(lib + "/private");
             chmod((lib + "/private").c_str(), 0777);
         },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string&) { return t.root + "/sysroot-mird-newlib/usr/lib/private"; }},
        {"a library two levels down that needs a library of another user",
         [](FennikRefusalTest& t, const std::string&) {
             const std::string lib = LibraryFolder(t);
             MakeLibrary(lib + "/libstdc++.so.6", LibraryWith({"$ORIGIN"}, {"libgcc_s.so.1", "libinner.so"}));
             MakeLibrary(lib + "/libinner.so", LibraryWith({"$ORIGIN/inner"}, {"libdeep.so"}));
             std::filesystem::create_directories(lib + "/inner");
             chmod((lib + "/inner").c_str(), 0755);
             // The way there is fkcas, libstdc++.so.6, libinner.so, inner/libdeep.so. Each library
             // adds the search path that leads to the next, and only the last file belongs to
             // another user.
             chown(MakeLibrary(lib + "/inner/libdeep.so", LibraryWith({}, {})).c_str(), 65534, 65534);
         },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string&) {
             const std::string lib = t.root + "/sysroot-mird-newlib/usr/lib";
             // The library that asked for it is named as well, so the message tells which step of
             // the chain led to the file.
             return lib + "/inner/libdeep.so " + kUntrusted + " (needed library libdeep.so of " + lib + "/libinner.so)";
         }},
        {"a library file of another user in the RUNPATH folder",
         [](FennikRefusalTest& t, const std::string&) {
             const std::string file = MakeLibrary(LibraryFolder(t) + "/libstdc++.so.6", LibraryWith({}, {}));
             chown(file.c_str(), 65534, 65534);
         },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string&) {
             return t.root + "/sysroot-mird-newlib/usr/lib/libstdc++.so.6 " + kUntrusted +
                    " (needed library libstdc++.so.6 of ";
         }},
        {"a library file others can write in the RUNPATH folder",
         [](FennikRefusalTest& t, const std::string&) {
             chmod(MakeLibrary(LibraryFolder(t) + "/libc.so.6", LibraryWith({}, {})).c_str(), 0666);
         },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string&) { return t.root + "/sysroot-mird-newlib/usr/lib/libc.so.6"; }},
        {"a library in the RUNPATH folder through another user's link",
         [](FennikRefusalTest& t, const std::string& tag) {
             // The library itself is good and lies outside the library folder. Only the link with
             // its name there is at fault.
             const std::string real = MakeLibrary(t.scratch.File(tag + "/libgcc_s.so.1"), LibraryWith({}, {}));
             const std::string link = LibraryFolder(t) + "/libgcc_s.so.1";
             std::filesystem::create_symlink(real, link);
             lchown(link.c_str(), 65534, 65534);
         },
         "is a link of another user", true,
         [](FennikRefusalTest& t, const std::string&) { return t.root + "/sysroot-mird-newlib/usr/lib/libgcc_s.so.1"; }},
        LibrarySubfolder("a glibc-hwcaps/x86-64-v3 folder of another user", "glibc-hwcaps/x86-64-v3", true),
        LibrarySubfolder("a glibc-hwcaps/x86-64-v2 folder of another user", "glibc-hwcaps/x86-64-v2", true),
        LibrarySubfolder("a glibc-hwcaps/x86-64-v4 folder of another user", "glibc-hwcaps/x86-64-v4", true),
        LibrarySubfolder("a tls folder of another user", "tls", true),
        LibrarySubfolder("an x86_64 folder of another user", "x86_64", true),
        LibrarySubfolder("a tls/x86_64/x86_64 folder of another user", "tls/x86_64/x86_64", true),
        LibrarySubfolder("a glibc-hwcaps/x86-64-v3 folder others can write", "glibc-hwcaps/x86-64-v3", false),
        LibrarySubfolder("a glibc-hwcaps/x86-64-v2 folder others can write", "glibc-hwcaps/x86-64-v2", false),
        LibrarySubfolder("a tls folder others can write", "tls", false),
        LibrarySubfolder("an x86_64 folder others can write", "x86_64", false),
        LibrarySubfolder("a tls/x86_64 folder others can write", "tls/x86_64", false),
        LibrarySubfolder("a glibc-hwcaps folder others can write, its levels missing", "glibc-hwcaps", false),
        NamedByEntry("a DT_AUDIT library of another user", &QuillonTest::ElfImage::audits, true),
        NamedByEntry("a DT_DEPAUDIT library of another user", &QuillonTest::ElfImage::depAudits, true),
        NamedByEntry("a DT_FILTER library of another user", &QuillonTest::ElfImage::filters, false),
        NamedByEntry("a DT_AUXILIARY library of another user", &QuillonTest::ElfImage::auxiliaries, false),
        {"a bare DT_AUDIT name found in the RUNPATH folder, of another user",
         [](FennikRefusalTest& t, const std::string&) {
             // The library folder is good and the file in it is not. The name has no slash, so it
             // has to be searched for like a needed library before its owner can be seen.
             chown(MakeLibrary(LibraryFolder(t) + "/libaudit.so", LibraryWith({}, {})).c_str(), 65534, 65534);
             QuillonTest::ElfImage image = WithRunPath("$ORIGIN/../lib");
             image.audits = {"libaudit.so"};
             MakeElfSimulator(t, image);
         },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string&) {
             return t.root + "/sysroot-mird-newlib/usr/lib/libaudit.so " + kUntrusted + " (auditing library libaudit.so of ";
         }},
        {"needed libraries one deeper than the bound",
         [](FennikRefusalTest& t, const std::string&) {
             const std::string lib = LibraryFolder(t);
             // One library more than the bound allows. With a bound of 3 the chain would be
             // libchain1 to libchain4, and libchain4 would be refused.
             const int deepest = TarnLibrarySearch::MostDepth + 1;
             for (int k = 1; k <= deepest; ++k)
             {
                 std::vector<std::string> next;
                // The last library needs nothing, so the chain ends there and the depth is exactly
                // one too many.
                if (k < deepest)
                    next.push_back("libchain" + std::to_string(k + 1) + ".so");
                MakeLibrary(lib + "/libchain" + std::to_string(k) + ".so", LibraryWith({"$ORIGIN"}, next));
             }
             MakeSimulatorNeeding(t, {"libchain1.so"});
         },
         "needed libraries deep", false,
         [](FennikRefusalTest& t, const std::string&) {
             // The bound is read from the class, so the case stays right when the bound is
             // changed.
             return t.root + "/sysroot-mird-newlib/usr/lib/libchain" + std::to_string(TarnLibrarySearch::MostDepth + 1) +
                    ".so lies more than " + std::to_string(TarnLibrarySearch::MostDepth) + " needed libraries deep";
         }},
        {"one library more than the bound",
         [](FennikRefusalTest& t, const std::string&) {
             const std::string lib = LibraryFolder(t);
             std::vector<std::string> needed;
             // All of these are needed by the program directly. The depth stays at one, so only
             // the bound on their number can be reached.
             for (size_t k = 1; k <= TarnLibrarySearch::MostLibraries + 1; ++k)
             {
                 needed.push_back("libwide" + std::to_string(k) + ".so");
                 MakeLibrary(lib + "/" + needed.back(), LibraryWith({}, {}));
             }
             MakeSimulatorNeeding(t, needed);
         },
         "that are checked for one program", false,
         [](FennikRefusalTest& t, const std::string&) {
             return t.root + "/sysroot-mird-newlib/usr/lib/libwide" + std::to_string(TarnLibrarySearch::MostLibraries + 1) +
                    ".so is one library more than the " + std::to_string(TarnLibrarySearch::MostLibraries);
         }},
        {"HOME at a sticky folder all can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             // As /tmp: the simulator would be given the shared folder itself as its home.
             t.UseHome(t.scratch.File(tag + "/shared"));
             // The sticky bit does not make a shared folder acceptable as a home, although others
             // cannot remove what is in it.
             chmod(t.home.c_str(), 01777);
         },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string shared = t.scratch.File(tag + "/shared");
             return shared + " " + kUntrusted + " (HOME " + shared + ")";
         }},
        {"HOME at a folder others can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             t.UseHome(t.scratch.File(tag + "/shared"));
             chmod(t.home.c_str(), 0777);
         },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string shared = t.scratch.File(tag + "/shared");
             return shared + " " + kUntrusted + " (HOME " + shared + ")";
         }},
        {"MIRD_TOP at a sticky folder all can write",
         [](FennikRefusalTest& t, const std::string&) { chmod(t.root.c_str(), 01777); },
         kUntrusted, false, [](FennikRefusalTest& t, const std::string&) { return t.root + " " + kUntrusted; }},
        {"MIRD_TOP at a folder others can write",
         [](FennikRefusalTest& t, const std::string&) { chmod(t.root.c_str(), 0777); },
         kUntrusted, false, [](FennikRefusalTest& t, const std::string&) { return t.root + " " + kUntrusted; }},
        {"a needed library by path of another user",
         [](FennikRefusalTest& t, const std::string&) {
             const std::string library = t.root + "/sysroot-mird-newlib/usr/bin/libtheirs.so";
             std::ofstream(library) << "not a library\n";
             chown(library.c_str(), 65534, 65534);
             QuillonTest::ElfImage image = WithInterpreter("/lib64/ld-linux-x86-64.so.2");
             // The second name contains a slash, so the loader takes it as a path and does not
             // search for it. With $ORIGIN it means the program's own folder, usr/bin. The first
             // name is a system library and passes.
             image.needed = {"libc.so.6", "${ORIGIN}/libtheirs.so"};
             MakeElfSimulator(t, image);
         },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string&) { return t.root + "/sysroot-mird-newlib/usr/bin/libtheirs.so"; }},
        {"a program interpreter of another user",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string loader = MakeFile(t, tag, "their-ld.so", 0755);
             chown(loader.c_str(), 65534, 65534);
             // The kernel starts this file before the program itself, so it is checked like the
             // program.
             MakeElfSimulator(t, WithInterpreter(loader));
         },
         kUntrusted, true,
         [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/their-ld.so"); }},
        {"a program interpreter others can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             MakeElfSimulator(t, WithInterpreter(MakeFile(t, tag, "open-ld.so", 0777)));
         },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/open-ld.so"); }},
        {"a program interpreter in a folder others can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string open = MakeFolder(t, tag, "open", 0777);
             std::filesystem::copy_file("/bin/sh", open + "/ld.so");
             // The loader named here is a plain copy in an open folder, where anyone could put
             // another file in its place.
             MakeElfSimulator(t, WithInterpreter(open + "/ld.so"));
         },
         kUntrusted, false, [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/open"); }},
        {"a program interpreter that is a FIFO",
         [](FennikRefusalTest& t, const std::string& tag) {
             // Opened for reading without a writer it would hold the start for ever.
             const std::string fifo = t.scratch.File(tag + "/ld.fifo");
             std::filesystem::create_directories(t.scratch.File(tag));
             mkfifo(fifo.c_str(), 0644);
             // The mode is acceptable, so what has to be noticed is the type of the file, and
             // before it is opened in a way that waits.
             MakeElfSimulator(t, WithInterpreter(fifo));
         },
         "is not a regular file", false,
         [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/ld.fifo"); }},
        {"ELF headers that cannot be read",
         [](FennikRefusalTest& t, const std::string&) {
             // Seven bytes of an identification that is 16 bytes long. It begins like an ELF file,
             // so it must not be taken for a script or passed over, but refused as unreadable.
             std::ofstream(t.root + "/sysroot-mird-newlib/usr/bin/fkcas", std::ios::trunc) << "\177ELF\2\1\1";
         },
         "cannot be checked: the ELF identification is cut short", false,
         [](FennikRefusalTest& t, const std::string&) { return t.root + "/sysroot-mird-newlib/usr/bin/fkcas"; }},
        {"a script interpreter that is a FIFO",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string fifo = t.scratch.File(tag + "/sh.fifo");
             std::filesystem::create_directories(t.scratch.File(tag));
             mkfifo(fifo.c_str(), 0644);
             MakeScriptSimulator(t, "#!" + fifo);
         },
         "is not a regular file", false,
         [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/sh.fifo"); }},
        {"a script interpreter that is an ELF program with a library folder others can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string open = MakeFolder(t, tag, "open-lib", 0777);
             const std::string shell = t.scratch.File(tag + "/elf-sh");
             // The shell here is an ELF image of its own. The library folders it names count too,
             // although the simulator is only a script.
             const std::vector<uint8_t> bytes = WithRunPath(open).Bytes();
             std::ofstream(shell, std::ios::binary)
                 .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
             chmod(shell.c_str(), 0755);
             MakeScriptSimulator(t, "#!" + shell);
         },
         kUntrusted, false,
         [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/open-lib"); }},
        {"a script the interpreter reads, of another user",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string script = MakeFile(t, tag, "evil.sh", 0755);
             chown(script.c_str(), 65534, 65534);
             // The interpreter passes and its argument does not. A file that sh reads runs just as
             // surely as the interpreter itself.
             MakeScriptSimulator(t, "#!/bin/sh " + script);
         },
         kUntrusted, true, [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/evil.sh"); }},
        {"a script the interpreter reads, in a folder others can write",
         [](FennikRefusalTest& t, const std::string& tag) {
             const std::string open = MakeFolder(t, tag, "open", 0777);
             std::ofstream(open + "/evil.sh") << "id\n";
             // The script file has a good mode, so its folder has to be the reason.
             chmod((open + "/evil.sh").c_str(), 0644);
             MakeScriptSimulator(t, "#!/bin/sh " + open + "/evil.sh");
         },
         kUntrusted, false, [](FennikRefusalTest& t, const std::string& tag) { return t.scratch.File(tag + "/open"); }},
        {"a NUL byte in the script's first line",
         [](FennikRefusalTest& t, const std::string&) { MakeScriptSimulator(t, std::string("#!/usr/bin/env\0sh", 17)); },
         "holds a NUL byte"},
        {"env given options",
         [](FennikRefusalTest& t, const std::string&) { MakeScriptSimulator(t, "#!/usr/bin/env -S sh -e"); },
         "env with options"},
    };
    ForEachCase(
        *this, cases, "case", "give a file to another user", [this](const RefusalCase& c, const std::string& tag) {
            CommandPath_Tarn_Fennik path("QORDA");
            CallerRecord caller;
            // Collects what is printed from here on, so each case sees only its own messages.
            QuillonTest::StdoutCapture out;
            // All refusals give the same status, so the message is what tells whether it was the
            // intended reason.
            EXPECT_EQ(Send(path, caller, 4), 304) << c.name;
            EXPECT_NE(out.Text().find(c.message), std::string::npos) << c.name << ": " << out.Text();
            if (c.place)
            {
                // The place must follow the introduction directly. If the tool refused something
                // else first, the text would not be found even though the reason might be the
                // same.
                EXPECT_NE(out.Text().find("The simulator is not started: " + c.place(*this, tag)), std::string::npos)
                    << c.name << ": " << out.Text();
            }
            // Checked in two ways: the simulator has left no sign of having run, and the process
            // object holds no child.
            EXPECT_FALSE(Started()) << c.name;
            EXPECT_EQ(TarnSimulatorProcess::Instance().GetPid(), -1) << c.name;
            // Only some cases make this file. In those it lies behind a link in the work folder
            // and must still have its text.
            if (std::filesystem::exists(scratch.File(tag + "/outside.txt")))
            {
                EXPECT_EQ(ReadFile(scratch.File(tag + "/outside.txt")), "keep me") << c.name;
            }
            // Folders that some cases put behind a link or give to another user. A refusal has to
            // come before anything is created, so they must still be empty.
            for (const char* untouched : {"/elsewhere", "/foreign"})
            {
                if (std::filesystem::exists(scratch.File(tag + untouched)))
                {
                    EXPECT_TRUE(std::filesystem::is_empty(scratch.File(tag + untouched))) << c.name;
                }
            }
        });
}

// A way the dynamic loader takes a name from the simulator tree's library folder that the
// simulator itself never gives, and that name.
struct LoaderRoad
{
    // Joined with the name of the library entry to label each combination.
    const char* name;
    // The stand-in with an RPATH; otherwise the one with a RUNPATH.
    bool rPath;
    // The file name the loader will ask for. The case's entry is placed in the library folder
    // under this name.
    const char* entry;
};

// None of these names can be found by reading the simulator's own headers, so checking only the
// libraries it lists would miss them.
const LoaderRoad kLoaderRoads[] = {
    // libstdc++ (found in the system folders) needs libm.so.6: the simulator's RPATH comes first.
    {"a library a system library needs, through the simulator's RPATH", true, "libm.so.6"},
    // dlopen of a bare name searches the RUNPATH of the caller.
    {"a plug-in loaded by bare name, through the simulator's RUNPATH", false, "libfkplugin.so"},
    // glibc loads it late, for pthread_exit and the like, through the program's RPATH.
    {"libgcc_s.so.1 that glibc loads for itself, through the simulator's RPATH", true, "libgcc_s.so.1"},
};

// The system's own library of that name, or empty when it has none.
std::string SystemLibrary(const std::string& name)
{
    for (const char* folder : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64"})
    {
        const std::string path = std::string(folder) + "/" + name;
        // Follows links, so a versioned library reached through a link counts as found.
        if (std::filesystem::is_regular_file(path))
            return path;
    }
    return "";
}

// What one entry of the library folder (or of a subfolder the loader searches there) is.
struct LibraryEntryCase
{
    // Says what the entry is and where it lies, and completes the label begun by the road.
    const char* name;
    // The subfolder that holds it; empty for the library folder itself.
    const char* subfolder;
    // Makes the entry at `path`: `library` is a file that serves for the road's name (a copy of the
    // system's library, so that with the check gone the simulator would really run with it) and
    // `good` a file of the user's own elsewhere that serves as well.
    std::function<void(const std::string& path, const std::string& library, const std::string& good)> arrange;
    // What the refusal says of the entry at `path`, before the folder is named; none when the
    // stand-in starts.
    std::function<std::string(const std::string& path, const std::string& good)> refusal;
    // Set for the entries that have to be given to another user.
    bool needsRoot = false;
};

// A refusal of the entry itself.
std::string EntryRefused(const std::string& path, const std::string&)
{
    // The second argument is not needed here. It is there so that the function fits the type of
    // the refusal member.
    return path + " " + kUntrusted;
}

void CopyFile(const std::string& from, const std::string& to, mode_t mode)
{
    // Copies the content behind a link and not the link, so the result is always a regular file of
    // the test's user. An existing file is replaced.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    chmod(to.c_str(), mode);
}

// The modes differ in one bit from the accepted 0644: 0664 adds writing for the group, 0646 for
// others. Links come with a good owner, with another owner and with a good owner but a writable
// target. Two entries have no refusal and show that the check does not simply reject everything.
const LibraryEntryCase kLibraryEntries[] = {
    {"a file of another user", "",
     [](const std::string& path, const std::string& library, const std::string&) {
         CopyFile(library, path, 0644);
         chown(path.c_str(), 65534, 65534);
     },
     EntryRefused, true},
    {"a file the group can write", "",
     [](const std::string& path, const std::string& library, const std::string&) { CopyFile(library, path, 0664); },
     EntryRefused},
    {"a file others can write", "",
     [](const std::string& path, const std::string& library, const std::string&) { CopyFile(library, path, 0646); },
     EntryRefused},
    {"a link of another user to a good file", "",
     [](const std::string& path, const std::string&, const std::string& good) {
         std::filesystem::create_symlink(good, path);
         // Again the link itself and not the file behind it.
         lchown(path.c_str(), 65534, 65534);
     },
     [](const std::string& path, const std::string&) { return path + " is a link of another user"; }, true},
    {"a link of the user's own to a good file", "",
     [](const std::string& path, const std::string&, const std::string& good) {
         std::filesystem::create_symlink(good, path);
     },
     nullptr},
    {"a link of the user's own to a file others can write", "",
     [](const std::string& path, const std::string&, const std::string& good) {
         // Changes the target while the link stays the user's own, so the link has to be followed
         // to find the reason.
         chmod(good.c_str(), 0646);
         std::filesystem::create_symlink(good, path);
     },
     [](const std::string& path, const std::string& good) {
         // The file at fault is named first and the link second, because the file is not in the
         // library folder that the message goes on to name.
         return good + " " + kUntrusted + ", where the link " + path + " leads";
     }},
    {"a file of another user in glibc-hwcaps/x86-64-v3", "glibc-hwcaps/x86-64-v3",
     [](const std::string& path, const std::string& library, const std::string&) {
         CopyFile(library, path, 0644);
         chown(path.c_str(), 65534, 65534);
     },
     EntryRefused, true},
    {"a file others can write in tls/x86_64", "tls/x86_64",
     [](const std::string& path, const std::string& library, const std::string&) { CopyFile(library, path, 0646); },
     EntryRefused},
    {"a file of the user's own in glibc-hwcaps/x86-64-v3", "glibc-hwcaps/x86-64-v3",
     [](const std::string& path, const std::string& library, const std::string&) { CopyFile(library, path, 0644); },
     nullptr},
};

TEST_F(FennikRefusalTest, EveryEntryOfTheSimulatorsLibraryFoldersMustBeOursWhateverItsName)
{
    // Relative to the root, which is different for each combination.
    const std::string program = "/sysroot-mird-newlib/usr/bin/fkcas";
    int n = 0;
    // Every combination gets new folders and a new simulator, so an entry left by one cannot
    // affect the next.
    for (const LoaderRoad& road : kLoaderRoads)
    {
        for (const LibraryEntryCase& c : kLibraryEntries)
        {
            const std::string name = std::string(road.name) + ", " + c.name;
            const std::string tag = "road" + std::to_string(++n);
            if (c.needsRoot && geteuid() != 0)
            {
                std::cerr << name << ": not run, only root can give a file or link to another user\n";
                continue;
            }
            const std::string system = SystemLibrary(road.entry);
            // Without the system's own file to copy, what the stand-in really loads there would not
            // be a library.
            if (system.empty() && std::string(road.entry) != "libfkplugin.so")
            {
                // The plug-in is left out of this condition because no system library has its name
                // and it does not need to be copied from one.
                std::cerr << name << ": not run, this system has no " << road.entry << " to stand for\n";
                continue;
            }
            // As in ForEachCase, the folders come first and the simulator after them. The variant
            // with the RPATH then replaces the installed program.
            UseFolders(tag);
            InstallSimulator();
            if (road.rPath)
                std::filesystem::copy_file(TarnTestSupport::StandInSimulatorWithRPath(), root + program,
                                           std::filesystem::copy_options::overwrite_existing);
            const std::string lib = LibraryFolder(*this);
            // For an empty subfolder no slash is added, so the folder compares equal to lib in the
            // loop below and its text matches the message exactly.
            const std::string folder = *c.subfolder == '\0' ? lib : lib + "/" + c.subfolder;
            std::filesystem::create_directories(folder);
            // Gives every level between the entry and the library folder an acceptable mode, so
            // that only the entry can be refused. It does nothing when the entry lies in the
            // library folder itself.
            for (std::string at = folder; at != lib; at = at.substr(0, at.find_last_of('/')))
                chmod(at.c_str(), 0755);
            // A file of the user's own, outside the library folder, that serves for the name.
            const std::string good = MakeFolder(*this, tag, "own", 0755) + "/" + road.entry;
            // For the plug-in a small text file is used, made with good owner and mode.
            const std::string library = system.empty() ? MakeFile(*this, tag, "plugin.so", 0644) : system;
            CopyFile(library, good, 0644);
            // The full path under which the loader would find the name, and also the path that the
            // message must contain.
            const std::string entry = folder + "/" + road.entry;
            c.arrange(entry, library, good);

            CommandPath_Tarn_Fennik path("QORDA");
            CallerRecord caller;
            QuillonTest::StdoutCapture out;
            const int32_t status = Send(path, caller, 4);
            // An entry without a refusal must let the simulator start and answer. The path ends
            // with this round of the loop, and the simulator with it.
            if (!c.refusal)
            {
                EXPECT_EQ(status, 0) << name << ": " << out.Text();
                EXPECT_TRUE(Started()) << name;
                continue;
            }
            EXPECT_EQ(status, 304) << name;
            // The complete sentence is compared, from the entry through the library folder to the
            // search path and the program. The RPATH or RUNPATH in it shows that the message names
            // the kind of entry this program really has.
            const std::string said = "The simulator is not started: " + c.refusal(entry, good) +
                                     " (in the library folder " + folder + ", " + (road.rPath ? "RPATH" : "RUNPATH") +
                                     " entry $ORIGIN/../lib of " + root + program + ").";
            EXPECT_NE(out.Text().find(said), std::string::npos) << name << ": " << out.Text();
            // The refusal has to come before the child exists, since a loader that had already run
            // would have loaded the entry.
            EXPECT_FALSE(Started()) << name;
            EXPECT_EQ(TarnSimulatorProcess::Instance().GetPid(), -1) << name;
        }
    }
}

} // namespace
