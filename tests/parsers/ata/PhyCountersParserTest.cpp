/*
 * Runs the SATA phy counter parser against a simulated drive whose log 11h holds hand-built
 * descriptors. PhyLog lays the bytes out, SetGeneralLog stores them on the drive, and Execute
 * reads and walks them into a table, so the log has to be in place before Execute. The later tests
 * take the same bytes through the command line, the CSV file and the XML reply, and check the
 * status each path ends with. Command-line runs shape their drive in the front end's prepare hook.
 */
#include <fstream>
#include <memory>
#include <sstream>

#include "AtaParserTestSupport.h"
#include "cli/RunnerContext.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "parsers/ata/PhyCountersParser.h"
#include "products/Products.h"
#include "support/SimPages.h"

namespace
{
using namespace AtaParserTest;

constexpr uint8_t ReadLogExt = 0x2F;
const FeatureRow PhyRow{"PhyCountersParser", &PhyCountersParser::GetCLI, &PhyCountersParser::RunCLI};

// Log 11h from byte 4 on: the descriptor bytes given, zero after them.
std::vector<uint8_t> PhyLog(const std::vector<uint8_t>& descriptors, size_t size = 512)
{
    // The zero fill doubles as the terminator: identifier 0 ends the walk, so a caller lists only
    // the counters it wants.
    std::vector<uint8_t> log(size, 0);
    log[0] = 1;
    // The second bound drops descriptor bytes that would land past the page instead of writing
    // outside the vector.
    for (size_t i = 0; i < descriptors.size() && 4 + i < size; ++i)
        log[4 + i] = descriptors[i];
    return log;
}

struct WalkCase
{
    // Labels the failing case, since all cases share one loop.
    const char* name;
    std::vector<uint8_t> log;
    // Data rows only; the loop puts the header row in front before it compares.
    std::vector<RowView> rows;
};

const std::string Icrc = "Command failed and ICRC error bit set to one in Error register";
// Byte 96h is the Windows-1252 en dash, not UTF-8. The space after it matters: a hex escape runs
// on through any hex digits that follow, and the D of "Device" is one.
const std::string PortMultiplierSignature = "(Port Multiplier) Signature Register \x96 Device-to-Host FISes";

TEST(PhyCounterWalk, DescriptorsBecomeRows)
{
    // Bytes 4 to 511 hold 508 / 4 = 127 descriptors with no identifier 0 left anywhere, so only
    // the end of the log can stop the walk.
    std::vector<uint8_t> unterminated(512, 0x00);
    for (size_t offset = 4; offset + 4 <= 512; offset += 4)
    {
        unterminated[offset] = 0x01; // identifier 001h, 2-byte value 7, to the last byte
        unterminated[offset + 1] = 0x10;
        unterminated[offset + 2] = 0x07;
    }
    std::vector<uint8_t> truncatedValue = PhyLog({}, 512);
    truncatedValue[508] = 0x02; // identifier 002h, size code 4 (8 bytes) at the last word
    truncatedValue[509] = 0x40;
    truncatedValue[510] = 0x02;
    truncatedValue[511] = 0x40;
    // Offsets 4 to 504 give 126 complete two-byte counters, which bring the walk to byte 508. The
    // value there starts at byte 510 and would need bytes up to 517 of a 512-byte log, so that
    // counter gives no row.
    for (size_t offset = 4; offset < 508; offset += 4)
    {
        truncatedValue[offset] = 0x05;
        truncatedValue[offset + 1] = 0x10;
    }

    // Each descriptor starts with a little-endian word: bits 0 to 11 are the identifier, bits 12
    // to 14 the size code, and the value follows, low byte first. Bytes 02 1C make 1C02h, which is
    // identifier C02h with size code 1. The four-byte value 01 02 03 04 is 04030201h, or 67305985.
    const WalkCase cases[] = {
        {"one counter then identifier 0", PhyLog({0x01, 0x10, 0x05, 0x00, 0x00, 0x00}), {D({"0x001", Icrc, "5"})}},
        {"size codes 1 to 4",
         PhyLog({0x01, 0x10, 0x05, 0x00,                                       // 2 bytes
                 0x09, 0x20, 0x01, 0x02, 0x03, 0x04,                           // 4 bytes
                 0x0F, 0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01,               // 6 bytes
                 0x0B, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), // 8 bytes
         {D({"0x001", Icrc, "5"}), D({"0x009", "Transitions from drive PHYRDY to drive PHYRDYn", "67305985"}),
          D({"0x00F", "R_ERRP response for Host-to-Device Data FIS due to CRC errors", "1099511627777"}),
          D({"0x00B", "CRC errors within a Host-to-Device FIS", "18446744073709551615"})}},
        {"bit 15 ignored, size code 0 reads two bytes",
         PhyLog({0x0A, 0x80, 0x03, 0x00}),
         {D({"0x00A", "Signature Device-to-Host Register FISes sent due to a COMRESET", "3"})}},
        {"size codes 5 to 7 read two bytes",
         PhyLog({0x02, 0x50, 0x01, 0x00, 0x03, 0x60, 0x02, 0x00, 0x04, 0x70, 0x03, 0x00}),
         {D({"0x002", "R_ERRP response for Data FIS", "1"}),
          D({"0x003", "R_ERRP response for Device-to-Host Data FIS", "2"}),
          D({"0x004", "R_ERRP response for Host-to-Device Data FIS", "3"})}},
        {"identifiers without text and the port multiplier",
         PhyLog({0x0C, 0x10, 0x01, 0x00, 0x14, 0x10, 0x02, 0x00, 0x01, 0x1C, 0x03, 0x00, 0x02, 0x1C, 0x04, 0x00}),
         {D({"0x00C", "Unknown", "1"}), D({"0x014", "Unknown", "2"}), D({"0xC01", PortMultiplierSignature, "3"}),
          D({"0xC02", "(Port Multiplier) Corrupt CRC propagation of Device-to-Host FISes", "4"})}},
        {"no counters", PhyLog({}), {}},
    };
    for (const WalkCase& c : cases)
    {
        ParentedDrive drive(Kind::Ata, PRODUCTS::Belvorn);
        drive.drive.ata->SetGeneralLog(0x11, c.log);
        PhyCountersParser parser(&drive.drive);
        // The status is 1 before the run, so the 0 checked below is set by Execute and is not just
        // the starting value.
        ASSERT_EQ(parser.GetStatus(), 1) << c.name;
        EXPECT_TRUE(parser.Execute()) << c.name;
        EXPECT_EQ(parser.GetStatus(), 0) << c.name;
        std::vector<RowView> expected{H({"Counter ID", "Description", "Counter Value"})};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(Rows(*parser.GetTable()), expected) << c.name;
    }

    // Without a terminator the walk stops at the end of the bytes read and keeps its rows.
    const struct
    {
        const char* name;
        std::vector<uint8_t> log;
        // Counts data rows; the check below adds one for the header.
        size_t counters;
    } ends[] = {{"a counter in every word pair to the last byte", unterminated, 127},
                {"a last value that would run past the log", truncatedValue, 126}};
    for (const auto& c : ends)
    {
        ParentedDrive drive(Kind::Ata, PRODUCTS::Belvorn);
        drive.drive.ata->SetGeneralLog(0x11, c.log);
        PhyCountersParser parser(&drive.drive);
        EXPECT_TRUE(parser.Execute()) << c.name;
        EXPECT_EQ(parser.GetStatus(), 0) << c.name;
        EXPECT_EQ(Rows(*parser.GetTable()).size(), 1u + c.counters) << c.name;
    }
}

TEST(PhyCounterWalk, LogBytesAreTheBytesRead)
{
    ParentedDrive drive(Kind::Ata, PRODUCTS::Belvorn);
    // Both the attribute and the simulated drive say 4096, so a length derived from either sector
    // size would show up as 4096 in the check below.
    drive.drive.Set(DevAttr::SectorSize, uint32_t{4096});
    drive.drive.ata->SetLogicalSectorSize(4096);
    drive.drive.ata->SetGeneralLog(0x11, PhyLog({0x01, 0x10, 0x05, 0x00}));
    PhyCountersParser parser(&drive.drive);
    ASSERT_TRUE(parser.Execute());
    uint32_t length = 0;
    const uint8_t* bytes = parser.GetLogBytes(length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, 512u); // one log page, whatever the logical sector size
    // Byte 4 is the low byte of the first descriptor, so the buffer starts at the top of the page
    // and keeps the four bytes ahead of the descriptors.
    EXPECT_EQ(bytes[4], 0x01);
}

TEST(PhyCounterCommandLine, ShowsTheTableOrEndsWithTheReason)
{
    const struct
    {
        const char* name;
        Kind kind;
        std::string product;
        // A null shape leaves the drive as the product and kind set it up.
        std::function<void(TestDrive&)> shape;
        int status;
    } cases[] = {
        {"SATA drive", Kind::Ata, PRODUCTS::Belvorn, nullptr, 0},
        {"maker's NVMe drive", Kind::Nvme, PRODUCTS::Merrowick, nullptr, 118},
        {"another maker's drive", Kind::Ata, PRODUCTS::Belvorn, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45},
        {"outside the SATA line", Kind::Ata, "Quenmark", nullptr, 118},
        {"disabled logical state", Kind::Ata, PRODUCTS::Belvorn,
         [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("locked")); }, 253},
        {"log read refused", Kind::Ata, PRODUCTS::Belvorn,
         [](TestDrive& d) {
             // The abort is tied to log 11h, so the drive still passes the earlier checks and the
             // 119 comes from the read itself.
             d.ata->AddReply({ReadLogExt, -1, 0x11}, QuillonTest::SimAtaReply::Abort());
         },
         119},
    };
    for (const auto& c : cases)
    {
        FrontEnd front({PhyRow}, c.kind, c.product);
        // The log is set first so that a shape can still change the drive afterwards. An NVMe
        // drive has no ata part, hence the null check.
        front.prepare = [&c](TestDrive& d) {
            if (d.ata != nullptr)
                d.ata->SetGeneralLog(0x11, PhyLog({0x01, 0x10, 0x05, 0x00}));
            if (c.shape)
                c.shape(d);
        };
        const RunResult run = front.Run({"-drive_serial", "TESTSN01", "-phy_counters"});
        EXPECT_EQ(run.status, c.status) << c.name;
        // The row has to appear exactly when the status is 0: a refused or failed run must not
        // print a table, and a good one must.
        const bool shown = run.output.find("| 0x001      | " + Icrc) != std::string::npos;
        EXPECT_EQ(shown, c.status == 0) << c.name << "\n" << run.output;
    }
    // No drive is selected here, which ends with 73.
    FrontEnd front({PhyRow});
    EXPECT_EQ(front.Run({"-phy_counters"}).status, 73);
}

TEST(PhyCounterMessages, RunnerFileReplyAndDescriptor)
{
    ParentedDrive drive(Kind::Ata, PRODUCTS::Belvorn);
    drive.drive.ata->SetGeneralLog(0x11, PhyLog({0x01, 0x10, 0x05, 0x00}));
    std::vector<DeviceManagement::Device*> devices{&drive.drive};

    const std::string path = ::testing::TempDir() + "quillon-phy-counters.csv";
    RunnerContext context;
    EXPECT_EQ(PhyCountersParser::Runner(devices, path, nullptr, &context, true), 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("0x001," + Icrc + ",5"), std::string::npos) << text.str();
    EXPECT_EQ(PhyCountersParser::Runner(devices, ::testing::TempDir() + "no/such/folder.csv", nullptr, &context, true),
              122);
    // With an empty path and the last argument false the runner has nowhere to put its result and
    // returns 246.
    EXPECT_EQ(PhyCountersParser::Runner(devices, "", nullptr, &context, false), 246);

    XmlMessaging::Message reply;
    // HandleMessage puts its list into this message, so it has to be attached before the calls.
    context.reply = &reply;
    // The same drive twice is enough, as the number of devices is what gets refused. The single
    // list counted below also shows that the refused call added nothing to the reply.
    std::vector<DeviceManagement::Device*> two{&drive.drive, &drive.drive};
    EXPECT_EQ(PhyCountersParser::HandleMessage(&context, nullptr, two), 246);
    EXPECT_EQ(PhyCountersParser::HandleMessage(&context, nullptr, devices), 0);
    ASSERT_EQ(reply.Lists.size(), 1u);
    EXPECT_EQ(reply.Lists[0]->GetProperty("name"), "PhyCounters");

    // The caller owns the returned descriptor, so it is held in a unique_ptr.
    std::unique_ptr<XmlMessaging::Object> descriptor(PhyCountersParser::GetMethodDescriptor(&drive.drive));
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetProperty("name"), "PhyCounters");
    EXPECT_EQ(descriptor->GetProperty("category"), "advanced");
    ParentedDrive nvme(Kind::Nvme, PRODUCTS::Merrowick);
    EXPECT_EQ(PhyCountersParser::GetMethodDescriptor(&nvme.drive), nullptr);
}

} // namespace
