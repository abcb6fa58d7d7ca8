/*
 * Checks the SCT command classes against a simulated SATA drive, from construction to the bytes on
 * the wire. A constructor settles whether the drive may take the command and leaves status 1 when
 * it may; Execute then writes one 512-byte sector to SMART log E0h and, if data is expected, reads
 * log E1h in pieces. The tables cover the sector of each class, the drives that are refused,
 * failures during Execute and the count of remaining SCT saves. Commands are cleared after setup
 * in many tests, so that the recorded list holds just the step under test.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/settings/SCT.h"
#include "features/settings/SCT_COMINIT.h"
#include "features/settings/SCT_Data_Tables.h"
#include "features/settings/SCT_Error_Recovery_Control.h"
#include "features/settings/SCT_LatencyTracking.h"
#include "features/settings/SCT_NCQ_Supported.h"
#include "features/settings/SCT_PLI_Cap_Test_Time_Interval.h"
#include "features/settings/SCT_Physical_Sector_Size.h"
#include "features/settings/SCT_Power_Governor_Avg_Power.h"
#include "features/settings/SCT_Power_Governor_Burst_Power.h"
#include "features/settings/SCT_Power_Governor_Mode.h"
#include "features/settings/SCT_Temperature_Logging_Interval.h"
#include "features/settings/SCT_Word47_Toggle.h"
#include "features/settings/SCT_Write_Cache_Reordering_State.h"
#include "features/settings/SCT_Write_Cache_State.h"
#include "features/settings/SettingsTestSupport.h"
#include "support/CapturedLog.h"

namespace
{

using namespace SettingsTest;
using DeviceManagement::Device;

using Factory = std::function<SCT*(Device*)>;

// An SCT object with a data phase read in pieces of the given size.
struct PiecedSct : SCT
{
    // The base constructor chooses its own piece size, so the member is overwritten afterwards. A
    // small size lets a short transfer need several reads.
    PiecedSct(Device* device, int32_t sectors, uint8_t perRead) : SCT(device, sectors, nullptr)
    {
        sectorsPerRead = perRead;
    }
};

// ---- The command sector of every SCT class ----

struct SectorCase
{
    // Expected sector contents and read sizes for one object. The factory returns a new object
    // that the test takes over in a unique_ptr.
    const char* name;
    Factory make;
    uint16_t action;
    uint16_t function;
    std::vector<uint16_t> words2to11;
    int32_t sectorsToRead;
    uint8_t sectorsPerRead;
};

// Makes GoogleTest show the row's name in failure reports instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& stream, const SectorCase& c)
{
    return stream << c.name;
}

const std::vector<uint16_t> Zero10(10, 0);

// Pads a row to the ten words that are compared: W({0x0001, 3, 1}) gives 1, 3, 1 and seven zeros.
// A list longer than ten would be cut without notice.
std::vector<uint16_t> W(std::vector<uint16_t> first)
{
    first.resize(10, 0);
    return first;
}

// Rows with action 4 carry the setting's code in word 2; a set adds the value in word 3 and the
// persistence flag in word 4. WriteCacheStateSet is thus 4, 1, 0x0001, 3, 1, and the volatile
// variant ends in 0. The function is 1 for a set, 2 for a state query and 3 for the option flags.
// Queries leave words 3 and 4 at 0 even when the constructor was given a value.
const SectorCase SectorCases[] = {
    // Settings that also report option flags: query state / option flags, set with and without
    // "-volatile"; the value never reaches a query.
    {"WriteCacheStateQuery", [](Device* d) { return new SCT_Write_Cache_State(d, true, false, false, 2, nullptr); },
     4, 2, W({0x0001}), 0, 0},
    {"WriteCacheStateFlags", [](Device* d) { return new SCT_Write_Cache_State(d, true, true, false, 2, nullptr); },
     4, 3, W({0x0001}), 0, 0},
    {"WriteCacheStateSet", [](Device* d) { return new SCT_Write_Cache_State(d, false, true, false, 3, nullptr); },
     4, 1, W({0x0001, 3, 1}), 0, 0},
    {"WriteCacheStateVolatile",
     [](Device* d) { return new SCT_Write_Cache_State(d, false, false, true, 2, nullptr); }, 4, 1,
     W({0x0001, 2, 0}), 0, 0},
    {"ReorderingSet", [](Device* d) { return new SCT_Write_Cache_Reordering_State(d, false, false, false, 2, nullptr); },
     4, 1, W({0x0002, 2, 1}), 0, 0},
    {"ReorderingFlags", [](Device* d) { return new SCT_Write_Cache_Reordering_State(d, true, true, true, 9, nullptr); },
     4, 3, W({0x0002}), 0, 0},
    {"TempLoggingSet",
     [](Device* d) { return new SCT_Temperature_Logging_Interval(d, false, false, false, 0xFFFF, nullptr); }, 4, 1,
     W({0x0003, 0xFFFF, 1}), 0, 0},
    {"TempLoggingQuery",
     [](Device* d) { return new SCT_Temperature_Logging_Interval(d, true, false, false, 5, nullptr); }, 4, 2,
     W({0x0003}), 0, 0},
    {"PliSetVolatile",
     [](Device* d) { return new SCT_PLI_Cap_Test_Time_Interval(d, false, false, true, 6, nullptr); }, 4, 1,
     W({0xD000, 6, 0}), 0, 0},
    {"PliFlags", [](Device* d) { return new SCT_PLI_Cap_Test_Time_Interval(d, true, true, false, 6, nullptr); }, 4,
     3, W({0xD000}), 0, 0},
    // Power governor mode never persists; word 47 always does.
    {"PowerGovernorSet", [](Device* d) { return new SCT_Power_Governor_Mode(d, false, 2, nullptr); }, 4, 1,
     W({0xD001, 2, 0}), 0, 0},
    {"PowerGovernorQuery", [](Device* d) { return new SCT_Power_Governor_Mode(d, true, 2, nullptr); }, 4, 2,
     W({0xD001}), 0, 0},
    {"BurstPower", [](Device* d) { return new SCT_Power_Governor_Burst_Power(d, nullptr); }, 4, 2, W({0xD003}), 0,
     0},
    {"AveragePower", [](Device* d) { return new SCT_Power_Governor_Avg_Power(d, nullptr); }, 4, 2, W({0xD004}), 0,
     0},
    // NCQ: enabling writes state 0.
    {"NcqEnable", [](Device* d) { return new SCT_NCQ_Supported(d, true, nullptr); }, 4, 1, W({0xD800, 0, 1}), 0, 0},
    {"NcqDisable", [](Device* d) { return new SCT_NCQ_Supported(d, false, nullptr); }, 4, 1, W({0xD800, 1, 1}), 0,
     0},
    {"SectorSizeSet", [](Device* d) { return new SCT_Physical_Sector_Size(d, false, 1, nullptr); }, 4, 1,
     W({0xD801, 1, 1}), 0, 0},
    {"SectorSizeQuery", [](Device* d) { return new SCT_Physical_Sector_Size(d, true, 1, nullptr); }, 4, 2,
     W({0xD801}), 0, 0},
    // Word 47 belongs to the Kastrin family; only the value's low 16 bits are written.
    {"Word47Set",
     [](Device* d) {
         // The product has to be set before the object is built, since the constructor decides on
         // eligibility. The cast holds because the test passes its own SataDrive. Of 0x10001 the
         // sector keeps 1.
         static_cast<SataDrive*>(d)->Set(DevAttr::Product, std::string("Kastrin"));
         return new SCT_Word47_Toggle(d, false, 0x10001, nullptr);
     },
     4, 1, W({0xD803, 1, 1}), 0, 0},
    {"Word47Query",
     [](Device* d) {
         static_cast<SataDrive*>(d)->Set(DevAttr::Product, std::string("Kastrin"));
         return new SCT_Word47_Toggle(d, true, 1, nullptr);
     },
     4, 2, W({0xD803}), 0, 0},
    {"LatencyEnable", [](Device* d) { return new SCT_LatencyTracking(d, false, true, nullptr); }, 4, 1,
     W({0xD804, 1, 0}), 0, 0},
    {"LatencyDisable", [](Device* d) { return new SCT_LatencyTracking(d, false, false, nullptr); }, 4, 1,
     W({0xD804, 0, 0}), 0, 0},
    {"LatencyQuery", [](Device* d) { return new SCT_LatencyTracking(d, true, true, nullptr); }, 4, 2, W({0xD804}), 0,
     0},
    // Error recovery control: the timer selection in word 2, the value only on a set.
    {"ErcReadQuery", [](Device* d) { return new SCT_Error_Recovery_Control(d, true, true, 70, nullptr); }, 3, 2,
     W({1}), 0, 0},
    {"ErcWriteSet", [](Device* d) { return new SCT_Error_Recovery_Control(d, false, false, 70, nullptr); }, 3, 1,
     W({2, 70}), 0, 0},
    {"DataTable", [](Device* d) { return new SCT_Data_Tables(d, 0xC002, nullptr); }, 5, 1, W({0xC002}), 1, 1},
    {"Cominit", [](Device* d) { return new SCT_COMINIT(d, nullptr); }, 0xC100, 0, Zero10, 0, 0},
};

class SctSectorTest : public ::testing::TestWithParam<SectorCase>
{
};

TEST_P(SctSectorTest, SendsItsSectorOnceToLogE0AndReadsOnlyWhatItExpects)
{
    const SectorCase& c = GetParam();
    ParentedSata unit;
    // The read log is filled with a value other than zero, so its last byte in the buffer proves
    // that a whole sector arrived.
    unit.drive.sim->SetSmartLog(0xE1, std::vector<uint8_t>(512, 0x5A));
    std::unique_ptr<SCT> command(c.make(&unit.drive));
    // Status 1 means ready but not yet run; a successful Execute turns it into 0. Stopping here
    // keeps a refused object from giving misleading failures below.
    ASSERT_EQ(command->GetStatus(), 1);
    EXPECT_EQ(command->GetSectorsToRead(), c.sectorsToRead);
    EXPECT_EQ(command->GetSectorsPerRead(), c.sectorsPerRead);
    EXPECT_EQ(command->GetActionCode(), c.action);
    EXPECT_EQ(command->GetFunctionCode(), c.function);
    unit.drive.sim->ClearCommands();

    ASSERT_TRUE(command->Execute());
    EXPECT_EQ(command->GetStatus(), 0);
    const std::vector<SimCommand> writes = SctWrites(unit.drive.sim->Commands());
    ASSERT_EQ(writes.size(), 1u);
    const SimCommand& write = writes.front();
    EXPECT_EQ(write.Current().LbaLow, 0xE0);
    EXPECT_EQ(write.Current().Count, 1);
    // 4Fh and C2h in LBA mid and high are the signature that ATA requires for SMART commands.
    EXPECT_EQ(write.Current().LbaMid, 0x4F);
    EXPECT_EQ(write.Current().LbaHigh, 0xC2);
    // Checked before the words are read, so the helpers below work on a complete sector.
    ASSERT_EQ(write.dataOut.size(), 512u);
    EXPECT_EQ(Word(write, 0), c.action);
    EXPECT_EQ(Word(write, 1), c.function);
    EXPECT_EQ(Words(write, 2, 10), c.words2to11);
    // Words 0 to 11 were compared above; these 244 complete the 256 words of the sector, so stray
    // data anywhere in it fails.
    EXPECT_EQ(Words(write, 12, 244), std::vector<uint16_t>(244, 0));

    const std::vector<SimCommand> reads = SmartLogReads(unit.drive.sim->Commands(), 0xE1);
    EXPECT_EQ(reads.size(), static_cast<size_t>(c.sectorsToRead));
    // Starts at a value that no case expects, so GetData must store a count even when nothing was
    // read.
    uint32_t bytesRead = 99;
    const uint8_t* data = command->GetData(bytesRead);
    EXPECT_EQ(bytesRead, static_cast<uint32_t>(c.sectorsToRead) * 512u);
    // The buffer is touched just when a sector was read; the other rows have no data to look at.
    if (c.sectorsToRead > 0)
    {
        EXPECT_EQ(data[511], 0x5A);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryClass, SctSectorTest, ::testing::ValuesIn(SectorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Word n sits at bytes 2n and 2n + 1. The table id 0xC002 in word 2 must therefore appear as 02h
// at byte 4 and C0h at byte 5.
TEST(SctSector, WordsAreStoredLowByteFirst)
{
    ParentedSata unit;
    SCT_Data_Tables table(&unit.drive, 0xC002, nullptr);
    ASSERT_TRUE(table.Execute());
    const SimCommand write = SctWrites(unit.drive.sim->Commands()).front();
    EXPECT_EQ(write.dataOut[0], 0x05);
    EXPECT_EQ(write.dataOut[1], 0x00);
    EXPECT_EQ(write.dataOut[2], 0x01);
    EXPECT_EQ(write.dataOut[4], 0x02);
    EXPECT_EQ(write.dataOut[5], 0xC0);

    SCT_LatencyTracking latency(&unit.drive, true, false, nullptr);
    uint32_t length = 0;
    const uint8_t* parameters = latency.GetCommandParameters(length);
    // The parameters start after the action and function words, so 512 - 4 = 508 bytes remain and
    // their first word is word 2 of the sector, here 0xD804. The object is not executed: the
    // sector is already filled by then.
    EXPECT_EQ(length, 508u);
    EXPECT_EQ(parameters[0], 0x04);
    EXPECT_EQ(parameters[1], 0xD8);
}

// ---- Eligibility ----

struct DriveShape
{
    const char* name;
    std::function<void(SataDrive&)> shape;
};

// Statuses after construction, in the order of the classes below.
struct EligibilityCase
{
    // The columns stand for groups of classes with the same demands on the drive, so one expected
    // status is compared with several objects.
    DriveShape drive;
    FeatureStatus sct;          // a plain SCT object
    FeatureStatus featureCtl;   // PLI interval, power governor mode, error recovery, COMINIT
    FeatureStatus openSetting;  // write cache state, reordering, temperature logging
    FeatureStatus table2;       // data table 0002h
    FeatureStatus tableC002;    // a maker's data table
    FeatureStatus word47;
};

std::ostream& operator<<(std::ostream& stream, const EligibilityCase& c)
{
    return stream << c.drive.name;
}

// 1 means accepted. Outside the SATA line the plain object, the open settings and table 0002h
// still work, while the feature-control group and table C002h give 118. The word 47 toggle needs a
// Kastrin product, in any case and with a longer name too. Faults that concern the drive as a
// whole give the same status in all columns.
const EligibilityCase EligibilityCases[] = {
    {{"SataLine", [](SataDrive&) {}}, 1, 1, 1, 1, 1, 118},
    {{"Kastrin", [](SataDrive& d) { d.Set(DevAttr::Product, std::string("KASTRIN")); }}, 1, 1, 1, 1, 1, 1},
    {{"KastrinPelunai", [](SataDrive& d) { d.Set(DevAttr::Product, std::string("Kastrin Pelunai")); }}, 1, 1, 1, 1,
     1, 1},
    {{"OutsideSataLine", [](SataDrive& d) { d.Set(DevAttr::Product, std::string("Olvast SLC")); }}, 1, 118, 1, 1,
     118, 118},
    {{"NoProduct", [](SataDrive& d) { d.Remove(DevAttr::Product); }}, 1, 118, 1, 1, 118, 118},
    {{"NotMakers", [](SataDrive& d) { d.Set(DevAttr::Vexel, false); }}, 45, 45, 45, 45, 45, 45},
    {{"MakersRaidFlag",
      [](SataDrive& d) {
          // The second flag makes up for the first: the same drive without it is refused with 45
          // in the row above.
          d.Set(DevAttr::Vexel, false);
          d.Set(DevAttr::VexelRAID, true);
      }},
     1, 1, 1, 1, 1, 118},
    {{"RaidVolume",
      [](SataDrive& d) {
          // Both reasons for a refusal are present, and 97 rather than 45 shows that the RAID
          // volume is recognised first.
          d.Set(DevAttr::Vexel, false);
          d.Set(DevAttr::RAID, true);
      }},
     97, 97, 97, 97, 97, 97},
    {{"NvmeSetToo", [](SataDrive& d) { d.AddNvmeSet(); }}, 118, 118, 118, 118, 118, 118},
    {{"NoAtaSet", [](SataDrive& d) { d.RemoveCommandSet("ATA"); }}, 3, 3, 3, 3, 3, 3},
    {{"Disabled", [](SataDrive& d) { d.Set(DevAttr::ErrorString, std::string("Disabled")); }}, 253, 253, 253, 253,
     253, 253},
    {{"Unreachable", [](SataDrive& d) { d.sim->SetTestDeviceResult(false); }}, 4, 4, 4, 4, 4, 4},
    {{"DeviceFault",
      [](SataDrive& d) {
          // The last command came back with DF in its status.
          DeviceManagement::AtaTaskfile faulted;
          // In a returned taskfile the command register holds the status. 0x70 has bit 5, device
          // fault, set and bit 0, error, clear, so a check of the error bit alone would miss it.
          faulted.Command = 0x70;
          d.sim->AddReply({0xE5}, SimAtaReply::Registers(faulted), true);
          uint8_t none[512] = {};
          // Sends one command so that the faulted status becomes the last one the command set has
          // seen. The constructors then find it there, which is why this must happen before they
          // run.
          dynamic_cast<DeviceManagement::CommandSet_ATA*>(d.GetCommandSet("ATA"))->ataCheckPowerMode(none);
      }},
     189, 189, 189, 189, 189, 189},
};

class SctEligibilityTest : public ::testing::TestWithParam<EligibilityCase>
{
};

TEST_P(SctEligibilityTest, StatusAfterConstructionAndNothingSent)
{
    const EligibilityCase& c = GetParam();
    ParentedSata unit;
    c.drive.shape(unit.drive);
    // Shaping the drive may itself send a command, as the DeviceFault row does, so the list is
    // emptied before the objects are built.
    unit.drive.sim->ClearCommands();
    Device* d = &unit.drive;

    // The objects are temporaries that are never executed; each status is purely the verdict of
    // its constructor.
    EXPECT_EQ(SCT(d, 0, nullptr).GetStatus(), c.sct);
    EXPECT_EQ(SCT_PLI_Cap_Test_Time_Interval(d, true, false, false, 0, nullptr).GetStatus(), c.featureCtl);
    EXPECT_EQ(SCT_Power_Governor_Mode(d, true, 0, nullptr).GetStatus(), c.featureCtl);
    EXPECT_EQ(SCT_Power_Governor_Avg_Power(d, nullptr).GetStatus(), c.featureCtl);
    EXPECT_EQ(SCT_LatencyTracking(d, true, false, nullptr).GetStatus(), c.featureCtl);
    EXPECT_EQ(SCT_Error_Recovery_Control(d, true, true, 0, nullptr).GetStatus(), c.featureCtl);
    EXPECT_EQ(SCT_COMINIT(d, nullptr).GetStatus(), c.featureCtl);
    EXPECT_EQ(SCT_Write_Cache_State(d, true, false, false, 0, nullptr).GetStatus(), c.openSetting);
    EXPECT_EQ(SCT_Write_Cache_Reordering_State(d, true, false, false, 0, nullptr).GetStatus(), c.openSetting);
    EXPECT_EQ(SCT_Temperature_Logging_Interval(d, true, false, false, 0, nullptr).GetStatus(), c.openSetting);
    EXPECT_EQ(SCT_Data_Tables(d, 0x0002, nullptr).GetStatus(), c.table2);
    EXPECT_EQ(SCT_Data_Tables(d, 0xC002, nullptr).GetStatus(), c.tableC002);
    EXPECT_EQ(SCT_Word47_Toggle(d, true, 0, nullptr).GetStatus(), c.word47);
    // None of the constructors above may send an SCT sector, whether the drive is accepted or
    // refused.
    EXPECT_TRUE(SctWrites(unit.drive.sim->Commands()).empty());
}

INSTANTIATE_TEST_SUITE_P(Drives, SctEligibilityTest, ::testing::ValuesIn(EligibilityCases),
                         [](const auto& info) { return std::string(info.param.drive.name); });

// The limit belongs to the sector-size class, for queries and sets alike: the NCQ object on the
// same drive is accepted.
TEST(SctEligibility, PolvaryHasNoPhysicalSectorSizeSetting)
{
    ParentedSata unit;
    unit.drive.Set(DevAttr::Product, std::string("Polvary"));
    EXPECT_EQ(SCT_Physical_Sector_Size(&unit.drive, true, 0, nullptr).GetStatus(), 118);
    EXPECT_EQ(SCT_Physical_Sector_Size(&unit.drive, false, 1, nullptr).GetStatus(), 118);
    EXPECT_EQ(SCT_NCQ_Supported(&unit.drive, true, nullptr).GetStatus(), 1);
}

TEST(SctEligibility, EachConstructorLevelLogsItsOwnStatusLine)
{
    ParentedSata unit;
    // Must exist before the object is built, because the lines under test are written during
    // construction.
    QuillonTest::CapturedLog log;
    SCT_Word47_Toggle toggle(&unit.drive, true, 0, nullptr);
    std::vector<std::string> sources;
    for (const LogRecord& record : log.From("Initialize"))
        sources.push_back(record.fileName);
    // SCT runs in the SCT constructor, again in SCT_Feature_Control's, and twice more through
    // the toggle's own check of the feature-control level.
    EXPECT_EQ(sources, (std::vector<std::string>{"SCT", "SCT", "SCT_Feature_Control", "SCT", "SCT_Feature_Control",
                                                  "SCT_Word47_Toggle"}));
    // The ordinary SATA drive passes the lower levels, so just the toggle's own line reports 118.
    EXPECT_EQ(log.Count("Initialized with status: 118."), 1);
}

// ---- Execute ----

TEST(SctExecute, ReturnedValueIsCountLowAndLbaLowHigh)
{
    ParentedSata unit;
    // The low byte comes back in the sector count and the high byte in LBA low: 0x34 + 0x12 * 256
    // = 0x1234.
    unit.drive.sim->AddReply({SmartCommand, SmartWriteLog, 0xE0}, Returns(0x34, 0x12));
    SCT_Power_Governor_Avg_Power query(&unit.drive, nullptr);
    ASSERT_TRUE(query.Execute());
    EXPECT_EQ(query.GetReturnedValue(), 0x1234);
}

TEST(SctExecute, LongReadsComeInPiecesOfTheSectorsPerRead)
{
    // A plain SCT object reads 600 sectors in pieces of at most 255.
    ParentedSata unit;
    // Fills each of the 255 log pages with its own number, so a byte in the result tells which
    // page it came from.
    std::vector<uint8_t> pages(255 * 512, 0);
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i] = static_cast<uint8_t>(i / 512);
    unit.drive.sim->SetSmartLog(0xE1, pages);
    SCT command(&unit.drive, 600, nullptr);
    ASSERT_EQ(command.GetDataBufferSize(), 600u * 512u);
    ASSERT_TRUE(command.Execute());
    std::vector<int> counts;
    for (const SimCommand& read : SmartLogReads(unit.drive.sim->Commands(), 0xE1))
        counts.push_back(read.Current().Count);
    // 600 = 255 + 255 + 90, so the last piece is shorter than the others and must not ask for
    // sectors beyond the total.
    EXPECT_EQ(counts, (std::vector<int>{255, 255, 90}));
    uint32_t bytesRead = 0;
    const uint8_t* data = command.GetData(bytesRead);
    EXPECT_EQ(bytesRead, 600u * 512u);
    // Each piece lands after the one before it.
    EXPECT_EQ(data[254 * 512], 254);
    // Every read starts again at page 0 of the log. Sector 255 of the result is therefore page 0
    // of the second piece, sector 509 is its page 254, and sector 510 opens the third.
    EXPECT_EQ(data[255 * 512], 0);
    EXPECT_EQ(data[510 * 512 + 1], 0);
    EXPECT_EQ(data[509 * 512], 254);
}

struct FailureCase
{
    const char* name;
    std::function<void(SataDrive&)> fault;
    FeatureStatus status;
    // Counts of what was sent up to the failure. A failed step must end the sequence, so a refused
    // write leaves no data reads.
    size_t writes;
    size_t dataReads;
    uint32_t bytesRead;
};

std::ostream& operator<<(std::ostream& stream, const FailureCase& c)
{
    return stream << c.name;
}

const FailureCase FailureCases[] = {
    {"Unreachable", [](SataDrive& d) { d.sim->SetTestDeviceResult(false); }, 4, 0, 0, 0},
    {"WriteAborted",
     [](SataDrive& d) { d.sim->AddReply({SmartCommand, SmartWriteLog}, SimAtaReply::Abort()); }, 116, 1, 0, 0},
    {"WriteTransportFails",
     [](SataDrive& d) { d.sim->AddReply({SmartCommand, SmartWriteLog}, SimAtaReply::Fail(-5)); }, 116, 1, 0, 0},
    {"SecondReadAborted",
     [](SataDrive& d) {
         // The abort is the lasting answer. The data reply added after it is used first and once,
         // so the first read succeeds and the second one fails. The two sectors of the first
         // piece, 2 * 512 bytes, stay counted.
         d.sim->AddReply({SmartCommand, SmartReadLog, 0xE1}, SimAtaReply::Abort());
         d.sim->AddReply({SmartCommand, SmartReadLog, 0xE1}, SimAtaReply::Data({}), true);
     },
     117, 1, 2, 2 * 512},
};

class SctFailureTest : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(SctFailureTest, StatusStateAndWhatWasSent)
{
    const FailureCase& c = GetParam();
    ParentedSata unit;
    // Four sectors, two per read: the second piece is the one that fails.
    PiecedSct command(&unit.drive, 4, 2);
    ASSERT_EQ(command.GetStatus(), 1);
    // The fault comes after construction, so the object is ready and Execute has to notice the
    // problem itself. An unreachable drive ends with 4 before the write is tried.
    c.fault(unit.drive);
    unit.drive.sim->ClearCommands();
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(command.GetStatus(), c.status);
    EXPECT_EQ(command.GetState(), FeatureState::Failed);
    EXPECT_EQ(SctWrites(unit.drive.sim->Commands()).size(), c.writes);
    EXPECT_EQ(SmartLogReads(unit.drive.sim->Commands(), 0xE1).size(), c.dataReads);
    uint32_t bytesRead = 99;
    command.GetData(bytesRead);
    EXPECT_EQ(bytesRead, c.bytesRead);
}

INSTANTIATE_TEST_SUITE_P(Faults, SctFailureTest, ::testing::ValuesIn(FailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SctExecute, LogBuffersStay512ByteUnitsOnA4096ByteDrive)
{
    // The SMART logs move 512-byte units whatever the logical sector size; the strict drive
    // refuses any other transfer length.
    ParentedSata unit;
    // The attribute is what the SCT code can see and the simulator setting is what the drive
    // enforces, so both have to change together.
    unit.drive.Set(DevAttr::SectorSize, uint32_t{4096});
    unit.drive.sim->SetLogicalSectorSize(4096);
    SCT_Data_Tables table(&unit.drive, 0x0002, nullptr);
    EXPECT_EQ(table.GetDataBufferSize(), 512u);
    ASSERT_TRUE(table.Execute());
    uint32_t bytesRead = 0;
    table.GetData(bytesRead);
    EXPECT_EQ(bytesRead, 512u);

    // The saves read's READ DMA moves one logical sector.
    unit.drive.Set(DevAttr::Firmware, std::string("BKF10900"));
    unit.drive.sim->ClearCommands();
    EXPECT_EQ(table.ReadSctSavesRemaining(), 1000);
    const std::vector<SimCommand> dma = unit.drive.sim->CommandsWithOpcode(0xC8);
    ASSERT_EQ(dma.size(), 1u);
    EXPECT_EQ(dma.front().dataLength, 4096u);
}

// ---- SCT saves ----

struct ExemptionCase
{
    const char* name;
    const char* product;
    const char* oem;
    const char* firmware;
    int32_t expected; // 100 without a command, else the drive's count (1000)
};

std::ostream& operator<<(std::ostream& stream, const ExemptionCase& c)
{
    return stream << c.name;
}

// Generic Belvorn levels are exempt below BKF10253, which itself is counted, while for Dorv
// BKF10B00 is still exempt. Belvorn matches without regard to case and with text after the name;
// Kastrin with a suffix does not. A shorter text that is the start of the limit sorts below it, so
// BKF1025 is exempt, and BKF1026 differs at its last character and is not.
const ExemptionCase ExemptionCases[] = {
    {"BelvornGenericBelow", "belvorn 2", "Generic", "BKF10252", 100},
    {"BelvornGenericAt", "Belvorn", "Generic", "BKF10253", 1000},
    {"BelvornDorvAt", "Belvorn", "Dorv", "BKF10B00", 100},
    {"BelvornDorvAbove", "Belvorn", "Dorv", "BKF10B01", 1000},
    {"KastrinGenericBelow", "Kastrin", "Generic", "KKF10310", 100},
    {"KastrinGenericAt", "Kastrin", "Generic", "KKF10311", 1000},
    {"KastrinDorvAt", "Kastrin", "Dorv", "KKF10B00", 100},
    // Only the product itself: a longer name of the family counts its saves.
    {"KastrinHd", "Kastrin HD", "Generic", "KKF10100", 1000},
    {"OtherOem", "Belvorn", "Sarn", "BKF10100", 1000},
    {"OtherFamily", "Polvary", "Generic", "PKF10100", 1000},
    // A text of 5 to 7 characters has a shorter level, compared as bytes like a whole one: the
    // attributes decide, the drive is not asked.
    {"FirmwareFiveCharacters", "Belvorn", "Generic", "BKF10", 100},
    {"FirmwareSixBelow", "Belvorn", "Generic", "BKF102", 100},
    {"FirmwareSixAbove", "Belvorn", "Generic", "BKF103", 1000},
    {"FirmwareSevenBelow", "Belvorn", "Generic", "BKF1025", 100},
    {"FirmwareSevenAbove", "Belvorn", "Generic", "BKF1026", 1000},
    {"FirmwareSevenDorvBelow", "Belvorn", "Dorv", "BKF10B0", 100},
    {"FirmwareSixKastrinAbove", "Kastrin", "Generic", "KKF104", 1000},
    {"FirmwareFiveOtherOem", "Belvorn", "Sarn", "BKF10", 1000},
    // Shorter than five characters names no level: ask the drive.
    {"FirmwareFour", "Belvorn", "Generic", "BKF1", 1000},
    {"FirmwareEmpty", "Belvorn", "Generic", "", 1000},
};

class SctSavesExemptionTest : public ::testing::TestWithParam<ExemptionCase>
{
};

TEST_P(SctSavesExemptionTest, ExemptLevelsSendNothing)
{
    const ExemptionCase& c = GetParam();
    ParentedSata unit;
    unit.drive.Set(DevAttr::Product, std::string(c.product));
    unit.drive.Set(DevAttr::OEM, std::string(c.oem));
    unit.drive.Set(DevAttr::Firmware, std::string(c.firmware));
    SCT command(&unit.drive, 0, nullptr);
    // Clearing after construction makes the counts below belong to ReadSctSavesRemaining alone.
    unit.drive.sim->ClearCommands();
    EXPECT_EQ(command.ReadSctSavesRemaining(), c.expected);
    // The expected number also tells the two paths apart: the simulated count is 1000, so 100 can
    // come from the exemption alone.
    if (c.expected == 100)
    {
        EXPECT_EQ(unit.drive.sim->CommandCount(), 0u);
    }
    else
    {
        const std::vector<SimCommand> reads = SmartLogReads(unit.drive.sim->Commands(), 0xE0);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads.front().Current().Count, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SctSavesExemptionTest, ::testing::ValuesIn(ExemptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SavesCase
{
    const char* name;
    // Kept as int so that -1 stays distinct from 0xFFFF, which is a count the drive can really
    // report.
    int remaining; // -1: the status read fails
    bool cancelWhenNone;
    int32_t result;
    std::string output;
};

std::ostream& operator<<(std::ostream& stream, const SavesCase& c)
{
    return stream << c.name;
}

// The warning starts at 50; 51 is silent. With no saves left the result depends on the flag: 1
// lets the caller go on after a warning, 81 stops it with a second message. 0xFFFF gives no
// warning and no stop, even with the flag set.
const SavesCase SavesCases[] = {
    {"ReadFails", -1, false, 81, "Error: Failed to read the remaining number of SCT saves.\n"},
    {"Fifty", 50, false, 1, "Warning: The number of SCT saves remaining = 50\n"},
    {"One", 1, false, 1, "Warning: The number of SCT saves remaining = 1\n"},
    {"FiftyOne", 51, false, 1, ""},
    {"NoneGoesOn", 0, false, 1,
     "Warning: The number of SCT saves remaining has reached 0. Settings will NOT persist over power-cycle!\n"},
    {"NoneCancels", 0, true, 81,
     "Warning: The number of SCT saves remaining has reached 0. Settings will NOT persist over power-cycle!\n"
     "Canceling SCT command since there are no SCT saves remaining and it requires a power-cycle.\n"},
    {"AllBitsSet", 0xFFFF, true, 1, ""},
};

class SctSavesCheckTest : public ::testing::TestWithParam<SavesCase>
{
};

TEST_P(SctSavesCheckTest, MessagesAndResult)
{
    const SavesCase& c = GetParam();
    ParentedSata unit;
    // The abort makes the status read itself fail, which must be told apart from a drive that
    // answers with a count of 0.
    if (c.remaining < 0)
        unit.drive.sim->AddReply({SmartCommand, SmartReadLog, 0xE0}, SimAtaReply::Abort());
    else
        unit.drive.SetSavesRemaining(static_cast<uint16_t>(c.remaining));
    SCT command(&unit.drive, 0, nullptr);
    // Opened after the object exists, so the text holds the output of the check alone and can be
    // compared in full.
    QuillonTest::StdoutCapture capture;
    EXPECT_EQ(command.CheckSctSavesRemaining(c.cancelWhenNone), c.result);
    EXPECT_EQ(capture.Text(), c.output);
}

INSTANTIATE_TEST_SUITE_P(Counts, SctSavesCheckTest, ::testing::ValuesIn(SavesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SctSaves, NoDriveOrNoAnswerIsMinusOne)
{
    ParentedSata unit;
    SCT command(&unit.drive, 0, nullptr);
    // The drive was reachable when the object was built and is lost afterwards, so the read has to
    // test it again.
    unit.drive.sim->SetTestDeviceResult(false);
    EXPECT_EQ(command.ReadSctSavesRemaining(), -1);

    // An SCT object can be built on an adapter as well; with no drive to ask, the read must report
    // -1 and not a count.
    TestAdapter adapter;
    SCT onAdapter(&adapter, 0, nullptr);
    EXPECT_EQ(onAdapter.ReadSctSavesRemaining(), -1);
}

} // namespace
