/*
 * Runs the ATA, Tindrel ATA, NVMe and SCSI firmware download objects against simulated drives and
 * checks the commands that reach them. A test shapes a FwDrive, builds a download object on it,
 * hands over the image pointer and size, calls Execute, and then reads the status, the state and
 * the drive's journal of commands. Progress values, waits and command timeouts are reached through
 * static names shared by the cases, so they are started afresh before a run that checks them. The
 * expected values stand in case tables, one row for each drive shape or image size.
 */
#include "FirmwareTestSupport.h"
#include "cli/FeatureCallbacks.h"
#include "features/maintenance/SendFirmware_ATA.h"
#include "features/maintenance/SendFirmware_ATA_Tindrel.h"
#include "features/maintenance/SendFirmware_NVMe.h"
#include "features/maintenance/SendFirmware_SCSI.h"

using namespace FirmwareTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimNvmeReply;
using QuillonTest::SimScsiReply;

namespace
{

constexpr uint8_t DownloadMicrocode = 0x92;
constexpr uint8_t Smart = 0xB0;
constexpr uint8_t Standby = 0xE0;

// The list is a function-local static because the recording lambda captures nothing and needs some
// place to write that outlives the call.
std::vector<int32_t>& Progress()
{
    static std::vector<int32_t> values;
    return values;
}

// Clears the shared list before handing out the table, so the values of one run have to be read
// before the next recorder is made. The context argument is ignored, since the list is reached
// through Progress().
FeatureCallbacks ProgressRecorder()
{
    Progress().clear();
    FeatureCallbacks table;
    table.onProgress = [](void*, int32_t percent) { Progress().push_back(percent); };
    return table;
}

// One DOWNLOAD MICROCODE command in decoded form; both numbers count 512-byte blocks.
struct Segment
{
    uint16_t blocks;
    uint32_t offset;
    bool operator==(const Segment&) const = default;
};

// Rebuilds the block count and offset from the taskfile registers. Count holds the low byte of the
// length and LbaLow the high byte, so 256 blocks arrive as Count 0 and LbaLow 1. The offset has 20
// bits: LbaMid, LbaHigh and the low four bits of Device, and the 0xF mask keeps the other Device
// bits out of it.
std::vector<Segment> Segments(const std::vector<SimCommand>& commands)
{
    std::vector<Segment> segments;
    for (const SimCommand& command : commands)
    {
        const auto current = command.Current();
        segments.push_back({static_cast<uint16_t>(current.Count | (current.LbaLow << 8)),
                            static_cast<uint32_t>(current.LbaMid | (current.LbaHigh << 8) | ((current.Device & 0xFu) << 16))});
    }
    return segments;
}

// ---- ATA ----

TEST(SendFirmwareAta, SegmentsOfWholeBlocksAssembleTheImage)
{
    struct Case
    {
        uint64_t size;
        std::vector<Segment> segments;
        // The values reported while segments go out, without the fixed ones before and after them.
        std::vector<int32_t> loopProgress;
    };
    // Sizes around a block and a segment boundary. 4095 and 4096 bytes both take 8 blocks, and
    // 4097 takes 9. The loop moves from 10 to 75 by the share of the image sent: with 257 blocks
    // the first segment gives 10 + 65 × 256/257 = 74.7, reported as 74, while three equal segments
    // give 31, 53 and 75.
    const std::vector<Case> cases = {
        {1, {{1, 0}}, {75}},
        {4095, {{8, 0}}, {75}},
        {4096, {{8, 0}}, {75}},
        {4097, {{9, 0}}, {75}},
        {512 * 256 + 1, {{256, 0}, {1, 256}}, {74, 75}},
        {3 * 256 * 512, {{256, 0}, {256, 256}, {256, 512}}, {31, 53, 75}},
    };
    SleepRecorder sleeps;
    for (const Case& test : cases)
    {
        FwDrive drive;
        FeatureCallbacks table = ProgressRecorder();
        SendFirmware_ATA download(&drive, &table);
        const std::vector<uint8_t> image = FirmwarePattern::Bytes(test.size);
        // The image is passed as a bare pointer with its size set separately, so both setters come
        // before Execute and the vector stays in scope for the whole run.
        download.SetImageData(image.data());
        download.SetImageSize(image.size());
        ASSERT_TRUE(download.Execute()) << test.size;
        const std::vector<SimCommand> sent = drive.Sent(DownloadMicrocode);
        EXPECT_EQ(Segments(sent), test.segments) << test.size;
        for (const SimCommand& command : sent)
        {
            EXPECT_EQ(command.Current().Features, 0x03) << "download with offsets";
            // The data sent is whole blocks whatever the image size: an image of 1 byte travels as
            // 512.
            EXPECT_EQ(command.dataOut.size(), (command.Current().Count | (command.Current().LbaLow << 8)) * 512u);
        }
        std::vector<uint8_t> assembled = Assemble(sent);
        // The three-iterator std::equal below has no end for its second range, so a short result
        // has to stop the test here before it is read past its end.
        ASSERT_GE(assembled.size(), image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), assembled.begin())) << test.size;
        // For 4097 bytes the 9 blocks hold 4608, so the last 511 have to be zero.
        EXPECT_TRUE(std::all_of(assembled.begin() + static_cast<long>(image.size()), assembled.end(),
                                [](uint8_t b) { return b == 0; }))
            << "the last segment is zero-padded";
        // Each run here reports 8 and 10 before the first segment and 85 and 87 after the last
        // one; the loop's own values go between them.
        std::vector<int32_t> expected{8, 10};
        expected.insert(expected.end(), test.loopProgress.begin(), test.loopProgress.end());
        expected.insert(expected.end(), {85, 87});
        EXPECT_EQ(Progress(), expected) << test.size;
    }
}

// The longest segment depends on how the drive is reached: 256 blocks on a plain drive, 255 for a
// RAID member under the LSI library, and a single block when the controller is in IDE mode.
TEST(SendFirmwareAta, SegmentLengthFollowsThePath)
{
    struct Case
    {
        const char* name;
        std::function<void(FwDrive&)> shape;
        std::vector<Segment> segments;
    };
    // 600 blocks split as 256 + 256 + 88, or as 255 + 255 + 90 with offsets 0, 255 and 510.
    const uint64_t size = 512 * 600;
    const std::vector<Case> cases = {
        {"plain", [](FwDrive&) {}, {{256, 0}, {256, 256}, {88, 512}}},
        {"LSI library RAID member",
         [](FwDrive& d) {
             SetAttribute(d, DevAttr::DriverManufacturer, std::string("LSI API"));
             SetAttribute(d, DevAttr::RAIDMember, true);
             d.ata->SetStrictTransfers(false);
         },
         {{255, 0}, {255, 255}, {90, 510}}},
        // The drive's 4096-byte sectors do not change the unit of the command's count and offset.
        {"4096-byte sectors",
         [](FwDrive& d) {
             // The attribute and the simulated drive both take the larger sector. Counting in that
             // unit would make 307200 bytes 75 sectors, but the expected segments still add up to
             // 600 blocks.
             SetAttribute(d, DevAttr::SectorSize, uint32_t{4096});
             d.ata->SetLogicalSectorSize(4096);
         },
         {{256, 0}, {256, 256}, {88, 512}}},
    };
    SleepRecorder sleeps;
    for (const Case& test : cases)
    {
        FwDrive drive;
        // The attributes are in place before the download object is built, because a new object
        // already holds a status that depends on them; a drive without download support gives 98
        // with no Execute.
        test.shape(drive);
        SendFirmware_ATA download(&drive, nullptr);
        const std::vector<uint8_t> image = FirmwarePattern::Bytes(size);
        download.SetImageData(image.data());
        download.SetImageSize(image.size());
        EXPECT_TRUE(download.Execute()) << test.name;
        EXPECT_EQ(Segments(drive.Sent(DownloadMicrocode)), test.segments) << test.name;
        const std::vector<uint8_t> assembled = Assemble(drive.Sent(DownloadMicrocode));
        EXPECT_TRUE(std::equal(image.begin(), image.end(), assembled.begin())) << test.name;
    }
    // IDE mode stands outside the table to use a smaller image: 600 blocks would take 600 commands
    // at one block each, while 1500 bytes round up to 3.
    FwDrive ide;
    SetAttribute(ide, DevAttr::ControllerIDEMode, true);
    SendFirmware_ATA download(&ide, nullptr);
    const std::vector<uint8_t> image = FirmwarePattern::Bytes(1500);
    download.SetImageData(image.data());
    download.SetImageSize(image.size());
    EXPECT_TRUE(download.Execute());
    EXPECT_EQ(Segments(ide.Sent(DownloadMicrocode)), (std::vector<Segment>{{1, 0}, {1, 1}, {1, 2}}));
}

TEST(SendFirmwareAta, PreparationSequenceAndFailures)
{
    struct Case
    {
        const char* name;
        std::function<void(FwDrive&)> shape;
        // The result and the status are separate outcomes. In the last row Execute returns true
        // and the status is still 84.
        bool result;
        FeatureStatus status;
        // Command codes with the SMART subcommand folded in: D8 enable, D9 disable.
        std::vector<uint16_t> sequence;
        // The settling wait of 5 follows an attempted download, even one that was refused. It is
        // missing where the run ended during preparation.
        std::vector<int32_t> waits;
    };
    // SMART commands share one opcode, so the subcommand is added as the low byte to tell enable
    // from disable in a sequence.
    constexpr uint16_t En = 0xB0D8, Dis = 0xB0D9, Sb = 0xE0, Dl = 0x92;
    const std::vector<Case> cases = {
        {"SMART reported on", [](FwDrive& d) { SetAttribute(d, DevAttr::SMARTEnabled, true); }, true, 1,
         {Dis, Sb, Dl, Sb, En}, {5}},
        {"SMART reported off", [](FwDrive&) {}, true, 1, {En, Sb, Dl, Sb, En}, {5}},
        {"behind an LSI controller", [](FwDrive& d) { SetAttribute(d, DevAttr::LSI, true); }, true, 1, {Dl}, {5}},
        {"a RAID member", [](FwDrive& d) { SetAttribute(d, DevAttr::RAIDMember, true); }, true, 1, {Dl}, {5}},
        {"SMART disable refused",
         [](FwDrive& d) {
             // A drive that reports SMART on is first told to disable it. When that is refused the
             // run ends with 85 after this one command: no standby, no download and no SMART
             // enable to close.
             SetAttribute(d, DevAttr::SMARTEnabled, true);
             d.ata->AddReply({Smart, 0xD9}, SimAtaReply::Abort());
         },
         false, 85, {Dis}, {}},
        {"SMART enable refused before", [](FwDrive& d) { d.ata->AddReply({Smart, 0xD8}, SimAtaReply::Abort(), true); },
         false, 84, {En}, {}},
        {"standby refused", [](FwDrive& d) { d.ata->AddReply({Standby}, SimAtaReply::Abort()); }, false, 86,
         {En, Sb, En}, {}},
        {"a segment refused: the closing steps still run",
         [](FwDrive& d) { d.ata->AddReply({DownloadMicrocode}, SimAtaReply::Abort()); }, false, 19,
         {En, Sb, Dl, Sb, En}, {5}},
        {"the closing SMART enable refused: 84, the download stands",
         [](FwDrive& d) {
             // This abort has no once-only flag, so it stays in place and meets the closing
             // enable.
             d.ata->AddReply({Smart, 0xD8}, SimAtaReply::Abort());
             // Replies are tried newest first and the flag spends this one after a single use. The
             // opening enable therefore succeeds, and the closing one falls through to the abort
             // added before it.
             d.ata->AddReply({Smart, 0xD8}, SimAtaReply{}, true);
         },
         true, 84, {En, Sb, Dl, Sb, En}, {5}},
    };
    for (const Case& test : cases)
    {
        // The recorder belongs to one case, because the expected waits are those of a single run.
        SleepRecorder sleeps;
        FwDrive drive;
        test.shape(drive);
        SendFirmware_ATA download(&drive, nullptr);
        // 700 bytes make 2 blocks and so one segment, which is why no sequence holds more than one
        // download command.
        const std::vector<uint8_t> image = FirmwarePattern::Bytes(700);
        download.SetImageData(image.data());
        download.SetImageSize(image.size());
        EXPECT_EQ(download.Execute(), test.result) << test.name;
        EXPECT_EQ(download.GetStatus(), test.status) << test.name;
        std::vector<uint16_t> sequence;
        for (const SimCommand& command : *drive.journal)
        {
            const uint8_t code = command.Opcode();
            // SMART with subcommand D9h becomes B0D9h; other opcodes go in unchanged, so a
            // download stays 92h.
            sequence.push_back(code == Smart ? static_cast<uint16_t>(0xB000 | command.Current().Features) : code);
        }
        EXPECT_EQ(sequence, test.sequence) << test.name;
        EXPECT_EQ(SleepRecorder::waits(), test.waits) << test.name;
    }
}

TEST(SendFirmwareAta, ReadinessCancelAndTindrel)
{
    FwDrive without;
    without.GetAttributes()->Add(new Attribute(DevAttr::DownloadMicrocodePossible, false));
    // The status is read from an object that was never executed: a drive marked as unable to take
    // the download is already turned down with 98, and the Tindrel variant does the same.
    EXPECT_EQ(SendFirmware_ATA(&without, nullptr).GetStatus(), 98);
    EXPECT_EQ(SendFirmware_ATA_Tindrel(&without, nullptr).GetStatus(), 98);

    SleepRecorder sleeps;
    // A cancel seen before the download enables SMART again even where nothing was prepared.
    FwDrive lsi;
    SetAttribute(lsi, DevAttr::LSI, true);
    // The callback answers yes from the first time it is asked, so the cancel is seen before a
    // segment can go out.
    FeatureCallbacks cancel;
    cancel.isCanceled = [](void*) { return true; };
    SendFirmware_ATA canceled(&lsi, &cancel);
    const std::vector<uint8_t> image = FirmwarePattern::Bytes(600);
    canceled.SetImageData(image.data());
    canceled.SetImageSize(image.size());
    EXPECT_FALSE(canceled.Execute());
    EXPECT_EQ(canceled.GetStatus(), 2);
    // State 2 does not tell a cancel from a success, since the accepted Tindrel download below
    // also ends in it. Status 2 is what marks the cancel.
    EXPECT_EQ(canceled.GetState(), 2);
    EXPECT_EQ(lsi.Opcodes(), (std::vector<uint8_t>{Smart}));

    // The reply is keyed on opcode and subcommand 07h, so the refusal meets the closing command
    // while the ordinary segment with subcommand 03h is accepted.
    for (bool refused : {false, true})
    {
        FwDrive tindrel;
        if (refused)
            tindrel.ata->AddReply({DownloadMicrocode, 0x07}, SimAtaReply::Abort());
        SendFirmware_ATA_Tindrel download(&tindrel, nullptr);
        download.SetImageData(image.data());
        download.SetImageSize(image.size());
        EXPECT_EQ(download.Execute(), !refused);
        const std::vector<SimCommand> sent = tindrel.Sent(DownloadMicrocode);
        // 600 bytes fit one segment, and the family's closing command makes the second. The
        // assertion also guards the back() call below.
        ASSERT_EQ(sent.size(), 2u);
        const SimCommand& extra = sent.back();
        EXPECT_EQ(extra.Current().Features, 0x07);
        EXPECT_EQ(extra.Current().Count, 1);
        // The family's offset value fits in 16 bits and is compared through LbaMid and LbaHigh
        // alone.
        EXPECT_EQ(extra.Current().LbaMid | (extra.Current().LbaHigh << 8),
                  SendFirmware_ATA_Tindrel::ExtraDownloadOffset);
        // The closing command carries the first 512 bytes of the image again, not the data that
        // follows the last segment.
        EXPECT_EQ(extra.dataOut, std::vector<uint8_t>(image.begin(), image.begin() + 512));
        // Refusing the closing command fails the whole download, although the image itself had
        // been accepted.
        EXPECT_EQ(download.GetStatus(), refused ? 19 : 1);
        EXPECT_EQ(download.GetState(), refused ? 1 : 2);
    }
}

// ---- Every protocol refuses an image it cannot send whole, before any command ----

TEST(SendFirmwareImages, EmptyOrOversizedImagesSendNothing)
{
    SleepRecorder sleeps;
    // The oversized rows claim far more than these 16 bytes, so the size has to be refused before
    // the data is read.
    const std::vector<uint8_t> small = FirmwarePattern::Bytes(16);
    struct Case
    {
        const char* name;
        Protocol protocol;
        const uint8_t* data;
        uint64_t size;
    };
    // In the ATA row the last segment would start at block 100000h, which needs 21 bits. In the
    // SCSI row the last piece would start at byte 1000000h, which needs 25. The NVMe row puts its
    // last byte beyond dword 100000000h.
    const std::vector<Case> cases = {
        {"ATA, 0 bytes", Protocol::Ata, small.data(), 0},
        {"NVMe, 0 bytes", Protocol::Nvme, small.data(), 0},
        {"SCSI, 0 bytes", Protocol::Scsi, small.data(), 0},
        {"ATA, no data", Protocol::Ata, nullptr, 16},
        // Past the 20-bit block offset, the 32-bit dword offset and the 24-bit byte offset.
        {"ATA, offset past 20 bits", Protocol::Ata, small.data(), (0x100000ull + 1) * 512},
        {"NVMe, offset past 32 bits", Protocol::Nvme, small.data(), (0x100000000ull + 1024) * 4 + 1},
        {"SCSI, offset past 24 bits", Protocol::Scsi, small.data(), 0x1000000ull + 1},
    };
    for (const Case& test : cases)
    {
        FwDrive drive(test.protocol);
        std::unique_ptr<SendFirmware> download;
        if (test.protocol == Protocol::Ata)
            download = std::make_unique<SendFirmware_ATA>(&drive, nullptr);
        else if (test.protocol == Protocol::Nvme)
            download = std::make_unique<SendFirmware_NVMe>(&drive, nullptr);
        else
            download = std::make_unique<SendFirmware_SCSI>(&drive, nullptr);
        download->SetImageData(test.data);
        download->SetImageSize(test.size);
        EXPECT_FALSE(download->Execute()) << test.name;
        EXPECT_EQ(download->GetStatus(), 10) << test.name;
        // The empty journal shows that not even the preparing commands, such as the SMART ones on
        // ATA, went out.
        EXPECT_TRUE(drive.journal->empty()) << test.name;
    }
    FwDrive ata;
    // Asking the limit directly checks both sides of it without a 512 MiB image. At exactly
    // 100000h blocks the last 256 start at FFF00h; one byte more needs a segment at 100000h.
    const SendFirmware_ATA probe(&ata, nullptr);
    EXPECT_TRUE(probe.FitsAtaOffsets(0x100000ull * 512)) << "last segment at block FFF00h";
    EXPECT_FALSE(probe.FitsAtaOffsets(0x100000ull * 512 + 1));
}

// ---- NVMe ----

TEST(SendFirmwareNvme, PiecesCommitResetAndTimeout)
{
    SleepRecorder sleeps;
    struct Case
    {
        uint64_t size;
        std::vector<std::pair<uint32_t, uint32_t>> pieces; // cdw10, cdw11
        std::vector<int32_t> progress;
    };
    // Sizes are rounded up to whole dwords and the length goes out as dwords minus one. 4097 bytes
    // are 1025 dwords: a piece of 1024 (3FFh) and a piece of 1 (0) at dword 1024. 5 bytes are 2
    // dwords, sent as 1. With two pieces the first reports 5 + 85/2, cut to 47.
    const std::vector<Case> cases = {
        {4097, {{0x3FF, 0}, {0, 1024}}, {47, 90}},
        {4096, {{0x3FF, 0}}, {90}},
        {5, {{1, 0}}, {90}},
    };
    for (const Case& test : cases)
    {
        FwDrive drive(Protocol::Nvme);
        // A value other than the 200 used during the download, so that putting it back can be
        // seen.
        drive.SetTimeout(7);
        FeatureCallbacks table = ProgressRecorder();
        SendFirmware_NVMe download(&drive, &table);
        const std::vector<uint8_t> image = FirmwarePattern::Bytes(test.size);
        download.SetImageData(image.data());
        download.SetImageSize(image.size());
        // The timeouts are shared by the drives of all cases, so the ones left by an earlier run
        // are dropped just before this one.
        FwDrive::timeouts.clear();
        ASSERT_TRUE(download.Execute()) << test.size;
        EXPECT_EQ(download.GetStatus(), 1);
        std::vector<std::pair<uint32_t, uint32_t>> pieces;
        std::vector<uint8_t> assembled;
        for (const SimCommand& piece : drive.Sent(0x11))
        {
            pieces.emplace_back(piece.Nvme().cdw10, piece.Nvme().cdw11);
            assembled.insert(assembled.end(), piece.dataOut.begin(), piece.dataOut.end());
        }
        EXPECT_EQ(pieces, test.pieces) << test.size;
        ASSERT_EQ(assembled.size() % 4, 0u);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), assembled.begin())) << test.size;
        EXPECT_TRUE(std::all_of(assembled.begin() + static_cast<long>(image.size()), assembled.end(),
                                [](uint8_t b) { return b == 0; }));
        const std::vector<SimCommand> commits = drive.Sent(0x10);
        ASSERT_EQ(commits.size(), 1u);
        // Slot 1 and action 1 combine as 1 << 3 | 1 = 9.
        EXPECT_EQ(commits[0].Nvme().cdw10, 0x09u) << "slot 1, commit action 1";
        // The last command comes after the reset and checks that the controller answers again, so
        // the run does not end with the commit.
        EXPECT_EQ(drive.Opcodes().back(), 0x06) << "Identify after the reset";
        EXPECT_EQ(drive.adapter.resets, 1);
        EXPECT_EQ(Progress(), test.progress) << test.size;
        for (int32_t timeout : FwDrive::timeouts)
            EXPECT_EQ(timeout, 200);
        EXPECT_EQ(drive.GetTimeout(), 7) << "restored";
        EXPECT_TRUE(SleepRecorder::waits().empty()) << "a controller that answers at once is not waited for";
    }
}

TEST(SendFirmwareNvme, CommitFailuresResetPollAndRestoredTimeout)
{
    struct Case
    {
        const char* name;
        std::string product;
        std::function<void(FwDrive&)> shape;
        bool result;
        // The number of waits while polling the controller after the reset.
        size_t waits;
    };
    const std::vector<Case> cases = {
        {"Garrow, activation needs a subsystem reset", "Garrow",
         [](FwDrive& d) { d.nvme->AddReply({false, 0x10}, SimNvmeReply::Status(1, 0x10)); }, true, 0},
        {"the same on another product", "Fannock",
         [](FwDrive& d) { d.nvme->AddReply({false, 0x10}, SimNvmeReply::Status(1, 0x10)); }, false, 0},
        {"Garrow, another commit error", "Garrow",
         [](FwDrive& d) { d.nvme->AddReply({false, 0x10}, SimNvmeReply::Status(1, 0x07)); }, false, 0},
        {"a refused piece", "",
         [](FwDrive& d) { d.nvme->AddReply({false, 0x11}, SimNvmeReply::Status(0, 0x02)); }, false, 0},
        {"two Identify failures after the reset", "",
         [](FwDrive& d) {
             // Each once-only failure costs one wait, and the third Identify succeeds, which gives
             // the 2 waits expected below. Without the flag the failure would persist, as in the
             // next row, where polling gives up after 200.
             d.nvme->AddReply({false, 0x06, 1}, SimNvmeReply::Fail(-5), true);
             d.nvme->AddReply({false, 0x06, 1}, SimNvmeReply::Fail(-5), true);
         },
         true, 2},
        {"a controller that never answers", "",
         [](FwDrive& d) { d.nvme->AddReply({false, 0x06, 1}, SimNvmeReply::Fail(-5)); }, false, 200},
        {"a refused adapter reset", "", [](FwDrive& d) { d.adapter.resetResult = 3; }, false, 0},
    };
    for (const Case& test : cases)
    {
        SleepRecorder sleeps;
        FwDrive drive(Protocol::Nvme);
        // An empty product in the table means that the attribute is not set at all.
        if (!test.product.empty())
            SetAttribute(drive, DevAttr::Product, test.product);
        test.shape(drive);
        drive.SetTimeout(9);
        SendFirmware_NVMe download(&drive, nullptr);
        // 8192 bytes make two pieces, so the refused piece row can show that the second one is not
        // sent.
        const std::vector<uint8_t> image = FirmwarePattern::Bytes(8192);
        download.SetImageData(image.data());
        download.SetImageSize(image.size());
        EXPECT_EQ(download.Execute(), test.result) << test.name;
        EXPECT_EQ(download.GetStatus(), test.result ? 1 : 19) << test.name;
        EXPECT_EQ(SleepRecorder::waits().size(), test.waits) << test.name;
        EXPECT_EQ(drive.GetTimeout(), 9) << test.name << ": timeout restored";
        // These extra checks are tied to the text of the case name; renaming the row without
        // changing this line would skip them silently.
        if (std::string(test.name) == "a refused piece")
        {
            EXPECT_EQ(drive.Sent(0x11).size(), 1u);
            EXPECT_TRUE(drive.Sent(0x10).empty()) << "nothing committed";
        }
    }
}

// ---- SCSI ----

TEST(SendFirmwareScsi, PiecesCarryTheirOffsetsAndExactLengths)
{
    struct Case
    {
        uint64_t size;
        std::vector<std::pair<uint32_t, uint32_t>> pieces; // offset, length
    };
    // 4097 bytes give a last piece of exactly 1 byte: unlike ATA and NVMe, nothing is padded here.
    for (const Case& test : std::vector<Case>{{4097, {{0, 4096}, {4096, 1}}},
                                              {4096, {{0, 4096}}},
                                              {3 * 4096, {{0, 4096}, {4096, 4096}, {8192, 4096}}}})
    {
        FwDrive drive(Protocol::Scsi);
        drive.SetTimeout(6);
        SendFirmware_SCSI download(&drive, nullptr);
        const std::vector<uint8_t> image = FirmwarePattern::Bytes(test.size);
        download.SetImageData(image.data());
        download.SetImageSize(image.size());
        FwDrive::timeouts.clear();
        ASSERT_TRUE(download.Execute());
        std::vector<std::pair<uint32_t, uint32_t>> pieces;
        // The extra 4096 bytes leave room for a whole piece starting at the very end of the image.
        std::vector<uint8_t> assembled(test.size + 4096, 0);
        for (const SimCommand& piece : drive.Sent(0x3B))
        {
            EXPECT_EQ(piece.Byte(1), 0x07);
            EXPECT_EQ(piece.Byte(2), 0x00);
            // Offset and length are 24-bit numbers with the high byte first, so 4096 is 00 10 00.
            const uint32_t offset = piece.Byte(3) << 16 | piece.Byte(4) << 8 | piece.Byte(5);
            const uint32_t length = piece.Byte(6) << 16 | piece.Byte(7) << 8 | piece.Byte(8);
            EXPECT_EQ(piece.dataOut.size(), length) << "data-out of exactly the parameter list length";
            // Each piece is placed by the offset in its own command and not simply appended, so a
            // wrong offset shows up as a wrong image.
            std::copy(piece.dataOut.begin(), piece.dataOut.end(), assembled.begin() + offset);
            pieces.emplace_back(offset, length);
        }
        EXPECT_EQ(pieces, test.pieces);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), assembled.begin()));
        for (int32_t timeout : FwDrive::timeouts)
            EXPECT_EQ(timeout, 200);
        EXPECT_EQ(drive.GetTimeout(), 6);
    }

    FwDrive drive(Protocol::Scsi);
    // The reply meant for the first piece is added first here and the refusal second, and both are
    // spent after one use.
    drive.scsi->AddReply({0x3B}, SimScsiReply::Good(), true);
    drive.scsi->AddReply({0x3B}, SimScsiReply::CheckCondition(0x05, 0x24, 0x00), true);
    // Newest first: the first piece meets the GOOD reply, the second the refusal.
    SendFirmware_SCSI download(&drive, nullptr);
    const std::vector<uint8_t> image = FirmwarePattern::Bytes(3 * 4096);
    download.SetImageData(image.data());
    download.SetImageSize(image.size());
    EXPECT_FALSE(download.Execute());
    EXPECT_EQ(download.GetStatus(), 19);
    EXPECT_EQ(download.GetState(), 1);
}

} // namespace
