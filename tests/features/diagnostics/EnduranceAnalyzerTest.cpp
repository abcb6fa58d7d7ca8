/*
 * Checks the endurance estimate and the reset of its counters on simulated ATA, NVMe and SCSI
 * drives, through the command line, the property messages and the analyzer object itself. A
 * Workload becomes simulated SMART data, a FrontEnd or TestDrive carries it, and the tests compare
 * the resulting status, the text and the commands the drive received. The earlier tests cover the
 * formula, single refusals and the resets. The later ones walk a shared table of drive states to
 * pin the order of the readiness checks. A drive has to be prepared before the analyzer is
 * created, because its status can already be set by construction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DiagnosticsTestSupport.h"
#include "core/AttributeCollection.h"
#include "core/StringConversions.h"
#include "core/XmlProperty.h"
#include "features/diagnostics/EnduranceAnalyzer.h"
#include "products/Products.h"
#include "support/CapturedLog.h"
#include "support/SimPages.h"

using namespace DiagnosticsTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimPages::AtaSmartAttribute;

namespace
{

// Raw values for the four workload attributes. An empty optional leaves the attribute out of the
// SMART data altogether, which is not the same as a zero: a wear of 0 gives status 206 with a
// table, while an absent ratio or time gives 113 without one.
struct Workload
{
    std::optional<uint64_t> hostWrites; // E1h
    std::optional<uint64_t> wear;       // E2h
    std::optional<uint64_t> ratio;      // E3h
    std::optional<uint64_t> time;       // E4h
};

std::vector<AtaSmartAttribute> Attributes(const Workload& w)
{
    // Attribute 09h is present whatever the workload holds, so the list is never empty, even when
    // all four optionals are.
    std::vector<AtaSmartAttribute> list{{0x09, 0x32, 100, 100, 1234, 0}};
    const std::pair<uint8_t, std::optional<uint64_t>> fields[] = {
        {0xE1, w.hostWrites}, {0xE2, w.wear}, {0xE3, w.ratio}, {0xE4, w.time}};
    for (const auto& [id, raw] : fields)
        if (raw)
            list.push_back({id, 0x32, 100, 100, *raw, 0});
    return list;
}

void SetWorkload(TestDrive& drive, const Workload& w)
{
    // Data and thresholds are built from the same list, so both pages name the same attributes in
    // the same order. The drive must be an ATA one, as the ata pointer is used without a check.
    drive.ata->SetSmartData(QuillonTest::SimPages::AtaSmartData(Attributes(w)));
    drive.ata->SetSmartThresholds(QuillonTest::SimPages::AtaSmartThresholds(Attributes(w)));
}

// The NVMe SMART attributes page CAh: 12-byte entries (ID word, normalized at 3, raw at 5-10).
std::vector<uint8_t> NvmeSmartPage(const Workload& w)
{
    std::vector<uint8_t> page(512, 0);
    size_t at = 0;
    const std::pair<uint8_t, std::optional<uint64_t>> fields[] = {
        {0xE1, w.hostWrites}, {0xE2, w.wear}, {0xE3, w.ratio}, {0xE4, w.time}};
    for (const auto& [id, raw] : fields)
    {
        // An absent attribute leaves no gap: the write position moves on only after an entry is
        // stored. Without E1h, the E2h entry starts at byte 0 instead of 12. Four entries take at
        // most 48 of the 512 bytes, and the rest stays zero.
        if (!raw)
            continue;
        // Only the low byte of the ID word is written; the high byte keeps the zero the page was
        // filled with.
        page[at] = id;
        page[at + 3] = 100;
        for (int i = 0; i < 6; ++i)
            page[at + 5 + i] = static_cast<uint8_t>(*raw >> (8 * i));
        // The six raw bytes go in lowest first, so 0xFFFF puts FF at offsets 5 and 6 of the entry
        // and zeros at 7 to 10. Bits above the 48th are dropped.
        at += 12;
    }
    return page;
}

FrontEnd AnalyzerFrontEnd(std::function<void(TestDrive&)> prepare)
{
    return FrontEnd({{"EnduranceAnalyzer", &EnduranceAnalyzer::GetCLI, &EnduranceAnalyzer::RunCLI}},
                    [prepare](TestDrive& drive)
                    {
                        // The product is set before the caller's preparation runs, so a test can
                        // replace it with another one. The callback may be null, which leaves a
                        // plain Kastrin drive. It is captured by copy, because the front end calls
                        // it after this function has returned.
                        drive.Set(DevAttr::Product, PRODUCTS::Kastrin);
                        if (prepare)
                            prepare(drive);
                    });
}

std::vector<std::string> Selected(std::vector<std::string> values)
{
    // The values follow the option they belong to. With an empty list the option stands alone,
    // which asks for the estimate. Leaving out the serial selector is a case of its own,
    // NoSelector, and ends in 73.
    std::vector<std::string> arguments{"-drive_serial", "DIAGSN01", "-endurance_analyzer"};
    arguments.insert(arguments.end(), values.begin(), values.end());
    return arguments;
}

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

TEST(EnduranceLifeSpan, TheFormula)
{
    // Time and wear with the life span they give. For 120 and 16: 120 * 100 = 12000, 16 *
    // 0.0009765625 = 0.015625, the quotient is 768000, and dividing by 525948.766 gives about
    // 1.46. A wear of 0 or 0xFFFF gives 0 years instead of a division.
    const struct
    {
        uint32_t time;
        uint32_t wear;
        double years;
        std::string shown;
    } cases[] = {
        {60, 1024, 0.011407955, "0.01"}, {120, 16, 1.46024, "1.46"}, {6000, 100, 11.6817, "11.68"},
        {1440, 1, 280.36, "280.36"},     {60, 0, 0.0, "0.00"},        {60, 0xFFFF, 0.0, "0.00"},
        {0, 5, 0.0, "0.00"},
    };
    for (const auto& c : cases)
    {
        const double years = EnduranceAnalyzer::LifeSpanYears(c.time, c.wear);
        // The tolerance is relative, with a tiny absolute part for the rows that expect zero,
        // where the relative part vanishes.
        EXPECT_NEAR(years, c.years, c.years * 1e-4 + 1e-9) << c.time << "/" << c.wear;
        EXPECT_EQ(ToFixedString(1, 2, years), c.shown);
    }
    // Evaluated in the one order: the two products, then the two divisions.
    EXPECT_EQ(EnduranceAnalyzer::LifeSpanYears(120, 16), (120 * 100.0) / (16 * 0.0009765625) / 525948.766);
}

TEST(EnduranceRun, EstimatesAndTheirStatuses)
{
    // The columns are the workload, the exit status, pieces the output must hold, and whether the
    // attribute table is printed. A status other than 0 does not by itself suppress the table:
    // NoWear ends in 206 and still shows it, whereas ResetValues and the rows lacking E3h or E4h
    // do not.
    const struct
    {
        const char* name;
        Workload workload;
        int status;
        std::vector<std::string> shown;
        bool table;
    } cases[] = {
        {"Estimate", {7, 16, 50, 120}, 0, {"Expected Life Span: 1.46 Years", "Host Writes", "| 7 "}, true},
        {"NoWear", {7, 0, 50, 120}, 206, {"Expected Life Span: 0.00 Years"}, true},
        {"ResetValues", {7, 0xFFFF, 50, 120}, 270, {}, false},
        {"WithoutE1", {std::nullopt, 16, 50, 120}, 0, {"Expected Life Span: 1.46 Years"}, true},
        {"WithoutE3", {7, 16, std::nullopt, 120}, 113, {}, false},
        {"WithoutE4", {7, 16, 50, std::nullopt}, 113, {}, false},
        // Raw values keep their low 32 bits, in the table and in the estimate.
        {"AboveThirtyTwoBits", {0x1'0000'0007ull, 0x1'0000'0010ull, 50, 0x2'0000'0078ull}, 0,
         {"Expected Life Span: 1.46 Years", "| 7 ", "| 16 ", "| 120 "}, true},
    };
    for (const auto& c : cases)
    {
        FrontEnd front = AnalyzerFrontEnd([&c](TestDrive& d) { SetWorkload(d, c.workload); });
        const RunResult run = front.Run(Selected({}));
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        // Compared with the flag rather than just expected true, so a table printed on a row that
        // should have none fails as well.
        EXPECT_EQ(Contains(run.output, "SMART Data after user workload\n"), c.table) << c.name;
        for (const std::string& piece : c.shown)
            EXPECT_TRUE(Contains(run.output, piece)) << c.name << ": " << piece << "\n" << run.output;
        EXPECT_TRUE(WithOpcode(run.commands, 0xE0).empty()) << "no standby without a reset";
    }
}

TEST(EnduranceRun, HostWritesShowZeroWithoutE1)
{
    TestDrive drive;
    drive.Set(DevAttr::Product, PRODUCTS::Kastrin);
    // E1h is optional for the estimate, which uses only time and wear. Its absence is reported in
    // the result text and the host writes read as 0, but the run still succeeds.
    SetWorkload(drive, {std::nullopt, 16, 50, 120});
    EnduranceAnalyzer analyzer(&drive, nullptr);
    ASSERT_TRUE(analyzer.Execute());
    EXPECT_EQ(analyzer.GetHostWrites(), 0u);
    EXPECT_EQ(analyzer.GetValueText(), "1.46 Years");
    EXPECT_TRUE(Contains(analyzer.GetResultText(), "E1"));
}

TEST(EnduranceRun, RefusalsAndValues)
{
    // A null preparation leaves the default product with no workload set. That is enough here,
    // since these runs have to end before any SMART command is sent.
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        Protocol protocol;
        std::function<void(TestDrive&)> prepare;
        int status;
    } cases[] = {
        {"NoSelector", {"-endurance_analyzer"}, Protocol::Ata, nullptr, 73},
        {"UnknownValue", Selected({"now"}), Protocol::Ata, nullptr, 73},
        {"Olvast", Selected({}), Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Product, PRODUCTS::Olvast); }, 113},
        {"Strenn", Selected({"reset"}), Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Product, PRODUCTS::Strenn); },
         113},
        {"OldGaldrin", Selected({}), Protocol::Ata,
         [](TestDrive& d)
         {
             d.Set(DevAttr::Product, PRODUCTS::Galdrin);
             d.Set(DevAttr::Firmware, std::string("ABCD02L9"));
         },
         114},
        {"GaldrinShortFirmware", Selected({}), Protocol::Ata,
         [](TestDrive& d)
         {
             d.Set(DevAttr::Product, PRODUCTS::Galdrin);
             // The bare text 02M0 is refused like an old revision, although it spells the first
             // accepted one. The same characters count only at their place in a full firmware
             // string, as in ABCD02L9, where the revision follows four other characters.
             d.Set(DevAttr::Firmware, std::string("02M0"));
         },
         114},
        {"RaidMember", Selected({}), Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::RAIDMember, true); }, 256},
        {"OtherMaker", Selected({}), Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45},
        {"RaidVolume", Selected({}), Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, 97},
        {"NvmeOutsideLine", Selected({}), Protocol::Nvme, nullptr, 118},
        {"Scsi", Selected({}), Protocol::Scsi, nullptr, 118},
    };
    for (const auto& c : cases)
    {
        FrontEnd front = AnalyzerFrontEnd(c.prepare);
        front.protocol = c.protocol;
        const RunResult run = front.Run(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        // 0xB0 is the ATA SMART opcode, so this shows that a refusal came before attributes were
        // read or reset, not after.
        EXPECT_TRUE(WithOpcode(run.commands, 0xB0).empty()) << c.name;
    }
}

TEST(EnduranceReset, AtaResetsReadsAndStandsBy)
{
    // Either command can fail on its own. A failed standby comes after the reset has been done, so
    // the run reports 86 with the earlier commands already sent; a failed reset ends it at once
    // with 120.
    const struct
    {
        bool standbyFails;
        bool resetFails;
        int status;
    } cases[] = {{false, false, 0}, {true, false, 86}, {false, true, 120}};
    for (const auto& c : cases)
    {
        FrontEnd front = AnalyzerFrontEnd([&c](TestDrive& d)
                                          {
                                              // The stored values already look like those left by
                                              // a reset, because the table printed afterwards must
                                              // show 65535. An estimate run on such a wear value
                                              // ends in 270, as in ResetValues above, but a reset
                                              // run has to accept it.
                                              SetWorkload(d, {9, 0xFFFF, 0xFFFF, 0xFFFF});
                                              if (c.standbyFails)
                                                  d.ata->AddReply({0xE0}, SimAtaReply::Abort());
                                              if (c.resetFails)
                                                  d.ata->AddReply({0xB0, 0xD4, 0x40}, SimAtaReply::Abort());
                                          });
        // Upper case here, lower case and mixed case in other tests: the value is matched without
        // regard to case.
        const RunResult run = front.Run(Selected({"RESET"}));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(Contains(run.output, "Resetting SMART attributes...\n"));
        // The feature byte is kept next to the opcode because the SMART commands share opcode 0xB0
        // and differ only there: D4h for the reset, D0h and D1h for the two reads.
        std::vector<std::pair<uint8_t, uint8_t>> sent;
        for (const QuillonTest::SimCommand& command : run.commands)
            sent.emplace_back(command.Opcode(), command.Current().Features);
        if (c.resetFails)
        {
            // The whole list is compared, so a read or a standby sent after a failed reset would
            // be noticed.
            EXPECT_EQ(sent, (std::vector<std::pair<uint8_t, uint8_t>>{{0xB0, 0xD4}}));
            continue;
        }
        // Reset, its read, the attributes read again (data, thresholds), standby.
        ASSERT_GE(sent.size(), 4u);
        EXPECT_EQ(sent.front(), (std::pair<uint8_t, uint8_t>{0xB0, 0xD4}));
        EXPECT_EQ(sent.back().first, 0xE0);
        if (c.status == 0)
        {
            EXPECT_TRUE(Contains(run.output, "| 65535 "));
            EXPECT_FALSE(Contains(run.output, "Expected Life Span"));
            EXPECT_TRUE(Contains(run.output,
                                 "Timed workload SMART attributes reset. Now run a 1+ hour workload on the drive.\n"));
        }
    }
}

TEST(EnduranceReset, NvmeResetSendsNoStandby)
{
    FrontEnd front = AnalyzerFrontEnd([](TestDrive& d)
                                      {
                                          d.Set(DevAttr::Product, PRODUCTS::Merrowick);
                                          d.nvme->SetLogPage(0xCA, NvmeSmartPage({1, 0xFFFF, 0xFFFF, 0xFFFF}));
                                      });
    // The protocol is set before Run, as the simulated drive must have its nvme side by the time
    // the preparation stores the log page.
    front.protocol = Protocol::Nvme;
    const RunResult run = front.Run(Selected({"reset"}));
    EXPECT_EQ(run.status, 0) << run.output;
    const auto setFeatures = WithOpcode(run.commands, 0x09);
    // Stops the test here if the count is wrong, since the lines below index the first element.
    ASSERT_EQ(setFeatures.size(), 1u);
    EXPECT_EQ(setFeatures[0].Nvme().cdw10, 0xD5u);
    EXPECT_EQ(setFeatures[0].Nvme().cdw11, 1u);
}

TEST(EnduranceMessages, CimProperties)
{
    TestDrive drive;
    drive.Set(DevAttr::Product, PRODUCTS::Kastrin);
    SetWorkload(drive, {7, 16, 50, 120});
    // The property belongs to the caller, who deletes it. A drive the analyzer does not serve
    // yields a null pointer instead of a property with an error status, as the NVMe drive below
    // shows.
    XmlMessaging::Property* property = EnduranceAnalyzer::GetCimProperty(DevAttr::EnduranceAnalyzer, &drive);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->Value, "1.46 Years");
    EXPECT_EQ(property->GetProperty("status"), "0");
    delete property;
    TestDrive nvme(Protocol::Nvme);
    EXPECT_EQ(EnduranceAnalyzer::GetCimProperty(DevAttr::EnduranceAnalyzer, &nvme), nullptr);

    XmlMessaging::Property request;
    request.SetProperty("name", "EnduranceAnalyzer");
    request.Value = "Reset";
    // The reset succeeds although the drive holds ordinary workload values, so it does not require
    // the counters to be in any particular state. An unknown value and a null request both return
    // 73.
    EXPECT_EQ(EnduranceAnalyzer::SetCimProperty(&request, &drive), 0);
    request.Value = "now";
    EXPECT_EQ(EnduranceAnalyzer::SetCimProperty(&request, &drive), 73);
    EXPECT_EQ(EnduranceAnalyzer::SetCimProperty(nullptr, &drive), 73);
}


// ---- The order of the readiness checks ----

// Ways a drive can be unfit for the analyzer. Each row of the order table below fails one check
// and every later check it can, and passes all before it: a check that moved earlier, moved
// later or went away changes that row's status.
enum Unfit : unsigned
{
    // One bit for each condition, so that a row can combine several of them with the or operator.
    NoAnswer = 1u << 0,
    RaidVolume = 1u << 1,
    OtherMaker = 1u << 2,
    DeviceFault = 1u << 3,
    OldGeneration = 1u << 4, // Olvast keeps no timed-workload attributes
    OldGaldrin = 1u << 5,    // Galdrin firmware older than 02M0
    ErrorState = 1u << 6,
    RaidMember = 1u << 7,
    OutsideNvmeLine = 1u << 8, // an NVMe product the reset does not serve
};

void MakeUnfit(TestDrive& drive, unsigned unfit)
{
    // Both protocols start from a product the analyzer accepts, unless the row asks for one
    // outside the NVMe line. The workload set next gives a valid estimate of 1.46 years, so a
    // check that went missing shows up as a success and not as some other refusal.
    drive.Set(DevAttr::Product, (unfit & OutsideNvmeLine) != 0 ? PRODUCTS::Kastrin
                                : drive.nvme != nullptr     ? PRODUCTS::Merrowick
                                                            : PRODUCTS::Kastrin);
    if (drive.ata != nullptr)
        SetWorkload(drive, {7, 16, 50, 120});
    if (drive.nvme != nullptr)
        drive.nvme->SetLogPage(0xCA, NvmeSmartPage({7, 16, 50, 120}));
    if (unfit & RaidVolume)
        drive.Set(DevAttr::RAID, true);
    if (unfit & OtherMaker)
        drive.Set(DevAttr::Vexel, false);
    if (unfit & DeviceFault)
        SetDeviceFault(drive);
    // This and the Galdrin condition both replace the product, so only the later one would take
    // effect if they were combined. That is why the OldGeneration row does not include OldGaldrin.
    if (unfit & OldGeneration)
        drive.Set(DevAttr::Product, PRODUCTS::Olvast);
    if (unfit & OldGaldrin)
    {
        drive.Set(DevAttr::Product, PRODUCTS::Galdrin);
        drive.Set(DevAttr::Firmware, std::string("ABCD02L9"));
    }
    if (unfit & ErrorState)
        drive.Set(DevAttr::ErrorString, std::string("BAD CTX"));
    if (unfit & RaidMember)
        drive.Set(DevAttr::RAIDMember, true);
    // Last: its IDENTIFY answer wins over the device fault's. A RAID member is tested that way.
    if (unfit & NoAnswer)
        SetNotAnswering(drive);
}

// A RAID member's drive test goes through the ATA command set, so the NVMe rows are no members.
const ReadinessRow ReadinessOrder[] = {
    {"NotAnswering", Protocol::Ata,
     NoAnswer | RaidVolume | OtherMaker | DeviceFault | OldGeneration | ErrorState | RaidMember, 4},
    {"RaidVolume", Protocol::Ata, RaidVolume | OtherMaker | DeviceFault | OldGeneration | ErrorState | RaidMember, 97},
    {"OtherMaker", Protocol::Ata, OtherMaker | DeviceFault | OldGeneration | ErrorState | RaidMember, 45},
    {"DeviceFault", Protocol::Ata, DeviceFault | OldGeneration | ErrorState | RaidMember, 189},
    {"OldGeneration", Protocol::Ata, OldGeneration | ErrorState | RaidMember, 113},
    {"OldGaldrin", Protocol::Ata, OldGaldrin | ErrorState | RaidMember, 114},
    {"ErrorState", Protocol::Ata, ErrorState | RaidMember, 253},
    // The analyzer has no member check of its own: its resetter's refuses, after all of the above.
    {"RaidMember", Protocol::Ata, RaidMember, 256},
    {"Scsi", Protocol::Scsi, 0, 118},
    {"NvmeNotAnswering", Protocol::Nvme,
     NoAnswer | RaidVolume | OtherMaker | DeviceFault | ErrorState | OutsideNvmeLine, 4},
    {"NvmeRaidVolume", Protocol::Nvme, RaidVolume | OtherMaker | DeviceFault | ErrorState | OutsideNvmeLine, 97},
    {"NvmeOtherMaker", Protocol::Nvme, OtherMaker | DeviceFault | ErrorState | OutsideNvmeLine, 45},
    {"NvmeDeviceFault", Protocol::Nvme, DeviceFault | ErrorState | OutsideNvmeLine, 189},
    {"NvmeErrorState", Protocol::Nvme, ErrorState | OutsideNvmeLine, 253},
    // The resetter's product-line check comes after the analyzer's own.
    {"NvmeOutsideLine", Protocol::Nvme, OutsideNvmeLine, 118},
    {"AtaReady", Protocol::Ata, 0, 1},
    {"NvmeReady", Protocol::Nvme, 0, 1},
};

// What a ready drive returns and receives for each value; any drive that is not ready returns
// its row's status for every value and receives nothing.
struct ReadyOutcome
{
    Protocol protocol;
    std::string value;
    int status;
    // Commands in the order the drive receives them. ATA entries begin with the opcode and the
    // feature byte; NVMe entries are the opcode and command dword 10.
    std::vector<std::string> sent;
};

// The ATA reset list ends with the same three commands as the estimate, C8, B0 D0 and B0 D1,
// followed by the standby E0. In the NVMe log read 007F00CA, CA is the page and 7F the zero-based
// dword count: 128 * 4 = 512 bytes. The value "resets" shows that a longer word starting with
// reset is not accepted.
const ReadyOutcome ReadyOutcomes[] = {
    {Protocol::Ata, "", 0, {"C8 00 00", "B0 D0 00", "B0 D1 00"}},
    {Protocol::Ata, "reset", 0, {"B0 D4 40", "B0 D0 00", "C8 00 00", "B0 D0 00", "B0 D1 00", "E0 00 00"}},
    {Protocol::Ata, "now", 73, {}},
    {Protocol::Ata, "resets", 73, {}},
    {Protocol::Nvme, "", 0, {"02 007F00CA"}},
    {Protocol::Nvme, "reset", 0, {"09 000000D5", "02 007F00CA"}},
    {Protocol::Nvme, "now", 73, {}},
    {Protocol::Nvme, "resets", 73, {}},
};

TEST(EnduranceReadiness, TheChecksRunInOrderBeforeTheValueIsLookedAt)
{
    for (const ReadinessRow& row : ReadinessOrder)
    {
        // Two valid and two invalid values for each row. An unfit drive must return its own status
        // even for "now", which on a ready drive gives 73; that is how the test sees that
        // readiness is decided before the value. If the RAID volume check ran first, the
        // NotAnswering row would return 97 instead of 4.
        for (const std::string value : {"", "reset", "now", "resets"})
        {
            int status = row.status;
            std::vector<std::string> sent;
            // Status 1 in the table marks a ready drive and is not what the run returns; the
            // outcome then depends on the value and is looked up. For other rows the list of
            // commands stays empty.
            if (row.status == 1)
            {
                const auto outcome = std::find_if(std::begin(ReadyOutcomes), std::end(ReadyOutcomes),
                                                  [&](const ReadyOutcome& o)
                                                  { return o.protocol == row.protocol && o.value == value; });
                // A row and value with no listed outcome has to stop the test, as the iterator is
                // dereferenced next.
                ASSERT_NE(outcome, std::end(ReadyOutcomes)) << row.name << " " << value;
                status = outcome->status;
                sent = outcome->sent;
            }
            FrontEnd front = AnalyzerFrontEnd([&row](TestDrive& d) { MakeUnfit(d, row.unfit); });
            front.protocol = row.protocol;
            // The empty value stands for the option without an argument, not for an empty
            // argument.
            const RunResult run = front.Run(value.empty() ? Selected({}) : Selected({value}));
            EXPECT_EQ(run.status, status) << row.name << " '" << value << "'\n" << run.output;
            EXPECT_EQ(Sent(run.commands), sent) << row.name << " '" << value << "'";
        }
    }
}

// The message path runs the same checks: the property read for the estimate, the property write
// for the reset. Only the write looks at its value first.
TEST(EnduranceReadiness, TheMessagePathRunsTheSameChecks)
{
    for (const ReadinessRow& row : ReadinessOrder)
    {
        {
            // Each part builds its own drive, so commands from one call cannot be counted for
            // another.
            TestDrive drive(row.protocol);
            MakeUnfit(drive, row.unfit);
            XmlMessaging::Property* property = EnduranceAnalyzer::GetCimProperty(DevAttr::EnduranceAnalyzer, &drive);
            // Status 118 means the drive is outside what the analyzer serves, and the read then
            // returns no property at all. The other refusals return a property with the status and
            // an empty value.
            if (row.status == 118)
            {
                EXPECT_EQ(property, nullptr) << row.name;
            }
            else
            {
                ASSERT_NE(property, nullptr) << row.name;
                EXPECT_EQ(property->GetProperty("status"), row.status == 1 ? "0" : std::to_string(row.status))
                    << row.name;
                EXPECT_EQ(property->Value, row.status == 1 ? "1.46 Years" : "") << row.name;
            }
            // Also reached with a null pointer on the 118 rows, where delete does nothing.
            delete property;
            if (row.status != 1)
            {
                EXPECT_TRUE(Sent(drive.sim->Commands()).empty()) << row.name;
            }
        }
        for (const char* value : {"Reset", "now"})
        {
            TestDrive drive(row.protocol);
            MakeUnfit(drive, row.unfit);
            XmlMessaging::Property request;
            request.SetProperty("name", "EnduranceAnalyzer");
            request.Value = value;
            const bool reset = std::string(value) == "Reset";
            // Here the value comes first, opposite to the command line: "now" gives 73 even on a
            // drive that does not answer. Only "Reset" gets as far as the row's status, and a
            // ready drive's 1 becomes 0.
            const int expected = !reset ? 73 : row.status == 1 ? 0 : row.status;
            EXPECT_EQ(EnduranceAnalyzer::SetCimProperty(&request, &drive), expected) << row.name << " " << value;
            // Commands are allowed in one case only, a valid reset on a ready drive.
            if (!reset || row.status != 1)
            {
                EXPECT_TRUE(Sent(drive.sim->Commands()).empty()) << row.name << " " << value;
            }
            else
            {
                EXPECT_FALSE(Sent(drive.sim->Commands()).empty()) << row.name;
            }
        }
    }
}

// Checks the command line cannot reach: a drive with no attributes is not the maker's, but a
// drive that does not answer is refused for that first.
TEST(EnduranceReadiness, EmptyAttributeList)
{
    for (const bool answers : {true, false})
    {
        TestDrive drive;
        // The list is cleared and the test result chosen before the analyzer is built, because the
        // status is read right after construction, with no call to Execute. With both conditions
        // failing, 4 must win over 45.
        drive.GetAttributes()->Clear();
        drive.sim->SetTestDeviceResult(answers);
        EnduranceAnalyzer analyzer(&drive, nullptr);
        EXPECT_EQ(analyzer.GetStatus(), answers ? 45 : 4);
        EXPECT_TRUE(drive.sim->Commands().empty());
    }
}

} // namespace
