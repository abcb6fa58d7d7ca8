/*
 * Tests the set-feature commands against simulated drives, from the checks in the constructors to
 * the bytes sent. Most groups are parameter tables: a case shapes a drive, builds a feature object
 * on it, and compares the status, the log or the captured command. An object that passed its
 * checks has status 1, and Execute turns that into 0 on success or an error code on failure.
 * Shaping a drive before construction exercises the eligibility checks, while changing it
 * afterwards exercises Execute. The last group gives a drive and its members separate controllers,
 * to see which units received the power mode.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SetFeatureTestSupport.h"
#include "features/settings/NVMe_PowerGovernor.h"
#include "features/settings/NVMe_ResetCRCError.h"
#include "features/settings/NVMe_SMBus.h"
#include "features/settings/NVMe_SetLatencyTracking.h"
#include "features/settings/NVMe_SetMaxLba.h"
#include "features/settings/NVMe_SetThermalThrottle.h"
#include "features/settings/SetFeature.h"
#include "support/CapturedLog.h"

using namespace SetFeatureTest;
using QuillonTest::CapturedLog;
using QuillonTest::SimAtaReply;
using QuillonTest::SimCommand;
using QuillonTest::SimNvmeReply;

namespace
{

// The plain base is never built by users; tests build it to see the shared flow on its own.
class PlainSetFeature : public SetFeature
{
public:
    PlainSetFeature(DeviceManagement::Device* device, uint8_t id, uint32_t value, uint32_t value2)
        : SetFeature(device, id, value, value2, nullptr)
    {
    }
};

// Picks the Set Features opcode of the drive's protocol, 0x09 for NVMe and 0xEF for ATA, so
// commands sent by the connection or eligibility checks do not disturb the counts. The nvme
// pointer tells the two kinds of drive apart.
std::vector<SimCommand> SetFeaturesSent(const TestDrive& drive)
{
    return drive.nvme != nullptr ? WithOpcode(drive.Commands(), 0x09) : WithOpcode(drive.Commands(), 0xEF);
}

// ---- The NVMe command: every class's identifier and cdw10 to cdw15 ----

struct NvmeCase
{
    std::string name;
    // Returns a new object that the caller owns; the test puts it in a unique_ptr.
    std::function<SetFeature*(DeviceManagement::Device*)> make;
    uint32_t cdw10;
    uint32_t cdw11;
    uint32_t cdw12;
};

class NvmeCommandFields : public ::testing::TestWithParam<NvmeCase>
{
};

TEST_P(NvmeCommandFields, SendsOneSetFeaturesWithTheClassFields)
{
    const NvmeCase& c = GetParam();
    ParentedDrive parented;
    std::unique_ptr<SetFeature> feature(c.make(&parented.drive));
    // Stops here if the constructor refused the drive, since Execute would then say nothing about
    // the command fields.
    ASSERT_EQ(feature->GetStatus(), 1);
    EXPECT_TRUE(feature->Execute());
    EXPECT_EQ(feature->GetStatus(), 0);
    EXPECT_EQ(feature->GetState(), 0);

    const std::vector<SimCommand> sent = SetFeaturesSent(parented.drive);
    // Exactly one command is required before front() is used, which also rules out a retry or a
    // duplicate send.
    ASSERT_EQ(sent.size(), 1u);
    const DeviceManagement::NvmeAdminCmd command = sent.front().Nvme();
    EXPECT_EQ(command.opcode, 0x09);
    EXPECT_EQ(command.nsid, 1u);
    EXPECT_EQ(command.cdw10, c.cdw10);
    EXPECT_EQ(command.cdw11, c.cdw11);
    EXPECT_EQ(command.cdw12, c.cdw12);
    EXPECT_EQ(command.cdw13, 0u);
    EXPECT_EQ(command.cdw14, 0u);
    EXPECT_EQ(command.cdw15, 0u);
    // The value travels in the command dwords, so neither the command nor the transport may
    // announce a data buffer.
    EXPECT_EQ(command.data_len, 0u);
    EXPECT_EQ(sent.front().dataLength, 0u);
}

using Dev = DeviceManagement::Device;
// The SMBus address is shifted left by one: 0x7F becomes 0xFE, and 0xFF becomes 0x1FE, so the top
// bit must not be cut off at a byte. The maximum LBA is split into a low half in cdw11 and a high
// half in cdw12: 0x123456789 gives 0x23456789 and 1. The plain case with 0x82 shows that an
// identifier with its high bit set is not sign-extended into cdw10. The case names become part of
// the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Classes, NvmeCommandFields,
    ::testing::Values(
        NvmeCase{"ResetCrc", [](Dev* d) { return new NVMe_ResetCRCError(d); }, 0xD5, 2, 0},
        NvmeCase{"ThrottleOn", [](Dev* d) { return new NVMe_SetThermalThrottle(d, true); }, 0xD9, 1, 0},
        NvmeCase{"ThrottleOff", [](Dev* d) { return new NVMe_SetThermalThrottle(d, false); }, 0xD9, 0, 0},
        NvmeCase{"LatencyOn", [](Dev* d) { return new NVMe_SetLatencyTracking(d, true); }, 0xE2, 1, 0},
        NvmeCase{"LatencyOff", [](Dev* d) { return new NVMe_SetLatencyTracking(d, false); }, 0xE2, 0, 0},
        NvmeCase{"SMBus7F", [](Dev* d) { return new NVMe_SMBus(d, 0x7F); }, 0xC8, 0xFE, 0},
        NvmeCase{"SMBusFF", [](Dev* d) { return new NVMe_SMBus(d, 0xFF); }, 0xC8, 0x1FE, 0},
        NvmeCase{"MaxLbaAbove32Bits", [](Dev* d) { return new NVMe_SetMaxLba(d, 0x100000000ull); }, 0xC1, 0, 1},
        NvmeCase{"MaxLbaSplit", [](Dev* d) { return new NVMe_SetMaxLba(d, 0x123456789ull); }, 0xC1, 0x23456789, 1},
        NvmeCase{"MaxLbaTop", [](Dev* d) { return new NVMe_SetMaxLba(d, 0xFFFFFFFF00000001ull); }, 0xC1, 1,
                 0xFFFFFFFF},
        NvmeCase{"IdentifierIsOneByte", [](Dev* d) { return new PlainSetFeature(d, 0x82, 7, 9); }, 0x82, 7, 9}),
    [](const ::testing::TestParamInfo<NvmeCase>& info) { return info.param.name; });

// ---- The namespace the command addresses ----

struct NamespaceCase
{
    std::string name;
    std::function<void(TestDrive&)> shape;
    uint32_t nsid;
};

class NamespaceOfDrive : public ::testing::TestWithParam<NamespaceCase>
{
};

TEST_P(NamespaceOfDrive, AddressesTheNamespaceAttribute)
{
    ParentedDrive parented;
    // The drive comes with a namespace attribute, so it is removed first; the "Missing" case
    // relies on this, as its shape does nothing.
    parented.drive.Remove(DevAttr::NamespaceId);
    GetParam().shape(parented.drive);
    NVMe_SetLatencyTracking feature(&parented.drive, true);
    ASSERT_TRUE(feature.Execute());
    const std::vector<SimCommand> sent = SetFeaturesSent(parented.drive);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().Nvme().nsid, GetParam().nsid);
}

// Without a usable attribute the command goes to 0xFFFFFFFF, the NVMe value that addresses all
// namespaces. Shorter values are widened, so two bytes holding 1 give 1. Of an eight-byte value
// the first four bytes in memory count: 0x0000000500000003 gives 3 on a little-endian host, and
// the 5 is dropped.
INSTANTIATE_TEST_SUITE_P(
    Attributes, NamespaceOfDrive,
    ::testing::Values(
        NamespaceCase{"Missing", [](TestDrive&) {}, 0xFFFFFFFFu},
        NamespaceCase{"WithoutValue",
                      [](TestDrive& d)
                      {
                          // The cast gives the null a byte pointer type for the constructor call;
                          // the attribute then exists but has length zero, unlike the "Missing"
                          // case.
                          auto* empty = new Attribute(DevAttr::NamespaceId, static_cast<uint8_t*>(nullptr), 0u);
                          d.GetAttributes()->Add(empty);
                      },
                      0xFFFFFFFFu},
        NamespaceCase{"TwoBytes", [](TestDrive& d) { d.Set(DevAttr::NamespaceId, uint16_t{1}); }, 1},
        NamespaceCase{"FourBytes", [](TestDrive& d) { d.Set(DevAttr::NamespaceId, uint32_t{7}); }, 7},
        NamespaceCase{"EightBytesTakeTheFirstFour",
                      [](TestDrive& d) { d.Set(DevAttr::NamespaceId, uint64_t{0x0000000500000003ull}); }, 3}),
    [](const ::testing::TestParamInfo<NamespaceCase>& info) { return info.param.name; });

// ---- The ATA command ----

struct AtaCase
{
    std::string name;
    uint8_t id;
    uint32_t value;
    uint32_t value2;
    DeviceManagement::AtaTaskfile expected; // Features, Count, LBA low/mid/high, Device, Command
};

class AtaRegisters : public ::testing::TestWithParam<AtaCase>
{
};

TEST_P(AtaRegisters, SendsSetFeaturesWithTheRegisters)
{
    const AtaCase& c = GetParam();
    ParentedDrive parented(Kind::Ata);
    // The plain class adds no checks or values of its own, so the registers seen here come from
    // the base alone.
    PlainSetFeature feature(&parented.drive, c.id, c.value, c.value2);
    ASSERT_EQ(feature.GetStatus(), 1);
    EXPECT_TRUE(feature.Execute());
    const std::vector<SimCommand> sent = SetFeaturesSent(parented.drive);
    ASSERT_EQ(sent.size(), 1u);
    const DeviceManagement::AtaTaskfile current = sent.front().Current();
    const DeviceManagement::AtaTaskfile previous = sent.front().Previous();
    EXPECT_EQ(current.Features, c.expected.Features);
    EXPECT_EQ(current.Count, c.expected.Count);
    EXPECT_EQ(current.LbaLow, c.expected.LbaLow);
    EXPECT_EQ(current.LbaMid, c.expected.LbaMid);
    EXPECT_EQ(current.LbaHigh, c.expected.LbaHigh);
    EXPECT_EQ(current.Device, c.expected.Device);
    EXPECT_EQ(current.Command, 0xEF);
    // Set Features is a 28-bit command, so the previous register set, used by 48-bit commands, has
    // to stay zero.
    EXPECT_EQ(previous.Features, 0);
    EXPECT_EQ(previous.Count, 0);
    EXPECT_EQ(previous.LbaLow, 0);
    EXPECT_EQ(previous.LbaMid, 0);
    EXPECT_EQ(previous.LbaHigh, 0);
    EXPECT_EQ(sent.front().dataLength, 0u); // non-data where the path allows it
}

// The second value is spread over the LBA registers from its lowest byte up. For 0x0A123456 that
// is low 0x56, mid 0x34 and high 0x12, and the remaining nibble 0xA joins the fixed 0x40 in Device
// as 0x4A. Bits 31 to 28 have no register, so 0xF0000001 leaves Device at 0x40. Count takes one
// byte of the first value: 0x1FE is sent as 0xFE.
INSTANTIATE_TEST_SUITE_P(
    Values, AtaRegisters,
    ::testing::Values(AtaCase{"WriteCacheEnable", 0x02, 0, 0, {0x02, 0, 0, 0, 0, 0x40, 0xEF, 0}},
                      AtaCase{"DisableIdentifierIsOneByte", 0x82, 0, 0, {0x82, 0, 0, 0, 0, 0x40, 0xEF, 0}},
                      AtaCase{"CountTakesBits7To0", 0x10, 0x1FE, 0, {0x10, 0xFE, 0, 0, 0, 0x40, 0xEF, 0}},
                      AtaCase{"LbaBits31To28NotSent", 0x90, 3, 0xF0000001, {0x90, 3, 1, 0, 0, 0x40, 0xEF, 0}},
                      AtaCase{"LbaBits27To24InDevice", 0x43, 0, 0x0A123456,
                              {0x43, 0, 0x56, 0x34, 0x12, 0x4A, 0xEF, 0}}),
    [](const ::testing::TestParamInfo<AtaCase>& info) { return info.param.name; });

TEST(SetFeatureAta, DmaFormWithoutNonDataUsesAWholeLogicalSectorOfScratch)
{
    // Behind the LSI library without non-data support the builder reads one block instead. A
    // drive with 4096-byte sectors must not make that overrun the scratch buffer.
    for (const uint32_t sector : {512u, 4096u, 0u})
    {
        ParentedDrive parented(Kind::Ata);
        parented.drive.ata->SetStrictTransfers(false);
        // A reported size of 0 is included because a buffer sized straight from the attribute
        // would then be empty; the expectation below demands at least 512 bytes.
        parented.drive.Set(DevAttr::SectorSize, sector);
        // The manufacturer string and the missing non-data support together select the one-block
        // form, so both must be set before the feature is built.
        parented.drive.Set(DevAttr::DriverManufacturer, std::string("LSI API"));
        parented.drive.Set(DevAttr::NonDataSupported, false);
        PlainSetFeature feature(&parented.drive, 0x02, 0, 0);
        ASSERT_EQ(feature.GetStatus(), 1);
        EXPECT_TRUE(feature.Execute()) << sector;
        const std::vector<SimCommand> sent = SetFeaturesSent(parented.drive);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().dataLength, 512u) << sector; // one block on the wire
        // The lower bound follows the larger of the two sizes: 4096 for a 4096-byte sector, 512
        // for sectors of 512 or 0, although just 512 bytes are transferred in each case.
        EXPECT_GE(SetFeature::ScratchBytes(&parented.drive), std::max(sector, 512u));
    }
}

TEST(SetFeatureAta, NvmeWinsWhenBothCommandSetsArePresent)
{
    ParentedDrive parented;
    auto* ataPath = new QuillonTest::SimAtaDrive("/dev/sg9");
    // A second command set on another path: the NVMe one must be the one used.
    parented.drive.AddCommandSet(new DeviceManagement::CommandSet_ATA(parented.drive.GetAttributes(), ataPath));
    NVMe_SetLatencyTracking feature(&parented.drive, true);
    ASSERT_EQ(feature.GetStatus(), 1);
    EXPECT_TRUE(feature.Execute());
    EXPECT_EQ(SetFeaturesSent(parented.drive).size(), 1u);
    // A count of zero on the second path shows that not even a probing command went to the ATA
    // side.
    EXPECT_EQ(ataPath->CommandCount(), 0u);
    // The path is freed by the test itself, after the last read of its counter.
    delete ataPath;
}

// ---- Failures of the command ----

struct FailureCase
{
    std::string name;
    Kind kind;
    std::function<void(TestDrive&)> fail;
    std::string loggedCode;
};

class CommandFailure : public ::testing::TestWithParam<FailureCase>
{
};

// Three different causes end in the same status, 108; the specific code, such as 191 or -5, can be
// told apart only in the log line.
TEST_P(CommandFailure, Is108WithTheCodeOnlyInTheLog)
{
    const FailureCase& c = GetParam();
    CapturedLog log;
    ParentedDrive parented(c.kind);
    PlainSetFeature feature(&parented.drive, 0x02, 1, 0);
    ASSERT_EQ(feature.GetStatus(), 1);
    // The fault is injected after construction, so the eligibility checks have already passed and
    // it is the command itself that fails.
    c.fail(parented.drive);
    EXPECT_FALSE(feature.Execute());
    EXPECT_EQ(feature.GetStatus(), 108);
    EXPECT_EQ(feature.GetState(), 1);
    // One failure line and no success line: the two outcomes must exclude each other in the log.
    EXPECT_EQ(log.Count("Set Feature failed with an error code = " + c.loggedCode), 1);
    EXPECT_EQ(log.Count("Set Feature successful."), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Results, CommandFailure,
    ::testing::Values(FailureCase{"NvmeStatus", Kind::Nvme,
                                  [](TestDrive& d) { d.nvme->AddReply({false, 0x09}, SimNvmeReply::Status(0, 2)); },
                                  "191"},
                      FailureCase{"NvmeIoctlError", Kind::Nvme, [](TestDrive& d) { d.nvme->FailNextSend(-5); }, "-5"},
                      FailureCase{"AtaAbort", Kind::Ata,
                                  [](TestDrive& d) { d.ata->AddReply({0xEF}, SimAtaReply::Abort()); }, "130"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(SetFeatureExecute, ConnectionLostBeforeTheCommandIs4AndSendsNothing)
{
    ParentedDrive parented(Kind::Ata);
    PlainSetFeature feature(&parented.drive, 0x02, 0, 0);
    ASSERT_EQ(feature.GetStatus(), 1);
    // The constructor has already found the drive connected. Execute has to test the connection
    // again, and must do so before sending, otherwise the empty command list below would not hold.
    parented.drive.ata->SetTestDeviceResult(false);
    EXPECT_FALSE(feature.Execute());
    EXPECT_EQ(feature.GetStatus(), 4);
    EXPECT_EQ(feature.GetState(), 1);
    EXPECT_TRUE(SetFeaturesSent(parented.drive).empty());
}

// ---- Eligibility of the base, in its order ----

struct EligibilityCase
{
    std::string name;
    Kind kind;
    std::function<void(ParentedDrive&)> shape;
    int status;
};

class BaseEligibility : public ::testing::TestWithParam<EligibilityCase>
{
};

// Where a case breaks two conditions at once, the status shows which check comes first. The log
// line must appear once with the same number, and construction alone may not send a Set Features
// command.
TEST_P(BaseEligibility, FirstFailingCheckSetsTheStatus)
{
    const EligibilityCase& c = GetParam();
    CapturedLog log;
    ParentedDrive parented(c.kind);
    c.shape(parented);
    PlainSetFeature feature(&parented.drive, 0x02, 0, 0);
    EXPECT_EQ(feature.GetStatus(), c.status);
    EXPECT_EQ(log.Count("Initialized with status: " + std::to_string(c.status) + "."), 1);
    EXPECT_TRUE(SetFeaturesSent(parented.drive).empty());
}

// Leaves a device fault behind on the drive: a scripted reply to one power mode check carries the
// fault, and the command set that issued it is the same one the feature later consults.
void Fault(ParentedDrive& p)
{
    // The last command came back with DF set in the status register.
    DeviceManagement::AtaTaskfile returned;
    // In returned registers the Command field holds the status. 0x70 has bit 5, device fault, set
    // and bit 0, error, clear, so the fault bit alone has to be noticed.
    returned.Command = 0x70;
    p.drive.ata->AddReply({0xE5}, SimAtaReply::Registers(returned), true);
    // The lookup returns a general command set; the cast is needed to reach the ATA call below.
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(p.drive.GetCommandSet("ATA"));
    uint8_t scratch[512] = {};
    ata->ataCheckPowerMode(DeviceManagement::DataBuffer(scratch));
    // Removes the power mode check from the record, so the case starts with an empty command list.
    p.drive.ata->ClearCommands();
}

// Two cases fix the order of checks by failing both: RAID (97) wins over the maker flag (45), and
// a device fault (189) wins over an error string (253). A missing maker flag counts the same as a
// false one. An NVMe drive that does not answer is still accepted while its adapter answers;
// status 4 needs both to be silent.
INSTANTIATE_TEST_SUITE_P(
    Order, BaseEligibility,
    ::testing::Values(
        EligibilityCase{"Ready", Kind::Ata, [](ParentedDrive&) {}, 1},
        EligibilityCase{"AtaNoAnswer", Kind::Ata, [](ParentedDrive& p) { p.drive.ata->SetTestDeviceResult(false); },
                        4},
        EligibilityCase{"NvmeAdapterAnswersForIt", Kind::Nvme,
                        [](ParentedDrive& p) { p.drive.nvme->SetTestDeviceResult(false); }, 1},
        EligibilityCase{"NvmeNeitherAnswers", Kind::Nvme,
                        [](ParentedDrive& p)
                        {
                            p.drive.nvme->SetTestDeviceResult(false);
                            // Both answers must be switched off here; with the drive alone silent
                            // the result would be 1, as in the case above.
                            p.adapter.answers = false;
                        },
                        4},
        EligibilityCase{"RaidBeforeNotTheMakers", Kind::Ata,
                        [](ParentedDrive& p)
                        {
                            p.drive.Set(DevAttr::RAID, true);
                            p.drive.Set(DevAttr::Vexel, false);
                        },
                        97},
        EligibilityCase{"NotTheMakers", Kind::Ata, [](ParentedDrive& p) { p.drive.Set(DevAttr::Vexel, false); }, 45},
        EligibilityCase{"MakerFlagMissing", Kind::Nvme, [](ParentedDrive& p) { p.drive.Remove(DevAttr::Vexel); }, 45},
        EligibilityCase{"NoAtaOrNvmeSet", Kind::Ata, [](ParentedDrive& p) { p.drive.RemoveCommandSet("ATA"); }, 118},
        EligibilityCase{"DeviceFaultBeforeErrorString", Kind::Ata,
                        [](ParentedDrive& p)
                        {
                            Fault(p);
                            p.drive.Set(DevAttr::ErrorString, std::string("BAD CONTEXT"));
                        },
                        189},
        EligibilityCase{"ErrorString", Kind::Ata,
                        [](ParentedDrive& p) { p.drive.Set(DevAttr::ErrorString, std::string("BAD CONTEXT")); },
                        253}),
    [](const ::testing::TestParamInfo<EligibilityCase>& info) { return info.param.name; });

TEST(SetFeatureBase, WithoutDeviceIsRefusedAndExecuteSendsNothing)
{
    PlainSetFeature feature(nullptr, 0x02, 0, 0);
    EXPECT_EQ(feature.GetStatus(), 4);
    EXPECT_FALSE(feature.Execute());
    // Execute must leave the constructor's refusal in place and not overwrite it with a code of
    // its own.
    EXPECT_EQ(feature.GetStatus(), 4);
}

TEST(SetFeatureBase, ExecuteWithoutCommandSetsFailsWith118)
{
    ParentedDrive parented(Kind::Ata);
    PlainSetFeature feature(&parented.drive, 0x02, 0, 0);
    // The set is removed after a successful construction, and SetDevice then binds the drive
    // again, so Execute meets a drive that was eligible but has no command set any more.
    parented.drive.RemoveCommandSet("ATA");
    feature.SetDevice(&parented.drive);
    EXPECT_FALSE(feature.Execute());
    EXPECT_EQ(feature.GetStatus(), 118);
    // The simulated path is still readable after its command set is gone. The whole list is
    // checked here, so a command of any opcode would fail the test.
    EXPECT_TRUE(parented.drive.ata->Commands().empty());
}

// ---- The vendor classes' own checks ----

struct VendorCheckCase
{
    std::string name;
    Kind kind;
    std::function<void(TestDrive&)> shape;
    std::function<SetFeature*(DeviceManagement::Device*)> make;
    int status;
};

class VendorChecks : public ::testing::TestWithParam<VendorCheckCase>
{
};

// Construction is the whole test: the checks of a vendor class run in its constructor, after those
// of the base.
TEST_P(VendorChecks, StatusAfterConstruction)
{
    const VendorCheckCase& c = GetParam();
    ParentedDrive parented(c.kind);
    c.shape(parented.drive);
    std::unique_ptr<SetFeature> feature(c.make(&parented.drive));
    EXPECT_EQ(feature->GetStatus(), c.status);
}

// These helpers are the shapes of the matrix below. Each changes one attribute, so a case that
// needs two failures calls two of them.
void OtherOem(TestDrive& d)
{
    d.Set(DevAttr::OEM, std::string("Brenta"));
}
void NotNvmeLine(TestDrive& d)
{
    d.Set(DevAttr::Product, std::string("Polvary"));
}
void NoProduct(TestDrive& d)
{
    d.Remove(DevAttr::Product);
}
void NotMakers(TestDrive& d)
{
    d.Set(DevAttr::Vexel, false);
}
// Leaves the drive as built, for cases where the kind of drive alone decides.
void Nothing(TestDrive&) {}

// These builders fix the arguments of each class, since the matrix looks at the status alone. The
// caller owns the returned object.
SetFeature* Crc(Dev* d)
{
    return new NVMe_ResetCRCError(d);
}
SetFeature* Throttle(Dev* d)
{
    return new NVMe_SetThermalThrottle(d, true);
}
SetFeature* Latency(Dev* d)
{
    return new NVMe_SetLatencyTracking(d, true);
}
SetFeature* Governor(Dev* d)
{
    return new NVMe_PowerGovernor(d, 1);
}
SetFeature* SmBus(Dev* d)
{
    return new NVMe_SMBus(d, 0x10);
}
SetFeature* MaxLba(Dev* d)
{
    return new NVMe_SetMaxLba(d, 1000);
}

// A refusal by the base stands: with the maker flag off, the result is 45 and not the class's own
// 118 or 314. For the thermal throttle the OEM is checked before the product line, so a drive
// failing both gives 314, and 118 appears when the OEM is accepted. Latency tracking and the
// maximum LBA ignore the product line but refuse ATA, while the power governor accepts an ATA
// drive because it adds no check.
INSTANTIATE_TEST_SUITE_P(
    Matrix, VendorChecks,
    ::testing::Values(
        VendorCheckCase{"CrcReady", Kind::Nvme, Nothing, Crc, 1},
        VendorCheckCase{"CrcOtherLine", Kind::Nvme, NotNvmeLine, Crc, 118},
        VendorCheckCase{"CrcNoProduct", Kind::Nvme, NoProduct, Crc, 118},
        VendorCheckCase{"CrcOnMakersAtaDrive", Kind::Ata, Nothing, Crc, 118},
        VendorCheckCase{"CrcBaseRefusalStands", Kind::Nvme, NotMakers, Crc, 45},
        VendorCheckCase{"ThrottleReady", Kind::Nvme, Nothing, Throttle, 1},
        VendorCheckCase{"ThrottleOtherOem", Kind::Nvme, OtherOem, Throttle, 314},
        VendorCheckCase{"ThrottleNeitherLineNorOem", Kind::Nvme,
                        [](TestDrive& d)
                        {
                            OtherOem(d);
                            NotNvmeLine(d);
                        },
                        Throttle, 314},
        VendorCheckCase{"ThrottleOemButOtherLine", Kind::Nvme, NotNvmeLine, Throttle, 118},
        VendorCheckCase{"ThrottleBaseRefusalStands", Kind::Nvme, NotMakers, Throttle, 45},
        VendorCheckCase{"LatencyReady", Kind::Nvme, NotNvmeLine, Latency, 1},
        VendorCheckCase{"LatencyOnAta", Kind::Ata, Nothing, Latency, 118},
        VendorCheckCase{"GovernorAddsNoChecks", Kind::Ata, Nothing, Governor, 1},
        VendorCheckCase{"SmBusReady", Kind::Nvme, Nothing, SmBus, 1},
        VendorCheckCase{"SmBusOtherLine", Kind::Nvme, NotNvmeLine, SmBus, 118},
        VendorCheckCase{"MaxLbaReady", Kind::Nvme, NotNvmeLine, MaxLba, 1},
        VendorCheckCase{"MaxLbaOnAta", Kind::Ata, Nothing, MaxLba, 118},
        VendorCheckCase{"MaxLbaBaseRefusalStands", Kind::Nvme, NotMakers, MaxLba, 45}),
    [](const ::testing::TestParamInfo<VendorCheckCase>& info) { return info.param.name; });

TEST(VendorLogs, ConstructorsLogTheDwordsInHexadecimal)
{
    // The drive is shared by the three blocks, but each block has its own capture, so the counts
    // cover one constructor at a time.
    ParentedDrive parented;
    {
        CapturedLog log;
        NVMe_SetMaxLba feature(&parented.drive, 0x123456789ull);
        // The numbers are logged in hexadecimal without a prefix or leading zeros, and the high
        // half 1 appears as plain "1".
        EXPECT_EQ(log.Count("DW11 = 23456789"), 1);
        EXPECT_EQ(log.Count("DW12 = 1"), 1);
        EXPECT_EQ(log.Count("Initialized with status: 1."), 2); // the base and the class
    }
    {
        CapturedLog log;
        NVMe_SMBus feature(&parented.drive, 0xFF);
        EXPECT_EQ(log.Count("DW11 = 1FE"), 1);
    }
    {
        CapturedLog log;
        NVMe_SetThermalThrottle feature(&parented.drive, true);
        EXPECT_EQ(log.Count("DW11 = 1"), 1);
        EXPECT_EQ(log.Count("Initialized with status: 1."), 1); // only the base writes one
    }
}

// ---- The power governor on every unit ----

// A controller whose copies send to the original, so a test sees what every copy sent.
class SharedNvme : public QuillonTest::SimNvmeDrive
{
public:
    explicit SharedNvme(const std::string& path, SharedNvme* origin = nullptr)
        : SimNvmeDrive(path), origin_(origin)
    {
    }
    // Forwards to the original when this object is a copy. The call names the base class
    // explicitly: a virtual call would come back to this function, and for the original, whose
    // target is itself, it would never end.
    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DeviceManagement::DataBuffer data) override
    {
        SimNvmeDrive* target = origin_ != nullptr ? origin_ : this;
        return target->SimNvmeDrive::SendOpcodeCore(command, commandLength, response, responseLength, protocolFlags,
                                                    data);
    }
    // A copy of a copy points at the first controller, not at the copy in between, so forwarding
    // takes one step at most. The original must outlive its copies, because they keep a plain
    // pointer to it. The const_cast is needed because Clone is const while sending changes the
    // original's record.
    DeviceManagement::CommandPath* Clone() const override
    {
        return new SharedNvme(GetDevicePath(), origin_ != nullptr ? origin_ : const_cast<SharedNvme*>(this));
    }

private:
    SharedNvme* origin_;
};

// A drive on a shared controller, with member units on their own shared controllers.
struct UnitDrive
{
    explicit UnitDrive(int members)
    {
        drive.SetParent(&adapter);
        drive.SetCommandPath(own);
        // A command set is built on a path, so the sets are replaced after the path has changed;
        // otherwise commands could still go to the controller the drive started with.
        drive.RemoveAllCommandSets();
        drive.AddCommandSet(new DeviceManagement::CommandSet_NVME(drive.GetAttributes(), drive.GetCommandPath()));
        for (int i = 0; i < members; ++i)
        {
            auto* member = new TestDrive(Kind::Nvme);
            // Member 0 becomes /dev/nvme1n1, since /dev/nvme0n1 belongs to the drive itself.
            auto* path = new SharedNvme("/dev/nvme" + std::to_string(i + 1) + "n1");
            member->SetCommandPath(path);
            member->RemoveAllCommandSets();
            member->AddCommandSet(new DeviceManagement::CommandSet_NVME(member->GetAttributes(), path));
            member->SetParent(&adapter);
            memberPaths.push_back(path);
            drive.GetMemberDrives()->push_back(member);
        }
    }
    // The adapter is declared before the drive, so it is destroyed after the drive that has it as
    // parent.
    TestAdapter adapter;
    TestDrive drive{Kind::Nvme};
    SharedNvme* own = new SharedNvme("/dev/nvme0n1");
    // Entry i is the controller of member i, in the order of the drive's member list.
    std::vector<SharedNvme*> memberPaths;
};

TEST(PowerGovernor, SendsTheModeToTheDriveAndEachMember)
{
    CapturedLog log;
    UnitDrive units(1);
    NVMe_PowerGovernor governor(&units.drive, 2);
    ASSERT_EQ(governor.GetStatus(), 1);
    EXPECT_TRUE(governor.Execute());
    EXPECT_EQ(governor.GetStatus(), 0);
    // The count includes the drive itself: one drive plus one member gives 2.
    EXPECT_EQ(log.Count("Number of devices = 2"), 1);
    ASSERT_EQ(WithOpcode(units.own->Commands(), 0x09).size(), 1u);
    const DeviceManagement::NvmeAdminCmd first = WithOpcode(units.own->Commands(), 0x09).front().Nvme();
    EXPECT_EQ(first.cdw10, 0xC6u);
    EXPECT_EQ(first.cdw11, 2u);
    EXPECT_EQ(first.cdw12, 0u);
    EXPECT_EQ(first.nsid, 1u);
    ASSERT_EQ(WithOpcode(units.memberPaths[0]->Commands(), 0x09).size(), 1u);
    EXPECT_EQ(WithOpcode(units.memberPaths[0]->Commands(), 0x09).front().Nvme().cdw11, 2u);
    // Besides the command sent, the simulated controllers are asked for the value they now hold,
    // which shows that both units accepted it.
    EXPECT_EQ(units.own->FeatureSet(0xC6), 2u);
    EXPECT_EQ(units.memberPaths[0]->FeatureSet(0xC6), 2u);
    EXPECT_EQ(governor.GetDrive(), &units.drive); // bound to its own drive again
}

TEST(PowerGovernor, StopsAtTheFirstUnitThatRefuses)
{
    UnitDrive units(2);
    // The drive comes first in the order of units, so its refusal must keep both members from
    // receiving anything.
    units.own->AddReply({false, 0x09}, SimNvmeReply::Status(0, 2));
    NVMe_PowerGovernor governor(&units.drive, 1);
    EXPECT_FALSE(governor.Execute());
    EXPECT_EQ(governor.GetStatus(), 108);
    EXPECT_EQ(governor.GetState(), 1);
    EXPECT_TRUE(WithOpcode(units.memberPaths[0]->Commands(), 0x09).empty());
    EXPECT_TRUE(WithOpcode(units.memberPaths[1]->Commands(), 0x09).empty());
}

TEST(PowerGovernor, AMemberThatRefusesEndsTheRunWithItsStatus)
{
    UnitDrive units(2);
    units.memberPaths[0]->AddReply({false, 0x09}, SimNvmeReply::Status(0, 2));
    NVMe_PowerGovernor governor(&units.drive, 1);
    EXPECT_FALSE(governor.Execute());
    EXPECT_EQ(governor.GetStatus(), 108);
    // The drive was served before the member refused. It still shows one command, so no second one
    // was sent to take the mode back.
    EXPECT_EQ(WithOpcode(units.own->Commands(), 0x09).size(), 1u);
    EXPECT_TRUE(WithOpcode(units.memberPaths[1]->Commands(), 0x09).empty());
}

TEST(PowerGovernor, ADriveWithoutMembersGetsOneCommand)
{
    CapturedLog log;
    UnitDrive units(0);
    // Mode 0 is a real value and is sent like the others; an empty member list still leaves the
    // drive itself as one unit.
    NVMe_PowerGovernor governor(&units.drive, 0);
    EXPECT_TRUE(governor.Execute());
    EXPECT_EQ(log.Count("Number of devices = 1"), 1);
    EXPECT_EQ(WithOpcode(units.own->Commands(), 0x09).size(), 1u);
}

} // namespace
