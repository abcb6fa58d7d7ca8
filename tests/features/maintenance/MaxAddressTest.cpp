/*
 * Checks how the highest address of ATA and NVMe drives is read and changed, against simulated
 * drives that record each command they get. The tests climb from decoding raw registers, through
 * the senders that issue the commands, to the arithmetic that turns a user's words into an LBA,
 * and at last to whole command-line runs. Replies and attributes are set before the feature object
 * is built, because GetMaxAddress already has its eligibility status after construction. For that
 * class 1 means ready and 0 done, while other numbers name the reason for a refusal or failure.
 */
#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "features/maintenance/GetMaxAddress.h"
#include "features/maintenance/SendGetMaxAddress_ATA.h"
#include "features/maintenance/SendSetMaxAddress_ATA.h"
#include "features/maintenance/SendSetMaxAddress_NVMe.h"

using namespace MaintenanceTest;
using DeviceManagement::AtaTaskfile;

namespace
{

// The 48-bit form joins three current LBA bytes with three previous ones, while the 28-bit form
// takes its top four bits from the low nibble of Device. Each byte has its own value, so a swapped
// or misplaced register changes the result.
TEST(NativeMaxDecoding, FortyEightAndTwentyEightBitRegisters)
{
    std::vector<uint8_t> image(64, 0);
    // Error, Count, LBA 7:0, 15:8, 23:16, Device, Status, 0, then the previous registers.
    image[0] = 0xAA;
    // Count, like Error, Status and the previous Count at index 9, is filled with a value that
    // must not turn up in either decoded address.
    image[1] = 0xBB;
    image[2] = 0x01;
    image[3] = 0x02;
    image[4] = 0x03;
    // Only the low nibble counts in the 28-bit form: 0xE5 gives 5 for bits 27:24, hence
    // 0x05030201. The 48-bit form ignores this byte.
    image[5] = 0xE5;
    image[6] = 0x50;
    image[9] = 0xCC;
    // The previous registers carry bits 47:24, lowest byte first, so 04, 05, 06 end up as the
    // leading 0x060504 of the 48-bit result.
    image[10] = 0x04;
    image[11] = 0x05;
    image[12] = 0x06;
    EXPECT_EQ(SendGetMaxAddress_ATA::DecodeNativeMax(image.data(), 64, true), 0x060504030201ull);
    EXPECT_EQ(SendGetMaxAddress_ATA::DecodeNativeMax(image.data(), 64, false), 0x05030201ull);
    // Eight bytes end before the previous registers, so a 48-bit address can't be formed. The
    // decoder returns 0 for that as it does for a null buffer, and callers have to take 0 as "not
    // read".
    EXPECT_EQ(SendGetMaxAddress_ATA::DecodeNativeMax(image.data(), 8, true), 0u);
    EXPECT_EQ(SendGetMaxAddress_ATA::DecodeNativeMax(nullptr, 64, true), 0u);
}

// The accessible-max attribute decides the route: with it only 0x78 is sent, and its failure is
// final. Without it 0x27 is tried first and 0xF8 only after 0x27 fails.
TEST(GetMaxAddress, AtaCommandsInTheirOrder)
{
    Kernel kernel;
    struct Case
    {
        std::string name;
        bool accessibleMax;
        std::vector<uint8_t> failing;
        bool read;
        uint64_t value;
        std::vector<uint8_t> sent;
    };
    // The fallback row keeps just the low 28 bits, so 0x123456789 comes back as 0x03456789. When
    // both reads fail, a 0xC8 command follows them before the read ends with 109.
    const Case cases[] = {
        {"accessible max only", true, {}, true, 0x123456789ull, {0x78}},
        {"accessible max fails", true, {0x78}, false, 0, {0x78}},
        {"48-bit read", false, {}, true, 0x123456789ull, {0x27}},
        {"28-bit fallback", false, {0x27}, true, 0x03456789ull, {0x27, 0xF8}},
        {"both fail", false, {0x27, 0xF8}, false, 0, {0x27, 0xF8, 0xC8}},
    };
    for (const Case& c : cases)
    {
        TestDrive drive(Kind::Ata);
        drive.Set(DevAttr::AccessibleMaxAddressConfigurationSupported, c.accessibleMax);
        drive.ata->SetNativeMaxAddress(0x123456789ull);
        // The aborts are queued before the reader exists, so they apply whether a command is sent
        // by the constructor or by Execute.
        for (uint8_t opcode : c.failing)
            drive.ata->AddReply({opcode}, SimAtaReply::Abort());
        GetMaxAddress reader(&drive, nullptr);
        ASSERT_EQ(reader.GetStatus(), 1) << c.name;
        EXPECT_EQ(reader.Execute(), c.read) << c.name;
        EXPECT_EQ(reader.GetStatus(), c.read ? 0 : 109) << c.name;
        // The address is compared only after a successful read; the failing rows are judged by
        // their status and the commands sent.
        if (c.read)
        {
            EXPECT_EQ(reader.GetNativeMaxAddress(), c.value) << c.name;
        }
        EXPECT_EQ(Opcodes(drive.ata->Commands()), c.sent) << c.name;
    }
}

// The drive reports this feature in units of 512 bytes, and the reader converts it to the drive's
// own sectors.
TEST(GetMaxAddress, NvmeFeatureC2InLogicalSectors)
{
    Kernel kernel;
    struct Case
    {
        uint32_t sectorSize;
        uint64_t reported;
        uint64_t value;
    };
    // With 4096-byte sectors eight units make one sector: 0x100000007 / 8 is 0x20000000, and the
    // remainder of 7 is dropped. The input is above 32 bits, so a reader that took only the low
    // dword would fail. A sector size of 0 stands for a missing attribute, and then the value
    // passes through unchanged.
    const Case cases[] = {{512, 0x1000, 0x1000}, {4096, 0x100000007ull, 0x20000000ull}, {0, 77, 77}};
    for (const Case& c : cases)
    {
        TestDrive drive(Kind::Nvme);
        // The attribute is removed first so that the last row really runs without a sector size
        // instead of with the one the test drive starts with.
        drive.Remove(DevAttr::SectorSize);
        if (c.sectorSize != 0)
            drive.Set(DevAttr::SectorSize, c.sectorSize);
        drive.nvme->SetFeature(0xC2, c.reported);
        GetMaxAddress reader(&drive, nullptr);
        ASSERT_EQ(reader.GetStatus(), 1);
        ASSERT_TRUE(reader.Execute());
        EXPECT_EQ(reader.GetNativeMaxAddress(), c.value);
        const auto sent = WithOpcode(drive.nvme->Commands(), 0x0A);
        ASSERT_EQ(sent.size(), 1u);
        // The low byte of cdw10 holds the feature identifier, so the other bits of the dword are
        // masked off before the comparison.
        EXPECT_EQ(sent[0].Nvme().cdw10 & 0xFF, 0xC2u);
        EXPECT_EQ(sent[0].Nvme().nsid, 0u);
    }
}

// A refused reader stays usable as an object: Execute returns false and the address remains 0.
// ReadNativeMax wraps the build, run and fetch steps in one call and reports a refusal just as
// false, without the status number.
TEST(GetMaxAddress, EligibilityAndTheScreenReader)
{
    Kernel kernel;
    TestDrive raid(Kind::Ata);
    raid.Set(DevAttr::RAID, true);
    EXPECT_EQ(GetMaxAddress(&raid, nullptr).GetStatus(), 97);
    TestDrive silent(Kind::Ata);
    silent.ata->SetTestDeviceResult(false);
    GetMaxAddress unreachable(&silent, nullptr);
    EXPECT_EQ(unreachable.GetStatus(), 4);
    EXPECT_FALSE(unreachable.Execute());
    EXPECT_EQ(unreachable.GetNativeMaxAddress(), 0u);
    TestDrive scsi(Kind::Scsi);
    EXPECT_EQ(GetMaxAddress(&scsi, nullptr).GetStatus(), 118);

    // This address needs 33 bits, so it also shows that the static helper hands on the full 48-bit
    // read and not a 28-bit one.
    TestDrive drive(Kind::Ata);
    drive.ata->SetNativeMaxAddress(0x1D1C0BEAFull);
    uint64_t value = 0;
    EXPECT_TRUE(GetMaxAddress::ReadNativeMax(&drive, value));
    EXPECT_EQ(value, 0x1D1C0BEAFull);
    EXPECT_FALSE(GetMaxAddress::ReadNativeMax(&scsi, value));
}

// Each set command directly follows a read of its own family: 0x27 before 0x37, 0xF8 before 0xF9,
// and a first 0x78 before the 0x78 that sets. ATA requires the native max read right before the
// set, so nothing may be slipped in between the two.
TEST(SetMaxAddressSenders, AtaCommandsRegistersAndFallback)
{
    Kernel kernel;
    struct Case
    {
        std::string name;
        bool accessibleMax;
        uint64_t maximum;
        std::vector<uint8_t> failing;
        int status;
        std::vector<uint8_t> sent;
        int32_t failure = 130; // how a failing command fails: the drive aborts it
    };
    // The 28-bit form is tried only if 0x37 was refused and the maximum fits: 0x02345678 does,
    // 0x12345678 needs 29 bits and ends with 110. Failures 130 and 192 count as a refusal by the
    // drive, 131 and -5 do not. With the accessible-max attribute there is no fallback at all.
    const Case cases[] = {
        {"accessible max", true, 0x123456789ull, {}, 0, {0x78, 0x78}},
        {"accessible max fails", true, 0x123456789ull, {0x78}, 110, {0x78, 0x78}},
        {"set max ext", false, 0x12345678, {}, 0, {0x27, 0x37}},
        {"a failing read does not decide", false, 0x12345678, {0x27}, 0, {0x27, 0x37}},
        {"28-bit fallback", false, 0x02345678, {0x37}, 0, {0x27, 0x37, 0xF8, 0xF9}},
        // A maximum above 28 bits is not cut to its low bits.
        {"too large for 28 bits", false, 0x12345678, {0x37}, 110, {0x27, 0x37}},
        // Only a refusal by the drive leads to the 28-bit form: a failure on the way, a unit
        // attention that may stand for a reset among them, ends the operation.
        {"no fallback after a SCSI failure", false, 0x02345678, {0x37}, 110, {0x27, 0x37}, 131},
        {"no fallback after a failed ioctl", false, 0x02345678, {0x37}, 110, {0x27, 0x37}, -5},
        {"fallback after a refusal behind an adapter", false, 0x02345678, {0x37}, 0, {0x27, 0x37, 0xF8, 0xF9}, 192},
    };
    for (const Case& c : cases)
    {
        TestDrive drive(Kind::Ata);
        drive.Set(DevAttr::AccessibleMaxAddressConfigurationSupported, c.accessibleMax);
        for (uint8_t opcode : c.failing)
        {
            SimAtaReply failure = SimAtaReply::Abort();
            if (c.failure != 130)
                failure = SimAtaReply::Fail(c.failure);
            // Opcode 0x78 serves both the read and the set, told apart by the Features register.
            // Matching 0x01 as well lets the read succeed and fails the set alone, which is the
            // step this row is about.
            if (opcode == 0x78)
                drive.ata->AddReply({0x78, 0x01}, failure);
            else
                drive.ata->AddReply({opcode}, failure);
        }
        SendSetMaxAddress_ATA sender(&drive, 0, nullptr);
        // Right after construction the sender reports 5, not the ready status 1 of the readers.
        // The maximum is handed over before Execute, which then replaces the 5 with 0 or 110.
        EXPECT_EQ(sender.GetStatus(), 5);
        sender.SetMaxAddressValue(c.maximum);
        EXPECT_EQ(sender.Execute(), c.status == 0) << c.name;
        EXPECT_EQ(sender.GetStatus(), c.status) << c.name;
        EXPECT_EQ(Opcodes(drive.ata->Commands()), c.sent) << c.name;
        for (const SimCommand& command : drive.ata->Commands())
        {
            const AtaTaskfile current = command.Current();
            const AtaTaskfile previous = command.Previous();
            // Features 0x01 picks the setting form. The address 0x123456789 is split over two
            // register sets: 0x456789 goes into the current ones and 0x23, bits 31:24, into the
            // previous LbaLow.
            if (command.Opcode() == 0x78 && current.Features == 0x01)
            {
                EXPECT_EQ(current.LbaLow | current.LbaMid << 8 | current.LbaHigh << 16, 0x456789);
                EXPECT_EQ(previous.LbaLow, 0x23);
            }
            if (command.Opcode() == 0x37)
            {
                // Bit 0 of Count asks the drive to keep the new maximum over a power cycle; with 0
                // the change would be lost at the next power-up.
                EXPECT_EQ(current.Count, 1);
                EXPECT_EQ(current.LbaLow, 0x78);
                EXPECT_EQ(previous.LbaLow, c.maximum >> 24 & 0xFF);
            }
            if (command.Opcode() == 0xF9)
            {
                EXPECT_EQ(current.Count, 1);
                EXPECT_EQ(current.LbaLow, 0x78);
                EXPECT_EQ(current.LbaMid, 0x56);
                EXPECT_EQ(current.LbaHigh, 0x34);
                // The 28-bit form has no previous registers, so bits 27:24 travel in Device: 0x40
                // selects LBA addressing and the low nibble is the 2 of 0x02345678.
                EXPECT_EQ(current.Device, 0x42);
            }
        }
    }
}

// The counterpart of the read conversion: the maximum is given in sectors and sent in 512-byte
// units, split over two dwords.
TEST(SetMaxAddressSenders, NvmeSetFeaturesC1InHalfKilobyteUnits)
{
    Kernel kernel;
    struct Case
    {
        uint32_t sectorSize;
        uint64_t maximum;
        uint32_t cdw11;
        uint32_t cdw12;
    };
    // One million 4096-byte sectors become 8000000 units. The value 0x100000000 has only bit 32
    // set, so cdw11 must be 0 and cdw12 must be 1; a sender that dropped the high dword would ask
    // for 0.
    const Case cases[] = {{4096, 1000000, 8000000, 0}, {512, 1000000, 1000000, 0}, {512, 0x100000000ull, 0, 1}};
    for (const Case& c : cases)
    {
        TestDrive drive(Kind::Nvme);
        drive.Set(DevAttr::SectorSize, c.sectorSize);
        TestAdapter parent;
        drive.SetParent(&parent);
        SendSetMaxAddress_NVMe sender(&drive, c.maximum, nullptr);
        EXPECT_TRUE(sender.Execute());
        EXPECT_EQ(sender.GetStatus(), 0);
        // A successful set also resets the parent adapter, exactly once, so the drive needs a
        // parent for this step to be seen.
        EXPECT_EQ(parent.resets, 1);
        const auto sent = WithOpcode(drive.nvme->Commands(), 0x09);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Nvme().cdw10 & 0xFF, 0xC1u);
        EXPECT_EQ(sent[0].Nvme().cdw11, c.cdw11);
        EXPECT_EQ(sent[0].Nvme().cdw12, c.cdw12);
        // The adapter is declared after the drive and therefore destroyed first. Detaching it here
        // keeps the drive from holding a pointer to a dead object.
        drive.SetParent(nullptr);
    }
}

// One row for ComputeMaximum. A nativeMax of 0 says the native address could not be read, and
// maximum is compared only in rows whose status is 1, the accepted ones.
struct MetricCase
{
    std::string name;
    std::vector<std::string> values;
    uint64_t nativeMax;
    int status;
    uint64_t maximum;
    std::string message;
};

class MaxAddressMetrics : public ::testing::TestWithParam<MetricCase>
{
};

TEST_P(MaxAddressMetrics, NewMaximumOrRefusal)
{
    const MetricCase& c = GetParam();
    uint64_t maximum = 0;
    std::string message;
    EXPECT_EQ(SetMaxAddress::ComputeMaximum(c.values, c.nativeMax, 512, maximum, message), c.status);
    if (c.status == 1)
    {
        EXPECT_EQ(maximum, c.maximum);
    }
    EXPECT_EQ(message, c.message);
}

// At 512 bytes a sector, N + 1 sectors are 1,000,204,886,016 bytes, which is why the rows give
// 1000 as the largest capacity.
constexpr uint64_t N = 1953525167; // a 1 TB drive's last LBA

// Results round down: 25 percent of N is 488381291.75 and gives 488381291. A capacity is in
// decimal gigabytes and becomes a last LBA, so 500 gives 500e9 / 512 - 1 = 976562499. The least
// value, 2097151, is the last LBA of 1 GiB. The wrapping row uses 2^32 + 25, which would pass as
// 25 if cut to 32 bits. Some refusals leave the message empty, among them an unread native max, a
// missing number and text that is not a number.
INSTANTIATE_TEST_SUITE_P(
    Metrics, MaxAddressMetrics,
    ::testing::Values(
        MetricCase{"native", {"native"}, N, 1, N, ""},
        MetricCase{"native unread", {"native"}, 0, 73, 0, ""},
        MetricCase{"native with a value", {"native", "5"}, N, 73, 0, ""},
        MetricCase{"percent 25", {"percent", "25"}, N, 1, 488381291, ""},
        MetricCase{"percent 100", {"percent", "100"}, N, 1, N, ""},
        MetricCase{"percent 0", {"percent", "0"}, N, 73, 0, "Invalid percent value given."},
        MetricCase{"percent 101", {"percent", "101"}, N, 73, 0, "Invalid percent value given."},
        MetricCase{"percent wrapping to 25", {"percent", "4294967321"}, N, 73, 0, "Invalid percent value given."},
        MetricCase{"percent unread", {"percent", "50"}, 0, 73, 0, ""},
        MetricCase{"capacity 500", {"capacity", "500"}, N, 1, 976562499, ""},
        MetricCase{"capacity at the maximum", {"capacity", "1000"}, N, 1, 1953124999, ""},
        MetricCase{"capacity above", {"capacity", "1001"}, N, 73, 0,
                   "Invalid capacity value given: 1001. Max Capacity = 1000"},
        MetricCase{"capacity 0", {"capacity", "0"}, N, 73, 0, "Invalid capacity value given: 0. Max Capacity = 1000"},
        MetricCase{"value minimum", {"value", "2097151"}, N, 1, 2097151, ""},
        MetricCase{"value native", {"value", "1953525167"}, N, 1, N, ""},
        MetricCase{"value below", {"value", "2097150"}, N, 73, 0,
                   "Invalid LBA value given: 2097150. Min value = 2097151 Max value = 1953525167"},
        MetricCase{"value above", {"value", "1953525168"}, N, 73, 0,
                   "Invalid LBA value given: 1953525168. Min value = 2097151 Max value = 1953525167"},
        // A number with a fraction is a typo that would pick another capacity: refused, not cut.
        MetricCase{"value with a fraction", {"value", "3000000.9"}, N, 73, 0,
                   "Invalid LBA value given: 3000000.9. Min value = 2097151 Max value = 1953525167"},
        MetricCase{"value just below a whole minimum", {"value", "2097151.9"}, N, 73, 0,
                   "Invalid LBA value given: 2097151.9. Min value = 2097151 Max value = 1953525167"},
        MetricCase{"value with a bare point", {"value", "3000000."}, N, 73, 0,
                   "Invalid LBA value given: 3000000.. Min value = 2097151 Max value = 1953525167"},
        MetricCase{"percent with a fraction", {"percent", "12.5"}, N, 73, 0, "Invalid percent value given."},
        MetricCase{"percent with zero fraction", {"percent", "25.0"}, N, 73, 0, "Invalid percent value given."},
        MetricCase{"percent only a point", {"percent", "."}, N, 73, 0, "Invalid percent value given."},
        MetricCase{"percent with a sign", {"percent", "-25"}, N, 73, 0, "Invalid percent value given."},
        MetricCase{"capacity with a fraction", {"capacity", "1.5"}, N, 73, 0,
                   "Invalid capacity value given: 1.5. Max Capacity = 1000"},
        MetricCase{"capacity with thousands point", {"capacity", "1.000"}, N, 73, 0,
                   "Invalid capacity value given: 1.000. Max Capacity = 1000"},
        MetricCase{"capacity with a sign", {"capacity", "-5"}, N, 73, 0,
                   "Invalid capacity value given: -5. Max Capacity = 1000"},
        MetricCase{"value not numeric", {"value", "12ab"}, N, 73, 0, ""},
        MetricCase{"capital keyword", {"Native"}, N, 73, 0, ""},
        MetricCase{"no values", {}, N, 73, 0, ""},
        MetricCase{"percent without number", {"percent"}, N, 73, 0, ""}),
    CaseName<MetricCase>);

// Changing the maximum erases the drive first, so a run asks before it starts and sets the address
// only after the erase.
TEST(MaxAddressCommandLine, FormatsThenSets)
{
    NoSleep quiet;
    Kernel kernel;
    FrontEnd front(Kind::Ata);
    front.prepare = [](TestDrive& drive) { drive.ata->SetNativeMaxAddress(0x1FFFFFFF); };
    // Answering "n" ends the run with 81. Neither the set command nor 0xF1, which sets the
    // password a secure erase needs, may have been sent by then.
    const RunResult declined = front.Run({"-max_address", "percent", "50"}, "n\n");
    EXPECT_EQ(declined.status, 81) << declined.output;
    EXPECT_TRUE(Contains(declined.output, "WARNING! Changing the drive's MAX LBA requires a Secure Erase! "));
    EXPECT_TRUE(WithOpcode(declined.commands, 0x37).empty());
    EXPECT_TRUE(WithOpcode(declined.commands, 0xF1).empty());

    // With -force no answer is supplied, and the run has to get through without one.
    const RunResult forced = front.Run({"-max_address", "percent", "50", "-force"});
    EXPECT_EQ(forced.status, 0) << forced.output;
    EXPECT_TRUE(Contains(forced.output, "Setting Max LBA..."));
    EXPECT_TRUE(Contains(forced.output, "Successfully set MAX LBA. Please power cycle the drive."));
    const auto erase = WithOpcode(forced.commands, 0xF4);
    const auto set = WithOpcode(forced.commands, 0x37);
    ASSERT_EQ(erase.size(), 1u);
    ASSERT_EQ(set.size(), 1u);
    // A normal erase: the ENHANCED bit of the erase-unit sector stays clear.
    ASSERT_GE(erase[0].dataOut.size(), 1u);
    EXPECT_EQ(erase[0].dataOut[0], 0x00);
    const AtaTaskfile current = set[0].Current();
    // Half of 0x1FFFFFFF is rounded down to 0x0FFFFFFF. The top byte, 0x0F, comes from the
    // previous LbaLow because the 48-bit command carries bits 31:24 there.
    EXPECT_EQ(current.LbaLow | current.LbaMid << 8 | current.LbaHigh << 16 | set[0].Previous().LbaLow << 24,
              0x0FFFFFFF);

    // On NVMe the format keeps the namespace's own format, each value unlike its default, and
    // erases no user data (secure erase setting 0).
    FrontEnd nvme(Kind::Nvme);
    nvme.prepare = [](TestDrive& drive)
    {
        drive.Set(DevAttr::NamespaceId, uint32_t{3});
        drive.Set(DevAttr::NumLBAFormats, int32_t{4});
        drive.Set(DevAttr::LBAFormat, uint16_t{2});
        drive.Set(DevAttr::EndToEndDataProtCapabilities, int32_t{0x09}); // type 1, first bytes
        drive.Set(DevAttr::ProtectionInformation, int32_t{1});
        drive.Set(DevAttr::ProtectionInformationLocation, int32_t{1});
        drive.Set(DevAttr::MetadataSetting, int32_t{1});
        // Half of 0x400000 is 0x200000, or 2097152, just one above the least LBA that the metric
        // rows accept for 512-byte sectors.
        drive.nvme->SetFeature(0xC2, 0x400000);
    };
    const RunResult formatted = nvme.Run({"-max_address", "percent", "50", "-force"});
    EXPECT_EQ(formatted.status, 0) << formatted.output;
    const auto format = WithOpcode(formatted.commands, 0x80);
    ASSERT_EQ(format.size(), 1u) << formatted.output;
    // LBA format 2, metadata 1 (bit 4), PI 1 (bits 7:5), PIL 1 (bit 8), SES 0 (bits 11:9).
    EXPECT_EQ(format[0].Nvme().cdw10, 0x00000132u);
    EXPECT_EQ(format[0].Nvme().nsid, 3u);
    EXPECT_EQ(WithOpcode(formatted.commands, 0x09).size(), 1u);
}

// The refusals here have to come before the erase, which is why each run is checked for a missing
// 0xF1. The -force option skips the question but does not override the partition check.
TEST(MaxAddressCommandLine, RefusalsBeforeTheFormat)
{
    Kernel kernel(Partitions::Some);
    FrontEnd front(Kind::Ata);
    const RunResult partitions = front.Run({"-max_address", "native", "-force"});
    EXPECT_EQ(partitions.status, 13);
    EXPECT_TRUE(WithOpcode(partitions.commands, 0xF1).empty());
    // A disk held, mounted or used as swap gets the same 13 as one with partitions.
    for (Partitions use : {Partitions::Held, Partitions::Mounted, Partitions::Swap})
    {
        Kernel inUse(use);
        FrontEnd held(Kind::Ata);
        const RunResult refused = held.Run({"-max_address", "native", "-force"});
        EXPECT_EQ(refused.status, 13) << refused.output;
        EXPECT_TRUE(WithOpcode(refused.commands, 0xF1).empty());
    }

    FrontEnd unread(Kind::Ata);
    unread.prepare = [](TestDrive& drive)
    {
        // Both native max reads have to fail: with 0x27 alone aborted, the 28-bit fallback would
        // still deliver an address and "native" would be accepted.
        drive.ata->AddReply({0x27}, SimAtaReply::Abort());
        drive.ata->AddReply({0xF8}, SimAtaReply::Abort());
    };
    // Without partitions in the way the run gets as far as the value, so the status is 73 for the
    // unread maximum and not 13.
    Kernel clean;
    const RunResult native = unread.Run({"-max_address", "native", "-force"});
    EXPECT_EQ(native.status, 73) << native.output;
    EXPECT_FALSE(Contains(native.output, "requires a Secure Erase"));
    EXPECT_TRUE(WithOpcode(native.commands, 0xF1).empty());

    const RunResult none = front.Run({"-max_address", "value", "12345"}, "", false);
    EXPECT_EQ(none.status, 73);
}

// The typos of issue reports: each number with a fraction ends the run with 73 and its refusal
// line, before the format's warning or question and before any command that changes the drive.
TEST(MaxAddressCommandLine, FractionsAreRefusedBeforeTheFormat)
{
    NoSleep quiet;
    struct Case
    {
        std::vector<std::string> arguments;
        std::string line;
    };
    // Cut at the point, 2097151.9 would be the smallest valid LBA and 1.000 a capacity of 1, so
    // both would pass if fractions were dropped. The capacity lines stop before the number, which
    // depends on the simulated drive's size. The -force row shows that the refusal doesn't rely on
    // the question.
    const Case cases[] = {
        {{"-max_address", "percent", "12.5"}, "Invalid percent value given."},
        {{"-max_address", "capacity", "1.5"}, "Invalid capacity value given: 1.5. Max Capacity = "},
        {{"-max_address", "capacity", "1.000"}, "Invalid capacity value given: 1.000. Max Capacity = "},
        {{"-max_address", "value", "2097151.9"}, "Invalid LBA value given: 2097151.9. Min value = 2097151"},
        {{"-max_address", "value", "2097151.9", "-force"}, "Invalid LBA value given: 2097151.9. Min value = 2097151"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments[2]);
        Kernel kernel;
        FrontEnd front(Kind::Ata);
        front.prepare = [](TestDrive& drive) { drive.ata->SetNativeMaxAddress(0x1FFFFFFF); };
        // "y" would agree to the format if the question were asked.
        const RunResult run = front.Run(c.arguments, "y\n");
        EXPECT_EQ(run.status, 73) << run.output;
        EXPECT_TRUE(Contains(run.output, c.line)) << run.output;
        EXPECT_FALSE(Contains(run.output, "requires a Secure Erase")) << run.output;
        EXPECT_FALSE(Contains(run.output, "Proceed with the format?")) << run.output;
        // These opcodes cover the secure erase steps, both forms of the set command and sanitize,
        // so no route to a changed drive goes unwatched.
        for (const uint8_t changes : {uint8_t{0xF1}, uint8_t{0xF3}, uint8_t{0xF4}, uint8_t{0x37}, uint8_t{0xF9},
                                      uint8_t{0xB4}})
            EXPECT_TRUE(WithOpcode(run.commands, changes).empty()) << "command " << int(changes);
    }
}

// On the maker's SATA line the maximum is a saved setting: the saves check runs while the
// feature is built, before any value is examined, and an unreadable count stops the run.
TEST(MaxAddressEligibility, SctSavesCheckOnTheSataLine)
{
    Kernel kernel;
    FrontEnd front(Kind::Ata);
    front.prepare = [](TestDrive& drive)
    {
        // Product and firmware together put the drive on the line that has the saves check; the
        // second half of the test leaves them out.
        drive.Set(DevAttr::Product, std::string("Belvorn"));
        drive.Set(DevAttr::Firmware, std::string("BKF10400"));
        // The status sector (SMART READ LOG E0h) does not come back.
        drive.ata->AddReply({0xB0, 0xD5}, SimAtaReply::Abort());
    };
    // The value 12345 is too low on purpose. Status 81 instead of 73, and no LBA message, prove
    // that the saves check came first.
    const RunResult unread = front.Run({"-max_address", "value", "12345", "-force"});
    EXPECT_EQ(unread.status, 81) << unread.output;
    EXPECT_TRUE(Contains(unread.output, "Error: Failed to read the remaining number of SCT saves.")) << unread.output;
    EXPECT_FALSE(Contains(unread.output, "Invalid LBA value given"));
    EXPECT_TRUE(WithOpcode(unread.commands, 0xF1).empty());

    // The same read fails here, but the drive is not of that line, so the failure has no effect
    // and the run gets as far as refusing the value.
    FrontEnd other(Kind::Ata);
    other.prepare = [](TestDrive& drive) { drive.ata->AddReply({0xB0, 0xD5}, SimAtaReply::Abort()); };
    const RunResult outside = other.Run({"-max_address", "value", "12345", "-force"});
    EXPECT_EQ(outside.status, 73) << outside.output;
    EXPECT_TRUE(Contains(outside.output, "Invalid LBA value given: 12345.")) << outside.output;
}

// RAID alone would give 97. Setting it next to the adapter and maker attributes shows that 148 is
// decided ahead of the ordinary checks.
TEST(MaxAddressEligibility, MavikBehindLsiWinsOverEveryOtherRefusal)
{
    Kernel kernel;
    TestDrive drive(Kind::Ata);
    drive.Set(DevAttr::LSI, true);
    drive.Set(DevAttr::OEM, std::string("Mavik"));
    drive.Set(DevAttr::RAID, true);
    EXPECT_EQ(SetMaxAddress(&drive, UINT64_MAX, nullptr).GetStatus(), 148);
}

} // namespace
