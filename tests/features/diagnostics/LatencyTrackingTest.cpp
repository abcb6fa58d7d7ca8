/*
 * Checks latency tracking on simulated ATA, NVMe and SCSI drives: the statuses it returns, the
 * text it prints and the exact commands it sends. Most tests prepare a drive, run a command line
 * through LatencyFrontEnd and Selected, and then decode the recorded commands with SctWrites, Word
 * or WithOpcode. Others call the back ends, the message handler or the property functions
 * directly. Replies and log contents must be set up before the call that uses them. The tests
 * treat 1 as the status of a feature that is ready and 0 as the result of an action that
 * succeeded.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "DiagnosticsTestSupport.h"
#include "cli/RunnerContext.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "features/diagnostics/LatencyTracking.h"
#include "features/diagnostics/LatencyTrackingStatistics_ATA.h"
#include "features/diagnostics/LatencyTrackingStatistics_NVME.h"
#include "products/Products.h"

using namespace DiagnosticsTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimCommand;
using QuillonTest::SimNvmeReply;

namespace
{

// One opcode covers several SMART operations; the features register selects the operation and LBA
// low the log address. Scripted replies and filters therefore name all three, as in {Smart,
// SmartWriteLog, 0xE0}.
constexpr uint8_t Smart = 0xB0;
constexpr uint8_t SmartReadLog = 0xD5;
constexpr uint8_t SmartWriteLog = 0xD6;

// Builds a successful completion that carries a 16-bit value in the registers, with the low byte
// in the count and the high byte in LBA low. Returns(0x0101) sets both to 1, so code that looks at
// the count alone would take it for 1.
SimAtaReply Returns(uint16_t value)
{
    DeviceManagement::AtaTaskfile current;
    current.Count = static_cast<uint8_t>(value);
    current.LbaLow = static_cast<uint8_t>(value >> 8);
    current.Device = 0x40;
    // On completion this register holds the status; 50h has the error bit, bit 0, clear.
    current.Command = 0x50;
    return SimAtaReply::Registers(current);
}

// Reads a little-endian word from a data block; the index counts words, not bytes. Bytes 4 and 5
// holding 04h and D8h give D804h for index 2. The block must hold at least 2 * index + 2 bytes.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t index)
{
    return static_cast<uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

// A statistics table whose dword n holds 1000 + n (version words 2 and 3 in dword 0).
std::vector<uint8_t> StatisticsTable()
{
    std::vector<uint8_t> table(512, 0);
    // Only the low bytes of the two version words are set, as their high bytes are already zero.
    table[0] = 2;
    table[2] = 3;
    for (uint32_t n = 1; n < 128; ++n)
    {
        const uint32_t value = 1000 + n;
        // Stores the value low byte first. For n = 1 the value 1001 (3E9h) puts E9h, 03h, 0, 0
        // into bytes 4 to 7; for n = 127 the value 1127 fills bytes 508 to 511, the end of the
        // table.
        for (int i = 0; i < 4; ++i)
            table[4 * n + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return table;
}

// Gives the drive a product name that the ATA back end serves. Without it the feature stops with
// 118 before any command is sent.
void SataDrive(TestDrive& drive)
{
    drive.Set(DevAttr::Product, PRODUCTS::Drisdel_10);
}
// The NVMe counterpart; the NVMe back end has a product check of its own.
void NvmeDrive(TestDrive& drive)
{
    drive.Set(DevAttr::Product, PRODUCTS::Merrowick);
}

// Registers the latency entry alone, with a function that prepares the drive of the run. The
// protocol is not a parameter: a test for NVMe or SCSI sets front.protocol before it calls Run.
FrontEnd LatencyFrontEnd(std::function<void(TestDrive&)> prepare)
{
    return FrontEnd({{"LatencyTracking", &LatencyTracking::GetCLI, &LatencyTracking::RunCLI}}, std::move(prepare));
}

// Puts a drive selector and the option in front of the given values. An empty list leaves the bare
// option, which asks for the current state. The selector matters, because a run without one ends
// with 73, as the NoSelector case shows.
std::vector<std::string> Selected(std::vector<std::string> values)
{
    std::vector<std::string> arguments{"-drive_serial", "DIAGSN01", "-latency_tracking"};
    arguments.insert(arguments.end(), values.begin(), values.end());
    return arguments;
}

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// Counts occurrences of the piece, not lines, so the result equals a number of rows only if the
// piece stands once in each. The search goes on one character after a match, so overlapping
// matches count too: "aa" is found twice in "aaa".
size_t Lines(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Picks the SMART log writes to address E0h, which carry the SCT request in their data, and keeps
// their order. Data transfers through log E1h and plain log reads are left out, so the size of the
// result is the number of SCT requests.
std::vector<SimCommand> SctWrites(const std::vector<SimCommand>& commands)
{
    std::vector<SimCommand> found;
    for (const SimCommand& command : commands)
        if (command.Opcode() == Smart && command.Current().Features == SmartWriteLog && command.Current().LbaLow == 0xE0)
            found.push_back(command);
    return found;
}

// The back end decides from the product name in its constructor, without a command to the drive.
// The ATA cases show that case doesn't matter and that a name may stand inside a longer one, as in
// "Big Drisdel 10 X". The words must still match: "DrisdelSE L95" is served, "DrisdelSE_L95_E" is
// not. An empty name is refused with 118 on both protocols.
TEST(LatencyBackEnds, ServedDrives)
{
    const struct
    {
        Protocol protocol;
        std::string product;
        int32_t status;
    } cases[] = {
        {Protocol::Ata, "DrisdelSE L95", 1},   {Protocol::Ata, "drisdelse l95", 1},
        {Protocol::Ata, "Big Drisdel 10 X", 1}, {Protocol::Ata, "Drisdel 3", 1},
        {Protocol::Ata, "DrisdelSE_L95_E", 118}, {Protocol::Ata, "DrisdelSE HD", 118},
        {Protocol::Ata, "", 118},               {Protocol::Nvme, PRODUCTS::Merrowick, 1},
        {Protocol::Nvme, PRODUCTS::Kastrin, 118}, {Protocol::Nvme, "", 118},
    };
    for (const auto& c : cases)
    {
        TestDrive drive(c.protocol);
        drive.Set(DevAttr::Product, c.product);
        if (c.protocol == Protocol::Ata)
            EXPECT_EQ(LatencyTrackingStatistics_ATA(&drive).GetStatus(), c.status) << c.product;
        else
            EXPECT_EQ(LatencyTrackingStatistics_NVME(&drive).GetStatus(), c.status) << c.product;
        EXPECT_EQ(drive.sim->CommandCount(), 0u);
    }
}

// Only a returned value of exactly 1 means enabled. The value 2 rules out a test for non-zero, and
// 0101h rules out one that reads only the low byte. A failed command gives 116 and must not print
// a state, since neither answer would be true.
TEST(LatencyQuery, AtaReturnedValue)
{
    const struct
    {
        std::optional<uint16_t> value; // unset: the command fails
        bool enabled;
        int status;
    } cases[] = {{1, true, 0}, {0, false, 0}, {2, false, 0}, {0x0101, false, 0}, {std::nullopt, false, 116}};
    for (const auto& c : cases)
    {
        FrontEnd front = LatencyFrontEnd([&c](TestDrive& d)
                                         {
                                             SataDrive(d);
                                             d.ata->AddReply({Smart, SmartWriteLog, 0xE0},
                                                             c.value ? Returns(*c.value) : SimAtaReply::Abort());
                                         });
        const RunResult run = front.Run(Selected({}));
        EXPECT_EQ(run.status, c.status) << run.output;
        if (c.status == 0)
        {
            EXPECT_TRUE(Contains(run.output, c.enabled ? "Latency Tracking is Enabled.\n"
                                                       : "Latency Tracking is Disabled.\n"));
        }
        else
        {
            EXPECT_FALSE(Contains(run.output, "Latency Tracking is"));
        }
        const auto sent = SctWrites(run.commands);
        // Stops before the words below are read, as they need a recorded request.
        ASSERT_EQ(sent.size(), 1u);
        // Action 4 (feature control), function 2 (return state), feature D804h.
        EXPECT_EQ(Word(sent[0].dataOut, 0), 4);
        EXPECT_EQ(Word(sent[0].dataOut, 1), 2);
        EXPECT_EQ(Word(sent[0].dataOut, 2), 0xD804);
    }
    // The answer is kept on the drive, false for a failed query too.
    TestDrive drive;
    SataDrive(drive);
    drive.ata->AddReply({Smart, SmartWriteLog, 0xE0}, SimAtaReply::Abort());
    // Starts from true so that the false found at the end must have been written by the failed
    // query.
    drive.Set(DevAttr::LatencyTrackingEnabled, true);
    LatencyTrackingStatistics_ATA backEnd(&drive);
    EXPECT_FALSE(backEnd.IsEnabled());
    EXPECT_EQ(backEnd.GetStatus(), 116);
    // The attribute has to exist, so the false read next is a stored answer and not a missing one.
    ASSERT_NE(drive.FindAttribute(DevAttr::LatencyTrackingEnabled.GetName()), nullptr);
    EXPECT_FALSE(drive.GetBoolAttribute(DevAttr::LatencyTrackingEnabled));
}

// The NVMe state is the whole dword 0 of the completion, compared with 1. The value 3 has bit 0
// set and 101h has a low byte of 1, yet both count as disabled, so neither a bit test nor a byte
// test would do.
TEST(LatencyQuery, NvmeDwordZero)
{
    const struct
    {
        uint32_t value;
        bool enabled;
    } cases[] = {{1, true}, {0, false}, {3, false}, {0x101, false}};
    for (const auto& c : cases)
    {
        FrontEnd front = LatencyFrontEnd([&c](TestDrive& d)
                                         {
                                             NvmeDrive(d);
                                             d.nvme->SetFeature(0xE2, c.value);
                                         });
        front.protocol = Protocol::Nvme;
        const RunResult run = front.Run(Selected({}));
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, c.enabled ? "Latency Tracking is Enabled.\n" : "Latency Tracking is Disabled.\n"));
        // Opcode 0Ah is Get Features, and the low byte of dword 10 names the feature.
        const auto sent = WithOpcode(run.commands, 0x0A);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Nvme().cdw10 & 0xFF, 0xE2u);
        // The query uses namespace 0, while the switch further down sends namespace 1; the two
        // must not be merged into one value.
        EXPECT_EQ(sent[0].Nvme().nsid, 0u);
    }
}

// Switching sends one request per run and accepts the value in any case. On ATA it is an SCT
// feature control with function 1, where the query uses 2, and the state follows in word 3. On
// NVMe it is Set Features, opcode 09h, with the state in dword 11.
TEST(LatencySwitch, BothProtocolsAnyCase)
{
    for (const char* value : {"enable", "ENABLE", "disable", "Disable"})
    {
        const bool on = EqualsNoCase(value, "enable");
        FrontEnd ata = LatencyFrontEnd(SataDrive);
        RunResult run = ata.Run(Selected({value}));
        EXPECT_EQ(run.status, 0) << run.output;
        auto sent = SctWrites(run.commands);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Word(sent[0].dataOut, 1), 1);          // set state
        EXPECT_EQ(Word(sent[0].dataOut, 2), 0xD804);
        EXPECT_EQ(Word(sent[0].dataOut, 3), on ? 1 : 0); // state
        EXPECT_EQ(Word(sent[0].dataOut, 4), 0);          // option flags: not kept over a power cycle

        FrontEnd nvme = LatencyFrontEnd(NvmeDrive);
        nvme.protocol = Protocol::Nvme;
        run = nvme.Run(Selected({value}));
        EXPECT_EQ(run.status, 0) << run.output;
        const auto setFeatures = WithOpcode(run.commands, 0x09);
        ASSERT_EQ(setFeatures.size(), 1u);
        EXPECT_EQ(setFeatures[0].Nvme().cdw10 & 0xFF, 0xE2u);
        EXPECT_EQ(setFeatures[0].Nvme().cdw11, on ? 1u : 0u);
        EXPECT_EQ(setFeatures[0].Nvme().nsid, 1u);
    }
    FrontEnd failing = LatencyFrontEnd([](TestDrive& d)
                                       {
                                           NvmeDrive(d);
                                           // Makes the Set Features command itself fail; the run
                                           // then ends with 108.
                                           d.nvme->AddReply({false, 0x09}, SimNvmeReply::Status(0, 2));
                                       });
    failing.protocol = Protocol::Nvme;
    EXPECT_EQ(failing.Run(Selected({"enable"})).status, 108);
}

// A statistics read takes one SCT request that names the table, and the table data then comes from
// log E1h. The test goes through the command line for both directions and then calls the feature
// directly to count the rows.
TEST(LatencyStatistics, AtaTablesOf126Rows)
{
    for (const char* value : {"reads", "Writes"})
    {
        const bool reads = EqualsNoCase(value, "reads");
        FrontEnd front = LatencyFrontEnd([](TestDrive& d)
                                         {
                                             SataDrive(d);
                                             d.ata->SetSmartLog(0xE1, StatisticsTable());
                                         });
        const RunResult run = front.Run(Selected({value}));
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, reads ? "Read Commands Latency Statistics" : "Write Commands Latency Statistics"));
        EXPECT_TRUE(Contains(run.output, "Group 4 Details"));
        // The printed text has 119 matches although the table counted below has 126 rows, because
        // not every row is a numbered bucket. The blanks round the word keep out longer words such
        // as "buckets".
        EXPECT_EQ(Lines(run.output, " bucket "), 119u) << run.output;
        EXPECT_TRUE(Contains(run.output, "Group 1 bucket 0 ")) << run.output;
        const auto sent = SctWrites(run.commands);
        ASSERT_EQ(sent.size(), 1u);
        // Action 5 asks for a data table, where the query and the switch use 4. Word 2 is then the
        // table number, which is all that separates reads from writes here.
        EXPECT_EQ(Word(sent[0].dataOut, 0), 5);
        EXPECT_EQ(Word(sent[0].dataOut, 2), reads ? 0xC005 : 0xC006);
    }
    TestDrive drive;
    SataDrive(drive);
    drive.ata->SetSmartLog(0xE1, StatisticsTable());
    LatencyTracking feature(&drive);
    ASSERT_EQ(feature.GetStatus(), 1);
    EXPECT_EQ(feature.ReadStatistics(true), 0);
    // GetTable exposes the rows the feature has gathered so far; the count is the sum of all
    // reads, so 126 becomes 252 after the next one.
    EXPECT_EQ(feature.GetTable()->GetRows(true).size(), 126u);
    // A second read appends its rows.
    EXPECT_EQ(feature.ReadStatistics(true), 0);
    EXPECT_EQ(feature.GetTable()->GetRows(true).size(), 252u);
}

// NVMe needs no request before the data: one Get Log Page command fetches the table, from page C1h
// for reads and C2h for writes. The result has 100 rows, not 126, and spells "Bucket" with a
// capital.
TEST(LatencyStatistics, NvmeTablesOf100Rows)
{
    // Log pages are read only from a drive the scan placed under its adapter.
    TestAdapter adapter;
    TestDrive drive(Protocol::Nvme);
    drive.SetParent(&adapter);
    NvmeDrive(drive);
    // Both pages are filled, so reading the wrong one would succeed and give the same rows; only
    // the page number in the recorded command tells them apart.
    drive.nvme->SetLogPage(0xC1, StatisticsTable());
    drive.nvme->SetLogPage(0xC2, StatisticsTable());
    TextTable table;
    LatencyTrackingStatistics_NVME backEnd(&drive);
    EXPECT_EQ(backEnd.ReadStatistics(&table, false), 0);
    EXPECT_EQ(table.GetRows(true).size(), 100u);
    const auto logs = drive.nvme->CommandsWithOpcode(0x02);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].Nvme().cdw10 & 0xFF, 0xC2u);

    FrontEnd front = LatencyFrontEnd([](TestDrive& d)
                                     {
                                         NvmeDrive(d);
                                         d.nvme->SetLogPage(0xC1, StatisticsTable());
                                     });
    front.protocol = Protocol::Nvme;
    const RunResult run = front.Run(Selected({"READS"}));
    EXPECT_EQ(run.status, 0) << run.output;
    // " Bucket " also matches the text "Bucket size", so those matches are subtracted and the 94
    // numbered buckets remain.
    EXPECT_EQ(Lines(run.output, " Bucket ") - Lines(run.output, "Bucket size"), 94u);
    EXPECT_TRUE(Contains(run.output, "Group 3 Bucket 31 "));
}

// The abort is set for the read of log E1h, so it is the data transfer that fails and not the
// request to log E0h. The status is 117, unlike the 116 of a failed state query, and the table
// gets no partial rows.
TEST(LatencyStatistics, FailedReadLeavesTheTable)
{
    TestDrive drive;
    SataDrive(drive);
    drive.ata->AddReply({Smart, SmartReadLog, 0xE1}, SimAtaReply::Abort());
    TextTable table;
    LatencyTrackingStatistics_ATA backEnd(&drive);
    EXPECT_EQ(backEnd.ReadStatistics(&table, true), 117);
    EXPECT_TRUE(table.GetRows(true).empty());
}

// Collects command lines and drives that must be refused before any latency command goes out. Bad
// arguments come first: an unknown value gives 73 even on another maker's drive, which would give
// 45 for a valid one. The ATA and NVMe products have to be served, while a SCSI drive of the maker
// gets 4 whatever is asked.
TEST(LatencyRun, Refusals)
{
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        Protocol protocol;
        std::function<void(TestDrive&)> prepare;
        int status;
    } cases[] = {
        {"NoSelector", {"-latency_tracking"}, Protocol::Ata, SataDrive, 73},
        {"TwoValues", Selected({"enable", "disable"}), Protocol::Ata, SataDrive, 73},
        {"Unknown", Selected({"foo"}), Protocol::Ata, SataDrive, 73},
        {"OtherMakerUnknown", Selected({"foo"}), Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 73},
        {"OtherMakerEnable", Selected({"enable"}), Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); },
         45},
        {"RaidVolume", Selected({}), Protocol::Ata,
         [](TestDrive& d)
         {
             SataDrive(d);
             d.Set(DevAttr::RAID, true);
         },
         97},
        {"MakersScsi", Selected({}), Protocol::Scsi, nullptr, 4},
        {"MakersScsiReads", Selected({"reads"}), Protocol::Scsi, nullptr, 4},
        {"OtherMakersScsi", Selected({}), Protocol::Scsi, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45},
        {"SataNotServed", Selected({}), Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Product, PRODUCTS::Kastrin); },
         118},
        {"SataNotServedEnable", Selected({"enable"}), Protocol::Ata,
         [](TestDrive& d) { d.Set(DevAttr::Product, PRODUCTS::Kastrin); }, 118},
        {"NotAnswering", Selected({}), Protocol::Nvme, [](TestDrive& d) { d.sim->SetTestDeviceResult(false); }, 4},
    };
    for (const auto& c : cases)
    {
        FrontEnd front = LatencyFrontEnd(c.prepare);
        front.protocol = c.protocol;
        const RunResult run = front.Run(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        EXPECT_TRUE(SctWrites(run.commands).empty()) << c.name;
        // Neither Get Features nor Set Features may have been sent, just as no SCT request may
        // have been.
        EXPECT_TRUE(WithOpcode(run.commands, 0x0A).empty() && WithOpcode(run.commands, 0x09).empty()) << c.name;
        EXPECT_FALSE(Contains(run.output, "Latency Tracking is")) << c.name;
    }
}

TEST(LatencyMessages, HandlerDescriptorAndProperties)
{
    // A null device is allowed and gives the full description, not tied to a drive. The caller
    // owns the returned object.
    XmlMessaging::Object* descriptor = LatencyTracking::GetMethodDescriptor(nullptr);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetProperty("name"), "LatencyTracking");
    EXPECT_EQ(descriptor->GetProperty("category"), "standard");
    ASSERT_EQ(descriptor->Properties.size(), 2u);
    EXPECT_EQ(descriptor->Properties[1]->GetProperty("name"), "LogType");
    ASSERT_EQ(descriptor->Lists.size(), 1u);
    delete descriptor;

    // Builds a request with a log type and a file name. The returned pointer lives until the end
    // of the full expression, so passing request(...).get() straight to HandleMessage is valid;
    // storing only the raw pointer would leave it dangling.
    auto request = [](const std::string& logType, const std::string& file)
    {
        auto* object = new XmlMessaging::Object();
        // The first pair is spelled out so that the compiler can deduce the element type of the
        // list; the second then converts from plain braces.
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"LogType", logType}, {"file", file}})
        {
            auto* property = new XmlMessaging::Property();
            property->SetProperty("name", name);
            property->Value = value;
            object->Properties.push_back(property);
        }
        return std::unique_ptr<XmlMessaging::Object>(object);
    };
    TestAdapter adapter;
    TestDrive drive(Protocol::Nvme);
    drive.SetParent(&adapter);
    NvmeDrive(drive);
    drive.nvme->SetLogPage(0xC2, StatisticsTable());
    std::vector<DeviceManagement::Device*> devices{&drive};
    RunnerContext context;
    XmlMessaging::Message reply;
    context.reply = &reply;
    drive.nvme->SetFeature(0xE2, 0);
    // With tracking off the statistics are refused with 312. An unknown log type gives 73 although
    // tracking is still off, so the argument check wins.
    EXPECT_EQ(LatencyTracking::HandleMessage(&context, request("writes", "").get(), devices), 312);
    EXPECT_EQ(LatencyTracking::HandleMessage(&context, request("other", "").get(), devices), 73);
    drive.nvme->SetFeature(0xE2, 1);
    const std::string file = ScratchFile("latency.csv");
    EXPECT_EQ(LatencyTracking::HandleMessage(&context, request("Writes", file).get(), devices), 0);
    // One list after three requests shows that the two refused ones added nothing to the reply.
    ASSERT_EQ(reply.Lists.size(), 1u);
    EXPECT_EQ(reply.Lists[0]->GetProperty("name"), "Write Commands Latency Statistics");
    std::ifstream saved(file);
    std::string first;
    std::getline(saved, first);
    EXPECT_TRUE(Contains(first, "Write Commands Latency Statistics")) << first;
    std::remove(file.c_str());

    XmlMessaging::Property* state = LatencyTracking::GetCimProperty(DevAttr::LatencyTrackingEnabled, &drive);
    ASSERT_NE(state, nullptr);
    // Feature E2h was set to 1 above, and the property reports it as the text "True".
    EXPECT_EQ(state->Value, "True");
    EXPECT_EQ(state->GetProperty("status"), "0");
    delete state;
    XmlMessaging::Property set;
    set.SetProperty("name", "LatencyTrackingEnabled");
    set.Value = "false";
    EXPECT_EQ(LatencyTracking::SetCimProperty(&set, &drive), 0);
    // Looks at the value the simulated drive now holds, so the write is known to have reached it
    // and not just to have returned 0.
    EXPECT_EQ(drive.nvme->FeatureSet(0xE2), 0u);
    set.Value = "maybe";
    EXPECT_EQ(LatencyTracking::SetCimProperty(&set, &drive), 73);
}

// ---- The readiness checks on both paths ----

// Each row fails one check and every later one it can, and passes all before it. The command
// line, the method descriptor, the property read and write and the message handler all build the
// feature and act on its status.
TEST(LatencyReadiness, EveryPathRefusesInTheSameOrder)
{
    // One bit per check, lowest bit first in the order the checks run. A row sets its own bit and
    // the later ones that apply, and its status must be that of the lowest bit set: 15 gives 4, 14
    // gives 97, 12 gives 45 and 8 gives 118. If two checks changed places, one of these rows would
    // fail.
    enum Unfit : unsigned
    {
        NoAnswer = 1u << 0,
        RaidVolume = 1u << 1,
        OtherMaker = 1u << 2,
        NotServed = 1u << 3, // a product of the maker that the back end does not serve
    };
    const struct
    {
        const char* name;
        Protocol protocol;
        unsigned unfit;
        int status; // 1: ready
    } rows[] = {
        {"NotAnswering", Protocol::Ata, NoAnswer | RaidVolume | OtherMaker | NotServed, 4},
        {"RaidVolume", Protocol::Ata, RaidVolume | OtherMaker | NotServed, 97},
        {"OtherMaker", Protocol::Ata, OtherMaker | NotServed, 45},
        {"NotServed", Protocol::Ata, NotServed, 118},
        {"NvmeOtherMaker", Protocol::Nvme, OtherMaker | NotServed, 45},
        {"NvmeNotServed", Protocol::Nvme, NotServed, 118},
        {"MakersScsi", Protocol::Scsi, 0, 4},
        {"OtherMakersScsi", Protocol::Scsi, OtherMaker, 45},
        {"MakersSata", Protocol::Ata, 0, 1},
        {"MakersNvme", Protocol::Nvme, 0, 1},
    };
    auto prepare = [](TestDrive& drive, unsigned unfit)
    {
        if (drive.nvme != nullptr)
            NvmeDrive(drive);
        else
            SataDrive(drive);
        // Has to come after the served product is set above, because it replaces that name.
        if (unfit & NotServed)
            drive.Set(DevAttr::Product, PRODUCTS::Kastrin);
        if (unfit & NoAnswer)
            drive.sim->SetTestDeviceResult(false);
        if (unfit & RaidVolume)
            drive.Set(DevAttr::RAID, true);
        if (unfit & OtherMaker)
            drive.Set(DevAttr::Vexel, false);
    };
    for (const auto& row : rows)
    {
        // A ready drive takes part only in the descriptor check; the rest of the loop is about
        // refusals.
        const bool ready = row.status == 1;
        // The descriptor is withheld from another maker's drive, a RAID volume and a drive the
        // back end does not serve; a drive that does not answer still gets it.
        {
            TestDrive drive(row.protocol);
            prepare(drive, row.unfit);
            XmlMessaging::Object* descriptor = LatencyTracking::GetMethodDescriptor(&drive);
            // Status 4 is missing from this list on purpose: a silent drive and the maker's SCSI
            // drive still get a descriptor, though every action on them is refused.
            EXPECT_EQ(descriptor == nullptr, row.status == 45 || row.status == 97 || row.status == 118) << row.name;
            if (descriptor != nullptr)
            {
                EXPECT_EQ(descriptor->GetProperty("name"), "LatencyTracking") << row.name;
            }
            delete descriptor;
            EXPECT_EQ(drive.sim->CommandCount(), 0u) << row.name;
        }
        if (ready)
            continue;

        // The bare query, both switches and both reads have to give the same status, so the drive
        // is checked before the value decides what to do.
        for (const std::vector<std::string>& values :
             {std::vector<std::string>{}, {"enable"}, {"Disable"}, {"reads"}, {"WRITES"}})
        {
            FrontEnd front = LatencyFrontEnd([&](TestDrive& d) { prepare(d, row.unfit); });
            front.protocol = row.protocol;
            const RunResult run = front.Run(Selected(values));
            EXPECT_EQ(run.status, row.status) << row.name << " " << (values.empty() ? "" : values[0]);
            // Stronger than looking for latency commands: nothing at all may be recorded for a
            // refused drive.
            EXPECT_TRUE(run.commands.empty()) << row.name;
        }
        // An unknown value is 73 after the checks, whatever they found.
        FrontEnd front = LatencyFrontEnd([&](TestDrive& d) { prepare(d, row.unfit); });
        front.protocol = row.protocol;
        EXPECT_EQ(front.Run(Selected({"foo"})).status, 73) << row.name;

        TestDrive drive(row.protocol);
        prepare(drive, row.unfit);
        XmlMessaging::Property* state = LatencyTracking::GetCimProperty(DevAttr::LatencyTrackingEnabled, &drive);
        // A drive that isn't served has no such property, so the result is null. The other
        // refusals return a property with the status filled in and an empty value, which keeps an
        // unknown state from being read as "False".
        if (row.status == 118)
        {
            EXPECT_EQ(state, nullptr) << row.name;
        }
        else
        {
            ASSERT_NE(state, nullptr) << row.name;
            EXPECT_EQ(state->GetProperty("status"), std::to_string(row.status)) << row.name;
            EXPECT_EQ(state->Value, "") << row.name;
        }
        delete state;
        XmlMessaging::Property set;
        set.SetProperty("name", "LatencyTrackingEnabled");
        // A valid value, so the status that comes back can only be due to the drive; "maybe" would
        // give 73.
        set.Value = "True";
        EXPECT_EQ(LatencyTracking::SetCimProperty(&set, &drive), row.status) << row.name;

        std::vector<DeviceManagement::Device*> devices{&drive};
        // The two valid types return the status of the drive, while "other" is 73 on every row, as
        // with an unknown value on the command line.
        for (const auto& [logType, status] : {std::pair<std::string, int>{"reads", row.status}, {"Writes", row.status},
                                              {"other", 73}})
        {
            XmlMessaging::Object request;
            auto* property = new XmlMessaging::Property();
            property->SetProperty("name", "LogType");
            property->Value = logType;
            request.Properties.push_back(property);
            // No reply is attached, unlike in the test above, as each of these requests is
            // expected to be refused.
            RunnerContext context;
            EXPECT_EQ(LatencyTracking::HandleMessage(&context, &request, devices), status)
                << row.name << " " << logType;
        }
        // The same drive served the property read, the property write and all three messages, so
        // this one count covers them together.
        EXPECT_EQ(drive.sim->CommandCount(), 0u) << row.name;
    }
}

} // namespace
