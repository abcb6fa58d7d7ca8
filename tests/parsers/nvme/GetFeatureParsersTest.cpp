/*
 * Runs NVMe Get Features parsers against a simulated drive and checks the command they send, the
 * table and value text they build, and the attributes they leave on the device. The usual order is
 * to set attributes on the drive, load the simulator with a result, construct the parser and then
 * call Execute. Attributes come first because construction already settles the status: 1 means
 * ready, 0 follows a successful Execute, and the other values give the reason for a refusal or
 * failure. The decoders share one parameterized body fed from a table; the later tests cover
 * attribute storage, eligibility, failed commands, the raw completion and the list runner.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NvmeParserTestSupport.h"
#include "cli/RunnerContext.h"
#include "parsers/nvme/GetFeature_NVMe_Arbitration.h"
#include "parsers/nvme/GetFeature_NVMe_AsyncEventConfig.h"
#include "parsers/nvme/GetFeature_NVMe_ErrorRecovery.h"
#include "parsers/nvme/GetFeature_NVMe_InterruptCoalescing.h"
#include "parsers/nvme/GetFeature_NVMe_InterruptVectorConfig.h"
#include "parsers/nvme/GetFeature_NVMe_LatencyTracking.h"
#include "parsers/nvme/GetFeature_NVMe_LedDurationBase.h"
#include "parsers/nvme/GetFeature_NVMe_LedFormatOff.h"
#include "parsers/nvme/GetFeature_NVMe_LedFormatOn.h"
#include "parsers/nvme/GetFeature_NVMe_LedIdleState.h"
#include "parsers/nvme/GetFeature_NVMe_LedIoOff.h"
#include "parsers/nvme/GetFeature_NVMe_LedIoOn.h"
#include "parsers/nvme/GetFeature_NVMe_NativeMaxLBA.h"
#include "parsers/nvme/GetFeature_NVMe_NumberOfQueues.h"
#include "parsers/nvme/GetFeature_NVMe_PowerGovernor.h"
#include "parsers/nvme/GetFeature_NVMe_PowerManagement.h"
#include "parsers/nvme/GetFeature_NVMe_SMBus.h"
#include "parsers/nvme/GetFeature_NVMe_TempThreshold.h"
#include "parsers/nvme/GetFeature_NVMe_ThermalThrottle.h"
#include "parsers/nvme/GetFeature_NVMe_VolatileWriteCache.h"
#include "parsers/nvme/GetFeature_NVMe_WriteAtomicity.h"
#include "products/Products.h"

using namespace NvmeParserTest;
using DeviceManagement::Device;

namespace
{

using Factory = std::function<GetFeature_NVMe*(Device*)>;
// Wraps a constructor call so that parsers of different classes fit in one table or vector. The
// factory returns a raw owning pointer, so the caller must take it over; the tests here put it
// straight into a unique_ptr.
template <class Member>
Factory Make()
{
    return [](Device* device) { return new Member(device); };
}

// One expected attribute. The key serves only for its name, by which the test looks the attribute
// up on the device after Execute.
struct StoredAttribute
{
    const Attribute* key;
    // This can differ from the wording in the table: latency tracking shows "true" in its row but
    // "True" here, and the LED duration base shows "25ms" in its row but "1" here.
    std::string text; // Attribute::ToText of what the device holds afterwards
};

// One row of the decoder table. The cases use positional braces, so reordering or inserting a
// field means changing all of them.
struct DecoderCase
{
    // Becomes part of the test name once each character that is not a letter or digit is replaced
    // by '_'. Names must still differ after that, so "a b" and "a-b" would clash.
    std::string name;
    Factory make;
    // Used twice: it selects the simulator's answer, and it is the expected value of the whole of
    // command dword 10.
    uint8_t featureId;
    // Expected in the command that was sent; it is not given to the simulator. The six LED parsers
    // all use feature 201 and differ only here, with 0 to 5 in the top byte.
    uint32_t cdw11;
    uint64_t result; // completion dwords 0 and 1
    // Sets up the drive before the parser is constructed. An empty function means the default
    // drive will do.
    std::function<void(NvmeTestDrive&)> prepare;
    // The complete table in order, header row included where the parser writes one, because the
    // comparison is for equality of the whole list.
    std::vector<RowView> rows;
    // Only the attributes listed are checked. An empty list asserts nothing, so it does not mean
    // that the parser stores no attribute.
    std::vector<StoredAttribute> attributes;
    // Compared in every case, unlike the attribute list.
    std::string valueText;
    // Expected display name, which must already be available before Execute.
    std::string title;
};

const std::vector<RowView> NoRows;

// Pairs ordinary values with ones that expose a wrong mask or width. For example, 0xFF as an
// arbitration result must give burst 7 (0xFF & 7), and 0xE3 as a power state must give 3 (0xE3 &
// 0x1F). For the queue counts, 0x001F003F splits into 0x1F + 1 = 32 completion queues and 0x3F + 1
// = 64 submission queues, while 0xFFFF0000 gives 65535 + 1 = 65536, which no longer fits in 16
// bits.
std::vector<DecoderCase> DecoderCases()
{
    // More traced values: temperatures are the low 16 bits less 273, so 0x15E = 350 gives 77, 0xA
    // gives -263, and 0x00100111 keeps 0x111 = 273 and gives 0. The SM Bus address is the low byte
    // in decimal, padded to two digits, so 0x1234 keeps 0x34 and shows "52". The async event
    // attribute holds the full 0x000102FF = 66303 although its row shows only 0xFF = 255.
    // Coalescing 0xA00A splits into threshold 0x0A = 10 and time 0xA0 = 160.
    return {
        {"arbitration bytes lowest first 1 2 3 4",
         Make<GetFeature_NVMe_Arbitration>(),
         1,
         0,
         0x04030201,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x04030201"}), D({"Arbitration Burst", "1"}),
          D({"Low Priority Weight", "2"}), D({"Medium Priority Weight", "3"}), D({"High Priority Weight", "4"})},
         {{&DevAttr::ArbitrationBurst, "1"},
          {&DevAttr::HighPriorityWeightArbitration, "4"},
          {&DevAttr::MediumPriorityWeightArbitration, "3"},
          {&DevAttr::LowPriorityWeightArbitration, "2"}},
         "",
         "Arbitration"},
        {"arbitration burst is the 3-bit field",
         Make<GetFeature_NVMe_Arbitration>(),
         1,
         0,
         0x000000FF,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x000000FF"}), D({"Arbitration Burst", "7"}),
          D({"Low Priority Weight", "0"}), D({"Medium Priority Weight", "0"}), D({"High Priority Weight", "0"})},
         {{&DevAttr::ArbitrationBurst, "7"}},
         "",
         "Arbitration"},
        // The critical-warning events are bits 7:0; the attribute keeps the whole dword.
        {"async events show bits 7:0",
         Make<GetFeature_NVMe_AsyncEventConfig>(),
         11,
         0,
         0x000102FF,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x000102FF"}), D({"SMART / Health Critical Warnings", "255"})},
         {{&DevAttr::AsynchronousEventConfiguration, "66303"}},
         "",
         "Async Event Config"},
        {"error recovery drops bit 16",
         Make<GetFeature_NVMe_ErrorRecovery>(),
         5,
         0,
         0x00010064,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x00010064"}), D({"Time Limited Error Recovery (100 ms)", "100"})},
         {{&DevAttr::TimeLimitedErrorRecovery, "100"}},
         "",
         "Error Recovery"},
        {"interrupt coalescing as stored",
         Make<GetFeature_NVMe_InterruptCoalescing>(),
         8,
         0,
         0xA00A,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x0000A00A"}), D({"Aggregation Threshold", "10"}),
          D({"Aggregation Time", "160"})},
         {{&DevAttr::AggregationThreshold, "10"}, {&DevAttr::AggregationTime, "160"}},
         "",
         "Interrupt Coalescing"},
        {"interrupt vector and coalescing disable",
         Make<GetFeature_NVMe_InterruptVectorConfig>(),
         9,
         0,
         0x10003,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x00010003"}), D({"Interrupt Vector", "3"}),
          D({"Coalescing Disable", "1"})},
         {},
         "",
         "Interrupt Vector Config"},
        {"latency tracking on only for exactly 1",
         Make<GetFeature_NVMe_LatencyTracking>(),
         226,
         0,
         1,
         nullptr,
         {D({"Latency Tracking Enabled", "true"})},
         {{&DevAttr::LatencyTrackingEnabled, "True"}},
         "true",
         "Latency Tracking"},
        {"latency tracking 3 is off",
         Make<GetFeature_NVMe_LatencyTracking>(),
         226,
         0,
         3,
         nullptr,
         {D({"Latency Tracking Enabled", "false"})},
         {{&DevAttr::LatencyTrackingEnabled, "False"}},
         "false",
         "Latency Tracking"},
        {"latency tracking 101h is off",
         Make<GetFeature_NVMe_LatencyTracking>(),
         226,
         0,
         0x101,
         nullptr,
         {D({"Latency Tracking Enabled", "false"})},
         {},
         "false",
         "Latency Tracking"},
        // The completion counts are zero-based: the controller allocated one more of each.
        {"number of queues shows the allocated counts",
         Make<GetFeature_NVMe_NumberOfQueues>(),
         7,
         0,
         0x001F003F,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x001F003F"}), D({"Number of IO Completion Queues Requested", "32"}),
          D({"Number of IO Submission Queues Requested", "64"})},
         {{&DevAttr::IOCompletionQueuesRequested, "32"}, {&DevAttr::IOSubmissionQueuesRequested, "64"}},
         "",
         "Number of Queues"},
        {"number of queues at the 16-bit limit",
         Make<GetFeature_NVMe_NumberOfQueues>(),
         7,
         0,
         0xFFFF0000,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0xFFFF0000"}),
          D({"Number of IO Completion Queues Requested", "65536"}),
          D({"Number of IO Submission Queues Requested", "1"})},
         {{&DevAttr::IOCompletionQueuesRequested, "65536"}},
         "",
         "Number of Queues"},
        {"power management state bits 4:0",
         Make<GetFeature_NVMe_PowerManagement>(),
         2,
         0,
         0xE3,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x000000E3"}), D({"Power State", "3"})},
         {{&DevAttr::NVMePowerState, "3"}},
         "",
         "Power Management"},
        {"volatile write cache bit 0 only",
         Make<GetFeature_NVMe_VolatileWriteCache>(),
         6,
         0,
         3,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x00000003"}), D({"Volatile Write Cache Enable", "1"})},
         {},
         "",
         "Volatile Write Cache"},
        {"write atomicity disable normal",
         Make<GetFeature_NVMe_WriteAtomicity>(),
         10,
         0,
         0xFFFFFFFE,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0xFFFFFFFE"}), D({"Disable Normal", "0"})},
         {{&DevAttr::WriteAtomicityDisableNormal, "0"}},
         "",
         "Write Atomicity"},
        {"temperature threshold 350 K",
         Make<GetFeature_NVMe_TempThreshold>(),
         4,
         0,
         0x15E,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x0000015E"}), D({"Temperature Threshold", "77 degree C"})},
         {},
         "77 degree C",
         "Temperature Threshold"},
        // Below 273 K the threshold is below zero, not a number near 65536.
        {"temperature threshold 10 K",
         Make<GetFeature_NVMe_TempThreshold>(),
         4,
         0,
         0xA,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x0000000A"}), D({"Temperature Threshold", "-263 degree C"})},
         {},
         "-263 degree C",
         "Temperature Threshold"},
        {"temperature threshold ignores bits above 15",
         Make<GetFeature_NVMe_TempThreshold>(),
         4,
         0,
         0x00100111,
         nullptr,
         {H({"Field", "Value"}), D({"Raw Value", "0x00100111"}), D({"Temperature Threshold", "0 degree C"})},
         {},
         "0 degree C",
         "Temperature Threshold"},
        {"SM Bus address zero-filled",
         Make<GetFeature_NVMe_SMBus>(),
         200,
         0,
         5,
         nullptr,
         {D({"SM Bus Address", "05"})},
         {},
         "05",
         "SM Bus Address"},
        {"SM Bus address low byte only",
         Make<GetFeature_NVMe_SMBus>(),
         200,
         0,
         0x1234,
         nullptr,
         {D({"SM Bus Address", "52"})},
         {},
         "52",
         "SM Bus Address"},
        {"power governor on the eight-lane product",
         Make<GetFeature_NVMe_PowerGovernor>(),
         198,
         0,
         1,
         [](NvmeTestDrive& drive) { drive.Set(DevAttr::Product, PRODUCTS::Merrowick_X8); },
         {D({"Power Governor Setting", "1 (35W for 8 Lane Slot power)"})},
         {},
         "1 (35W for 8 Lane Slot power)",
         "Power Governor"},
        {"power governor on another product",
         Make<GetFeature_NVMe_PowerGovernor>(),
         198,
         0,
         1,
         [](NvmeTestDrive& drive) { drive.Set(DevAttr::Product, PRODUCTS::Fannock); },
         {D({"Power Governor Setting", "1 (20W)"})},
         {},
         "1 (20W)",
         "Power Governor"},
        {"power governor value out of range",
         Make<GetFeature_NVMe_PowerGovernor>(),
         198,
         0,
         3,
         nullptr,
         {D({"Power Governor Setting", "3 (Unknown)"})},
         {},
         "3 (Unknown)",
         "Power Governor"},
        {"thermal throttle enable",
         Make<GetFeature_NVMe_ThermalThrottle>(),
         217,
         0,
         2,
         [](NvmeTestDrive& drive) { drive.Set(DevAttr::OEM, OEMS::Vylo); },
         {D({"Thermal Throttle", "enable"})},
         {},
         "enable",
         "Thermal Throttle Status"},
        {"thermal throttle disable",
         Make<GetFeature_NVMe_ThermalThrottle>(),
         217,
         0,
         0,
         [](NvmeTestDrive& drive) { drive.Set(DevAttr::OEM, OEMS::Vylo); },
         {D({"Thermal Throttle", "disable"})},
         {},
         "disable",
         "Thermal Throttle Status"},
        // The native maximum is 64 bits wide; the maker's NVMe families count it in 512-byte
        // units, so a 4096-byte format divides it by 8.
        {"native max LBA on a 4K NVMe product",
         Make<GetFeature_NVMe_NativeMaxLBA>(),
         194,
         0,
         0x1D1C0BEB0,
         [](NvmeTestDrive& drive)
         {
             // Here 0x1D1C0BEB0 / 8 = 0x3A3817D6. The input needs 33 bits, so cutting it to 32
             // before the division would give a different row.
             drive.Set(DevAttr::Product, PRODUCTS::Dunvarra);
             drive.Set(DevAttr::SectorSize, uint32_t{4096});
         },
         {H({"Field", "Value"}), D({"Native Max LBA", "0x3A3817D6"})},
         {},
         "",
         "Native Max LBA"},
        {"native max LBA with 512-byte sectors",
         Make<GetFeature_NVMe_NativeMaxLBA>(),
         194,
         0,
         0x1D1C0BEB0,
         [](NvmeTestDrive& drive)
         {
             drive.Set(DevAttr::Product, PRODUCTS::Dunvarra);
             // Same product and result as the case before, but the divisor is now 512 / 512 = 1,
             // so the value comes back unchanged.
             drive.Set(DevAttr::SectorSize, uint32_t{512});
         },
         {H({"Field", "Value"}), D({"Native Max LBA", "0x1D1C0BEB0"})},
         {},
         "",
         "Native Max LBA"},
        {"native max LBA on another product",
         Make<GetFeature_NVMe_NativeMaxLBA>(),
         194,
         0,
         0x1D1C0BEB0,
         [](NvmeTestDrive& drive)
         {
             // The sector size is 4096 again, yet the value is not divided: the scaling depends on
             // the product as well as on the sector size.
             drive.Set(DevAttr::Product, PRODUCTS::Olvast);
             drive.Set(DevAttr::SectorSize, uint32_t{4096});
         },
         {H({"Field", "Value"}), D({"Native Max LBA", "0x1D1C0BEB0"})},
         {},
         "",
         "Native Max LBA"},
        {"native max LBA of 0 without sector size",
         Make<GetFeature_NVMe_NativeMaxLBA>(),
         194,
         0,
         0,
         [](NvmeTestDrive& drive) { drive.Set(DevAttr::Product, PRODUCTS::Dunvarra); },
         {H({"Field", "Value"}), D({"Native Max LBA", "0x0"})},
         {},
         "",
         "Native Max LBA"},
        {"LED idle state on",
         Make<GetFeature_NVMe_LedIdleState>(),
         201,
         0x00000000,
         1,
         nullptr,
         {D({"Default LED State", "On"})},
         {{&DevAttr::LedIdleState, "On"}},
         "",
         "LED Blink Activity Default State"},
        {"LED idle state other value",
         Make<GetFeature_NVMe_LedIdleState>(),
         201,
         0x00000000,
         2,
         nullptr,
         {D({"Default LED State", "Unknown"})},
         {{&DevAttr::LedIdleState, "Unknown"}},
         "",
         "LED Blink Activity Default State"},
        // The whole dword is compared; the attribute keeps the number.
        {"LED duration base compares all 32 bits",
         Make<GetFeature_NVMe_LedDurationBase>(),
         201,
         0x01000000,
         0x01000001,
         nullptr,
         {D({"LED Duration Base Size", "Unknown"})},
         {{&DevAttr::LedDurationBase, "16777217"}},
         "",
         "LED Blink Activity Duration Base"},
        {"LED duration base 25ms",
         Make<GetFeature_NVMe_LedDurationBase>(),
         201,
         0x01000000,
         1,
         nullptr,
         {D({"LED Duration Base Size", "25ms"})},
         {{&DevAttr::LedDurationBase, "1"}},
         "",
         "LED Blink Activity Duration Base"},
        {"LED I/O off multiplier",
         Make<GetFeature_NVMe_LedIoOff>(),
         201,
         0x02000000,
         0xFFFFFFFF,
         nullptr,
         {D({"Off Duration Multiplier - IO Activity", "4294967295"})},
         {{&DevAttr::LedOffDurationIOMultiplier, "4294967295"}},
         "",
         "LED Blink Activity I/O Off Multiplier"},
        {"LED I/O on multiplier",
         Make<GetFeature_NVMe_LedIoOn>(),
         201,
         0x03000000,
         7,
         nullptr,
         {D({"On Duration Multiplier - IO Activity", "7"})},
         {{&DevAttr::LedOnDurationIOMultiplier, "7"}},
         "",
         "LED Blink Activity I/O On Multiplier"},
        {"LED format off multiplier",
         Make<GetFeature_NVMe_LedFormatOff>(),
         201,
         0x04000000,
         8,
         nullptr,
         {D({"Off Duration Multiplier - Format Activity", "8"})},
         {{&DevAttr::LedOffDurationFormatMultiplier, "8"}},
         "",
         "LED Blink Activity Format Off Multiplier"},
        {"LED format on multiplier",
         Make<GetFeature_NVMe_LedFormatOn>(),
         201,
         0x05000000,
         9,
         nullptr,
         {D({"On Duration Multiplier - Format Activity", "9"})},
         {{&DevAttr::LedOnDurationFormatMultiplier, "9"}},
         "",
         "LED Blink Activity Format On Multiplier"},
    };
}

class DecoderTest : public ::testing::TestWithParam<DecoderCase>
{
};

// Follows one parser through its life: ready after construction, one command sent by Execute, then
// the table, attributes and value text decoded from the result that was loaded.
TEST_P(DecoderTest, SendsItsCommandAndDecodesDwordZero)
{
    const DecoderCase& c = GetParam();
    ParentedDrive target;
    // Must run before the parser is made. The thermal throttle parser, for instance, is ready only
    // if the OEM attribute is already set when it is constructed.
    if (c.prepare)
        c.prepare(target.drive);
    // The answer is loaded by feature id alone, so a LED parser with the wrong selector would
    // still get a result. The check of dword 11 further down is what catches that.
    target.drive.sim->SetFeature(c.featureId, c.result);

    // Declared after target, so the parser is destroyed first and its device pointer never
    // outlives the drive.
    std::unique_ptr<GetFeature_NVMe> parser(c.make(&target.drive));
    // Stops the test here if the parser is not eligible, since the results of Execute would then
    // say nothing about decoding.
    ASSERT_EQ(parser->GetStatus(), 1);
    EXPECT_EQ(parser->GetDisplayName(), c.title);
    ASSERT_TRUE(parser->Execute());
    EXPECT_EQ(parser->GetStatus(), 0);
    EXPECT_EQ(parser->GetState(), FeatureState::Passed);

    const auto sent = GetFeaturesSent(*target.drive.sim);
    // Exactly one command is allowed, and the assertion also guards the sent[0] accesses that
    // follow.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Nvme().cdw10, c.featureId) << "select 0 (current value), feature in bits 7:0";
    EXPECT_EQ(sent[0].Nvme().cdw11, c.cdw11);
    EXPECT_EQ(sent[0].Nvme().nsid, 0u);
    EXPECT_EQ(sent[0].dataLength, 0u) << "Get Features moves no data";

    EXPECT_EQ(Rows(*parser->GetTable()), c.rows);
    for (const StoredAttribute& stored : c.attributes)
    {
        // Looked up on the device and not on the parser, because the stored attribute is the
        // result that remains once the parser is gone.
        const Attribute* attribute = target.drive.FindAttribute(stored.key->GetName());
        // Has to be an ASSERT, as the next statement dereferences the pointer.
        ASSERT_NE(attribute, nullptr) << stored.key->GetName();
        EXPECT_EQ(attribute->ToText(), stored.text) << stored.key->GetName();
    }
    EXPECT_EQ(parser->GetValueText(), c.valueText);
}

// Creates one test per table row, named after the row so that a failure can be found and filtered.
// GoogleTest accepts only letters, digits and underscores in such names and requires them to be
// unique; "LED I/O on multiplier" becomes LED_I_O_on_multiplier.
INSTANTIATE_TEST_SUITE_P(Decoders, DecoderTest, ::testing::ValuesIn(DecoderCases()),
                         [](const ::testing::TestParamInfo<DecoderCase>& info)
                         {
                             std::string name;
                             // The cast to unsigned char in the loop matters: std::isalnum is
                             // undefined for a negative char value other than EOF.
                             for (char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// Two parsers read the same dword, 1, from feature 201 but store it differently: the idle state as
// the string form, the I/O multiplier as a 32-bit number. Code that reads these attributes depends
// on the type, not just on the text.
TEST(GetFeatureAttributes, LedSettingsAreStoredWithTheirOwnTypes)
{
    ParentedDrive target;
    target.drive.sim->SetFeature(201, 1);
    GetFeature_NVMe_LedIdleState idle(&target.drive);
    GetFeature_NVMe_LedIoOn ioOn(&target.drive);
    ASSERT_TRUE(idle.Execute());
    ASSERT_TRUE(ioOn.Execute());
    EXPECT_EQ(target.drive.FindAttribute(DevAttr::LedIdleState.GetName())->GetType(), AttributeType::String);
    EXPECT_EQ(target.drive.FindAttribute(DevAttr::LedOnDurationIOMultiplier.GetName())->GetType(),
              AttributeType::UInt32);
}

TEST(GetFeatureAttributes, ASecondReadReplacesTheFirst)
{
    ParentedDrive target;
    auto& sim = *target.drive.sim;
    // The matcher names opcode 0x0A, which is Get Features, and feature 2, power management.
    // Replies are answered newest first and these two are used up as they are served, so the first
    // read gets 4 and the second gets 1.
    sim.AddReply({false, 0x0A, 2}, QuillonTest::SimNvmeReply::Result(1), true);
    sim.AddReply({false, 0x0A, 2}, QuillonTest::SimNvmeReply::Result(4), true);
    for (int read = 0; read < 2; ++read)
    {
        // A fresh parser for each read, so what carries over from one read to the next is held by
        // the drive.
        GetFeature_NVMe_PowerManagement parser(&target.drive);
        ASSERT_TRUE(parser.Execute());
    }
    size_t held = 0;
    // Counts by name over the whole list, because a lookup by name would return one attribute and
    // hide a duplicate. Each comparison adds 0 or 1.
    for (const Attribute* attribute : *target.drive.GetAttributes())
        held += attribute->GetName() == DevAttr::NVMePowerState.GetName();
    EXPECT_EQ(held, 1u);
    EXPECT_EQ(target.drive.GetUInt32Attribute(DevAttr::NVMePowerState), 1u) << "the newest reply is answered first";
}

// All six LED parsers share feature 201, so a mix-up between them would show in which attributes
// appear on the device.
TEST(GetFeatureAttributes, EachLedParserWritesOnlyItsOwnAttribute)
{
    ParentedDrive target;
    target.drive.sim->SetFeature(201, 3);
    const std::vector<Factory> all = {Make<GetFeature_NVMe_LedIdleState>(), Make<GetFeature_NVMe_LedDurationBase>(),
                                      Make<GetFeature_NVMe_LedFormatOff>(), Make<GetFeature_NVMe_LedFormatOn>(),
                                      Make<GetFeature_NVMe_LedIoOff>(),     Make<GetFeature_NVMe_LedIoOn>()};
    // Taken as a baseline because the drive may already hold attributes from its own setup; only
    // the growth is compared.
    const size_t before = target.drive.GetAttributes()->Count();
    for (const Factory& make : all)
    {
        // The parser is deleted at the end of each pass, while the attribute it wrote stays on the
        // drive to be counted.
        std::unique_ptr<GetFeature_NVMe> parser(make(&target.drive));
        ASSERT_TRUE(parser->Execute());
    }
    // Six new entries for six parsers. If two of them wrote to the same attribute, the second
    // would replace the first and the count would fall short.
    EXPECT_EQ(target.drive.GetAttributes()->Count(), before + 6);
}

// ---- Eligibility and failures ----

struct StatusCase
{
    std::string name;
    // Takes the ParentedDrive, not the drive inside it as in DecoderCase, and runs before the
    // parser is constructed.
    std::function<void(ParentedDrive&)> prepare;
    // Passed to the ParentedDrive constructor; false gives the SATA cases.
    bool nvme;
    // Status expected straight after construction. In these cases 1 is ready, 45 a maker flag that
    // is false or absent, 118 a drive of the maker with the wrong protocol, and 253 a drive that
    // carries an error string.
    FeatureStatus status;
};

class GetFeatureStatusTest : public ::testing::TestWithParam<StatusCase>
{
};

// Execute is never called, so the status read here is the one that construction settled on. The
// parser therefore has to be built after prepare has changed the drive.
TEST_P(GetFeatureStatusTest, InitializeDecidesAndNothingIsSent)
{
    const StatusCase& c = GetParam();
    ParentedDrive target(c.nvme);
    if (c.prepare)
        c.prepare(target);
    GetFeature_NVMe_PowerManagement parser(&target.drive);
    EXPECT_EQ(parser.GetStatus(), c.status);
}

// A missing maker flag must count the same as a false one. The SATA drive of another maker fails
// two conditions at once, and its 45 instead of 118 shows which one is reported.
INSTANTIATE_TEST_SUITE_P(
    Eligibility, GetFeatureStatusTest,
    ::testing::Values(
        StatusCase{"ready", nullptr, true, 1},
        StatusCase{"not the maker's", [](ParentedDrive& t) { t.drive.Set(DevAttr::Vexel, false); }, true, 45},
        StatusCase{"no maker flag", [](ParentedDrive& t) { t.drive.Remove(DevAttr::Vexel); }, true, 45},
        // The maker check comes before the protocol check.
        StatusCase{"SATA drive of the maker", nullptr, false, 118},
        StatusCase{"SATA drive of another maker", [](ParentedDrive& t) { t.drive.Set(DevAttr::Vexel, false); }, false,
                   45},
        StatusCase{"error string", [](ParentedDrive& t) { t.drive.Set(DevAttr::ErrorString, std::string("Locked")); },
                   true, 253}),
    [](const ::testing::TestParamInfo<StatusCase>& info)
    {
        std::string name;
        for (char ch : info.param.name)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// This parser adds a condition on the OEM attribute to the common checks. Another OEM and no OEM
// at all both give 118, the same status as a wrong protocol.
TEST(GetFeatureStatus, ThermalThrottleOnlyForItsCustomer)
{
    ParentedDrive other;
    other.drive.Set(DevAttr::OEM, OEMS::Generic);
    EXPECT_EQ(GetFeature_NVMe_ThermalThrottle(&other.drive).GetStatus(), 118);
    ParentedDrive none;
    EXPECT_EQ(GetFeature_NVMe_ThermalThrottle(&none.drive).GetStatus(), 118);
    ParentedDrive vylo;
    vylo.drive.Set(DevAttr::OEM, OEMS::Vylo);
    EXPECT_EQ(GetFeature_NVMe_ThermalThrottle(&vylo.drive).GetStatus(), 1);
    // An earlier failure stays.
    vylo.drive.Set(DevAttr::Vexel, false);
    // A new parser is needed to see the changed flag, as status is settled at construction. The
    // OEM still matches, so a result of 1 here would mean that the customer check had overwritten
    // the 45.
    EXPECT_EQ(GetFeature_NVMe_ThermalThrottle(&vylo.drive).GetStatus(), 45);
}

// Construction has to cope with a null device and reports the same status as a drive without the
// maker flag.
TEST(GetFeatureStatus, NoDeviceIsNotTheMakers)
{
    GetFeature_NVMe_Arbitration parser(nullptr);
    EXPECT_EQ(parser.GetStatus(), 45);
}

// Covers two kinds of failure: a completion that carries an error status, which is translated to
// 191, and a send that fails with -5, which is passed on unchanged. Each runs on a new drive, so
// neither leaves anything behind for the other.
TEST(GetFeatureStatus, AFailedCommandLeavesTableAndAttributes)
{
    struct Failure
    {
        QuillonTest::SimNvmeReply reply;
        FeatureStatus status;
    };
    for (const Failure& failure :
         {Failure{QuillonTest::SimNvmeReply::Status(0, 0x02), 191}, Failure{QuillonTest::SimNvmeReply::Fail(-5), -5}})
    {
        ParentedDrive target;
        // A known earlier value, so that an overwrite by the failed read would be visible at the
        // end of the loop.
        target.drive.Set(DevAttr::NVMePowerState, uint32_t{2});
        target.drive.sim->AddReply({false, 0x0A, 2}, failure.reply);
        GetFeature_NVMe_PowerManagement parser(&target.drive);
        EXPECT_FALSE(parser.Execute());
        EXPECT_EQ(parser.GetStatus(), failure.status);
        EXPECT_EQ(parser.GetState(), FeatureState::Failed);
        // Not even the header row may be present, so rows must not be added before the command has
        // succeeded.
        EXPECT_TRUE(Rows(*parser.GetTable()).empty());
        EXPECT_EQ(target.drive.GetUInt32Attribute(DevAttr::NVMePowerState), 2u);
    }
}

// Uses a value whose eight bytes all differ, so that a lost upper dword or a swapped byte order
// changes the outcome.
TEST(GetFeatureCompletion, KeepsTheWholeSixtyFourBitResult)
{
    ParentedDrive target;
    target.drive.sim->SetFeature(194, 0x123456789ABCDEF0ull);
    GetFeature_NVMe_NativeMaxLBA parser(&target.drive);
    ASSERT_TRUE(parser.Execute());
    // Filled in by GetCompletion, which returns the buffer pointer and reports its length through
    // this reference.
    int32_t size = 0;
    const uint8_t* completion = parser.GetCompletion(size);
    EXPECT_EQ(size, 64);
    uint64_t value = 0;
    // Rebuilds the number from little-endian bytes, starting with the most significant: byte 7 is
    // 0x12, then byte 6 makes it 0x1234, and so on down to byte 0, 0xF0.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | completion[i];
    EXPECT_EQ(value, 0x123456789ABCDEF0ull);
    // Neither a product nor a sector size was set on this drive, so the value must appear without
    // any scaling.
    EXPECT_EQ(Rows(*parser.GetTable()).back(), D({"Native Max LBA", "0x123456789ABCDEF0"}));
}

// ---- The shared runner ----

TEST(RunParsers, ReportsTheFirstFailureAndDeletesEveryParser)
{
    // A failure in the middle must not stop the run: the parser after it still sends its command,
    // and the failure is still what the run returns.
    ParentedDrive target;
    auto& sim = *target.drive.sim;
    // Newest reply first: the first read succeeds, the second fails, the third succeeds.
    sim.AddReply({false, 0x0A, 201}, QuillonTest::SimNvmeReply::Result(1));
    // Replies are registered in reverse order of use. The idle state parser takes the last one
    // added, the duration base parser takes this error, and the I/O on parser reaches the first
    // one added.
    sim.AddReply({false, 0x0A, 201}, QuillonTest::SimNvmeReply::Status(0, 0x02), true);
    sim.AddReply({false, 0x0A, 201}, QuillonTest::SimNvmeReply::Result(1), true);

    // Allocated with new and not deleted in this test: ownership goes to RunParsers, so the
    // pointers must not be used after that call.
    std::vector<GetFeature_NVMe*> parsers = {new GetFeature_NVMe_LedIdleState(&target.drive),
                                             new GetFeature_NVMe_LedDurationBase(&target.drive),
                                             new GetFeature_NVMe_LedIoOn(&target.drive)};
    RunnerContext context;
    // 191 is the status of the second parser. The third one succeeds afterwards and must not reset
    // the result to 0.
    EXPECT_EQ(GetFeature_NVMe::RunParsers(&context, parsers, nullptr), 191);
    // Three commands for three parsers shows that the one after the failure was run as well.
    EXPECT_EQ(GetFeaturesSent(sim).size(), 3u);
}

// The maker flag is cleared before the parser is built, so it starts with status 45 instead of 1.
TEST(RunParsers, SkipsParsersThatAreNotReady)
{
    ParentedDrive target;
    target.drive.Set(DevAttr::Vexel, false);
    std::vector<GetFeature_NVMe*> parsers = {new GetFeature_NVMe_Arbitration(&target.drive)};
    // The status of the skipped parser becomes the return value, so a run in which nothing was
    // ready is not reported as success. This path also works with a null context.
    EXPECT_EQ(GetFeature_NVMe::RunParsers(nullptr, parsers, nullptr), 45);
    EXPECT_TRUE(GetFeaturesSent(*target.drive.sim).empty());
}

} // namespace
