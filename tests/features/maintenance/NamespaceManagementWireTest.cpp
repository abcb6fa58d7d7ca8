#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"

using namespace MaintenanceTest;

namespace
{

constexpr uint8_t Management = 0x0D;
constexpr uint8_t Attachment = 0x15;

// The 4096-byte namespace data structure a create carries, laid out from the Identify Namespace
// fields by hand: NSZE at 0, NCAP at 8, FLBAS at 26, DPS at 29, NMIC at 30, the rest zero.
std::vector<uint8_t> CreateData(uint64_t size, uint64_t capacity, uint8_t flbas, uint8_t dps, uint8_t nmic)
{
    std::vector<uint8_t> data(4096, 0);
    for (int i = 0; i < 8; ++i)
    {
        data[i] = static_cast<uint8_t>(size >> (8 * i));
        data[8 + i] = static_cast<uint8_t>(capacity >> (8 * i));
    }
    data[26] = flbas;
    data[29] = dps;
    data[30] = nmic;
    return data;
}

// A controller list of one identifier.
std::vector<uint8_t> ControllerList(uint16_t controller)
{
    std::vector<uint8_t> data(4096, 0);
    data[0] = 1;
    data[2] = static_cast<uint8_t>(controller);
    data[3] = static_cast<uint8_t>(controller >> 8);
    return data;
}

struct WireCase
{
    std::string name;
    std::vector<std::string> arguments;
    std::string answer;
    uint8_t opcode;
    uint32_t nsid;
    uint32_t cdw10;              // SEL in bits 3:0, every other bit reserved
    std::vector<uint8_t> data;   // the data-out, byte for byte; empty: the command carries no data
};

class NamespaceWire : public ::testing::TestWithParam<WireCase>
{
};

// One command per run, on the admin queue, with the NSID, the select value and the data the
// option stands for.
TEST_P(NamespaceWire, OpcodeNsidSelectAndData)
{
    const WireCase& c = GetParam();
    Kernel kernel;
    FrontEnd front(Kind::Nvme);
    front.prepare = [](TestDrive& drive)
    {
        drive.Set(DevAttr::NumLBAFormats, uint16_t{3});
        drive.Set(DevAttr::EndToEndDataProtCapabilities, int32_t{0x07});
    };
    const RunResult run = front.Run(c.arguments, c.answer);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<SimCommand> sent = WithOpcode(run.commands, Management);
    const std::vector<SimCommand> attachments = WithOpcode(run.commands, Attachment);
    sent.insert(sent.end(), attachments.begin(), attachments.end());
    ASSERT_EQ(sent.size(), 1u);
    const SimCommand& command = sent.front();
    EXPECT_EQ(command.route, QuillonTest::SimRoute::NvmeAdmin);
    EXPECT_EQ(command.Opcode(), c.opcode);
    EXPECT_EQ(command.Nvme().nsid, c.nsid);
    EXPECT_EQ(command.Nvme().cdw10, c.cdw10);
    EXPECT_EQ(command.Nvme().cdw11, 0u);
    if (c.data.empty())
    {
        // A delete carries nothing but zeros, whatever length travels.
        for (size_t i = 0; i < command.dataOut.size(); ++i)
            ASSERT_EQ(command.dataOut[i], 0) << "byte " << i;
    }
    else
    {
        EXPECT_EQ(FirstDifference(command.dataOut, c.data), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NamespaceWire,
    ::testing::Values(
        WireCase{"create size only", {"-create_namespace", "12345"}, "", Management, 0, 0,
                 CreateData(12345, 12345, 0, 0, 0)},
        // Distinct values in every field, so that no two can trade places unseen.
        WireCase{"create every field", {"-create_namespace", "1099511627781", "3", "2", "1"}, "", Management, 0, 0,
                 CreateData(0x10000000005ull, 0x10000000005ull, 3, 2, 1)},
        WireCase{"create pi 1 private", {"-create_namespace", "65536", "2", "1", "0"}, "", Management, 0, 0,
                 CreateData(65536, 65536, 2, 1, 0)},
        WireCase{"delete forced", {"-delete_namespace", "5", "-force"}, "", Management, 5, 1, {}},
        WireCase{"delete confirmed", {"-delete_namespace", "1"}, "y\n", Management, 1, 1, {}},
        WireCase{"delete every namespace", {"-delete_namespace", "4294967295", "-force"}, "", Management,
                 0xFFFFFFFFu, 1, {}},
        WireCase{"attach", {"-attach_namespace", "3", "7"}, "", Attachment, 3, 0, ControllerList(7)},
        WireCase{"attach controller 0", {"-attach_namespace", "2", "0"}, "", Attachment, 2, 0, ControllerList(0)},
        WireCase{"detach", {"-detach_namespace", "3", "258"}, "", Attachment, 3, 1, ControllerList(0x0102)},
        WireCase{"detach highest controller", {"-detach_namespace", "4", "65535"}, "", Attachment, 4, 1,
                 ControllerList(0xFFFF)}),
    CaseName<WireCase>);

// Size and capacity are two fields: the command line sends the same number in both, so only a
// direct call shows which goes where.
TEST(NamespaceWireOperations, CreateKeepsSizeAndCapacityApart)
{
    Kernel kernel;
    TestDrive drive(Kind::Nvme);
    drive.nvme->AddReply({false, Management, 0}, SimNvmeReply::Result(9));
    NamespaceManagement feature(&drive, nullptr);
    ASSERT_EQ(feature.GetStatus(), 1);
    ASSERT_EQ(feature.createNamespace(0x0102030405060708ull, 0x1112131415161718ull, 4, 3, 1), 0);
    EXPECT_EQ(feature.GetCreatedNamespaceId(), 9);
    const SimCommand& sent = drive.nvme->Last();
    EXPECT_EQ(sent.Opcode(), Management);
    EXPECT_EQ(sent.Nvme().nsid, 0u);
    EXPECT_EQ(sent.Nvme().cdw10, 0u);
    EXPECT_EQ(FirstDifference(sent.dataOut, CreateData(0x0102030405060708ull, 0x1112131415161718ull, 4, 3, 1)), "");
}

TEST(NamespaceWireOperations, DeleteAndAttachmentCalledDirectly)
{
    Kernel kernel;
    struct Case
    {
        std::string name;
        std::function<int(NamespaceManagement&)> call;
        uint8_t opcode;
        uint32_t nsid;
        uint32_t cdw10;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"delete 9", [](NamespaceManagement& f) { return f.deleteNamespace(9); }, Management, 9, 1, {}},
        {"attach 6 to 0x1234", [](NamespaceManagement& f) { return f.namespaceAttachment(6, 0x1234, true); },
         Attachment, 6, 0, ControllerList(0x1234)},
        {"detach 6 from 0x1234", [](NamespaceManagement& f) { return f.namespaceAttachment(6, 0x1234, false); },
         Attachment, 6, 1, ControllerList(0x1234)},
    };
    for (const Case& c : cases)
    {
        TestDrive drive(Kind::Nvme);
        NamespaceManagement feature(&drive, nullptr);
        ASSERT_EQ(feature.GetStatus(), 1) << c.name;
        EXPECT_EQ(c.call(feature), 0) << c.name;
        ASSERT_EQ(drive.nvme->CommandCount(), 1u) << c.name;
        const SimCommand& sent = drive.nvme->Last();
        EXPECT_EQ(sent.Opcode(), c.opcode) << c.name;
        EXPECT_EQ(sent.Nvme().nsid, c.nsid) << c.name;
        EXPECT_EQ(sent.Nvme().cdw10, c.cdw10) << c.name;
        if (c.data.empty())
        {
            for (uint8_t byte : sent.dataOut)
                ASSERT_EQ(byte, 0) << c.name;
        }
        else
        {
            EXPECT_EQ(FirstDifference(sent.dataOut, c.data), "") << c.name;
        }
    }
}

} // namespace
