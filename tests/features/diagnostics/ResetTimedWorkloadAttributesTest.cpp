/*
 * Drives the ATA and NVMe forms of the timed workload reset against a simulated drive, checking
 * the status each reports and the commands that reach the simulator. Most cases shape a fresh
 * TestDrive first, through attributes, simulator switches or canned replies, and then build the
 * feature on it, because eligibility is judged from the drive as it stands then. Statuses are
 * compared as plain numbers: 1 for a drive that may be reset, 0 after a successful Execute, and
 * other values for a refusal or a failure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "DiagnosticsTestSupport.h"
#include "features/diagnostics/ResetTimedWorkloadAttributes_ATA.h"
#include "features/diagnostics/ResetTimedWorkloadAttributes_NVMe.h"
#include "products/Products.h"
#include "support/CapturedLog.h"

using namespace DiagnosticsTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimNvmeReply;

namespace
{

// The feature receives the raw address of the drive, so the drive has to outlive the returned
// object. Any protocol other than Nvme gets the ATA form.
std::unique_ptr<ResetTimedWorkloadAttributes> Make(TestDrive& drive, Protocol protocol)
{
    if (protocol == Protocol::Nvme)
        return std::make_unique<ResetTimedWorkloadAttributes_NVMe>(&drive, nullptr);
    return std::make_unique<ResetTimedWorkloadAttributes_ATA>(&drive, nullptr);
}

TEST(TimedWorkloadReset, Eligibility)
{
    const struct
    {
        const char* name;
        Protocol protocol;
        // Null leaves the drive with its default attributes, which is enough for ATA (status 1)
        // but not for NVMe (status 118).
        std::function<void(TestDrive&)> prepare;
        FeatureStatus status;
    } cases[] = {
        {"Ata", Protocol::Ata, nullptr, 1},
        {"NvmeLine", Protocol::Nvme, [](TestDrive& d) { d.Set(DevAttr::Product, PRODUCTS::Merrowick); }, 1},
        {"NvmeOutsideLine", Protocol::Nvme, [](TestDrive& d) { d.Set(DevAttr::Product, PRODUCTS::Kastrin); }, 118},
        {"NvmeNoProduct", Protocol::Nvme, nullptr, 118},
        {"NotAnswering", Protocol::Ata, [](TestDrive& d) { d.sim->SetTestDeviceResult(false); }, 4},
        {"Raid", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, 97},
        {"RaidFalse", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::RAID, false); }, 1},
        {"OtherMaker", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45},
        {"RaidMember", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::RAIDMember, true); }, 256},
        {"DeviceFault", Protocol::Ata, [](TestDrive& d) { d.GetCommandPath()->SetDeviceFault(true); }, 189},
        {"Olvast", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Product, PRODUCTS::Olvast); }, 113},
        {"OlvastSlc", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Product, PRODUCTS::Olvast_SLC); }, 113},
        {"Tindrel", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Product, PRODUCTS::Tindrel); }, 113},
        {"Strenn", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Product, PRODUCTS::Strenn); }, 113},
        {"ErrorState", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("x")); }, 253},
    };
    for (const auto& c : cases)
    {
        TestDrive drive(c.protocol);
        if (c.prepare)
            c.prepare(drive);
        // Capturing starts after the drive is prepared, so that only records from building and
        // querying the feature are counted.
        QuillonTest::CapturedLog records;
        const auto reset = Make(drive, c.protocol);
        EXPECT_EQ(reset->GetStatus(), c.status) << c.name;
        // (A RAID member answers its test with IDENTIFY DEVICE; nothing else is sent.)
        EXPECT_TRUE(drive.sim->CommandsWithOpcode(0xB0).empty()) << c.name;
        EXPECT_TRUE(drive.sim->CommandsWithOpcode(0x09).empty()) << c.name;
        // The base checks run twice, the protocol's own record once, last.
        int initialized = 0;
        // Searching backwards from position 0 can match only at the start of the message, so this
        // is a prefix test.
        for (const auto& record : records.records)
            initialized += record.message.rfind("Initialized with status: ", 0) == 0 ? 1 : 0;
        // The count is 3 for refused drives too: a failed base check does not cut the later
        // records short.
        EXPECT_EQ(initialized, 3) << c.name;
        EXPECT_EQ(records.records.back().message, "Initialized with status: " + std::to_string(c.status) + ".");
    }
}

// The expected results follow text order from the fifth character against 02M0: 02M1 and 02N0A
// sort at or above it and give 1, while 02L9, 01Z9 and the shorter 02M sort below and give 114.
// Strings with nothing after the fourth character are also refused, without an error.
TEST(TimedWorkloadReset, GaldrinFirmwareRevision)
{
    const struct
    {
        std::string firmware;
        FeatureStatus status;
    } cases[] = {
        {"ABCD02M0", 1}, {"ABCD02M1", 1}, {"ABCD02N0A", 1}, {"ABCD02L9", 114}, {"ABCD01Z9", 114},
        {"ABCD02M", 114}, {"ABCD", 114},   {"AB", 114},      {"", 114},
    };
    for (const auto& c : cases)
    {
        TestDrive drive;
        drive.Set(DevAttr::Product, PRODUCTS::Galdrin);
        drive.Set(DevAttr::Firmware, c.firmware);
        EXPECT_EQ(ResetTimedWorkloadAttributes_ATA(&drive, nullptr).GetStatus(), c.status) << c.firmware;
        // The same firmware strings on another product all give 1, even the empty one, so the
        // revision rule must stay tied to Galdrin.
        TestDrive other;
        other.Set(DevAttr::Product, PRODUCTS::Kastrin);
        other.Set(DevAttr::Firmware, c.firmware);
        EXPECT_EQ(ResetTimedWorkloadAttributes_ATA(&other, nullptr).GetStatus(), 1) << c.firmware;
    }
}

TEST(TimedWorkloadReset, AtaCommands)
{
    for (bool fails : {false, true})
    {
        TestDrive drive;
        // The abort is keyed to opcode 0xB0 with feature 0xD4, so it hits the reset command
        // itself.
        if (fails)
            drive.ata->AddReply({0xB0, 0xD4}, SimAtaReply::Abort());
        ResetTimedWorkloadAttributes_ATA reset(&drive, nullptr);
        EXPECT_EQ(reset.Execute(), !fails);
        EXPECT_EQ(reset.GetStatus(), fails ? 120 : 0);
        EXPECT_EQ(reset.GetState(), fails ? 1 : 0);
        const auto& sent = drive.ata->Commands();
        // A successful reset is followed by one more command, and an aborted one stops the
        // sequence at once. The assertion also guards the indexing below.
        ASSERT_EQ(sent.size(), fails ? 1u : 2u);
        EXPECT_EQ(sent[0].Current().Features, 0xD4);
        EXPECT_EQ(sent[0].Current().LbaLow, 0x40);
        // 0x4F and 0xC2 are the signature that ATA requires in these two registers for SMART
        // commands.
        EXPECT_EQ(sent[0].Current().LbaMid, 0x4F);
        EXPECT_EQ(sent[0].Current().LbaHigh, 0xC2);
        if (!fails)
        {
            // 0xD0 is SMART READ DATA, sent only once the reset has succeeded.
            EXPECT_EQ(sent[1].Current().Features, 0xD0);
        }
    }
}

TEST(TimedWorkloadReset, NvmeCommand)
{
    const struct
    {
        bool withNamespace;
        bool fails;
    } cases[] = {{true, false}, {false, false}, {true, true}};
    for (const auto& c : cases)
    {
        TestDrive drive(Protocol::Nvme);
        // Without an accepted product the NVMe form would report 118, as in the eligibility table.
        drive.Set(DevAttr::Product, PRODUCTS::Merrowick);
        if (!c.withNamespace)
            drive.Remove(DevAttr::NamespaceId);
        if (c.fails)
            drive.nvme->AddReply({false, 0x09, 0xD5}, SimNvmeReply::Status(0, 2));
        ResetTimedWorkloadAttributes_NVMe reset(&drive, nullptr);
        EXPECT_EQ(reset.Execute(), !c.fails);
        EXPECT_EQ(reset.GetStatus(), c.fails ? 108 : 0);
        const auto sent = drive.nvme->CommandsWithOpcode(0x09);
        // Exactly one Set Features command is expected even when it fails, so there is no retry.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Nvme().cdw10, 0xD5u);
        EXPECT_EQ(sent[0].Nvme().cdw11, 1u);
        // With no namespace attribute the command falls back to 0xFFFFFFFF, the NVMe broadcast
        // value that addresses all namespaces.
        EXPECT_EQ(sent[0].Nvme().nsid, c.withNamespace ? 1u : 0xFFFFFFFFu);
    }
}

TEST(TimedWorkloadReset, GoneDriveSendsNothing)
{
    TestDrive drive;
    ResetTimedWorkloadAttributes_ATA reset(&drive, nullptr);
    // The drive stops answering only after the feature was built as eligible, so Execute has to
    // test it again instead of relying on the earlier status. The result is 4, the same as for a
    // drive that never answered.
    drive.sim->SetTestDeviceResult(false);
    EXPECT_FALSE(reset.Execute());
    EXPECT_EQ(reset.GetStatus(), 4);
    EXPECT_EQ(drive.sim->CommandCount(), 0u);
}

} // namespace
