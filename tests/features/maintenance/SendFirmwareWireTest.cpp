// What each firmware download object puts on the wire, piece by piece, and where it stops: a
// refused piece, a cancel between ATA segments, and the progress values reported on the way.

#include <algorithm>
#include <fstream>

#include "FirmwareTestSupport.h"
#include "cli/FeatureCallbacks.h"
#include "features/maintenance/FirmwareUpdate.h"
#include "features/maintenance/SendFirmware_ATA.h"
#include "features/maintenance/SendFirmware_ATA_Tindrel.h"
#include "features/maintenance/SendFirmware_NVMe.h"
#include "features/maintenance/SendFirmware_SCSI.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
#include "devicemanagement/commands/CommandPath_SCSI.h"
#include "support/CapturedLog.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/FakeSatDevice.h"

using namespace FirmwareTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimNvmeReply;
using QuillonTest::SimScsiReply;

namespace
{

// The opcode values are written out here as literals, so the expected commands do not depend on
// the constants of the code under test.
constexpr uint8_t DownloadMicrocode = 0x92;
constexpr uint8_t FirmwareImageDownload = 0x11;
constexpr uint8_t FirmwareCommit = 0x10;
constexpr uint8_t Identify = 0x06;
constexpr uint8_t WriteBuffer = 0x3B;
constexpr uint32_t Block = 512;
// NVMe and SCSI images are both cut at this many bytes. On NVMe that is 1024 dwords, which is why
// offsets there advance by 400h.
constexpr uint32_t Piece = 4096;

// The callback table of one run: what it reported and whether it is asked to stop.
struct Observer
{
    // The table carries a pointer to this object as its context, and the two captureless lambdas
    // cast it back to reach the fields.
    Observer()
    {
        table.context = this;
        table.onProgress = [](void* self, int32_t percent) { static_cast<Observer*>(self)->progress.push_back(percent); };
        table.isCanceled = [](void* self) { return static_cast<Observer*>(self)->cancel; };
    }
    // A copy would hold a table whose context still points to the first object, so values would
    // land in the wrong list. Copying is therefore ruled out.
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    FeatureCallbacks table;
    std::vector<int32_t> progress;
    // Read anew whenever the download asks, so a watcher can turn it on in the middle of a run.
    bool cancel = false;
};

// Gives the one simulated drive behind a FwDrive through its common base. The SCSI pointer is used
// without a check once the other two are null, so one of the three has to be set.
QuillonTest::SimulatedDrive& Sim(FwDrive& drive)
{
    if (drive.ata != nullptr)
        return *drive.ata;
    if (drive.nvme != nullptr)
        return *drive.nvme;
    return *drive.scsi;
}

// Calls `act` with the running count each time a command with `opcode` reaches the drive, before
// the drive answers it; the journal goes on recording everything.
void OnEach(FwDrive& drive, uint8_t opcode, std::function<void(QuillonTest::SimulatedDrive&, size_t)> act)
{
    // The counter has to outlive this function and stay common to all copies of the watcher, so it
    // is shared and not captured as a plain number.
    auto seen = std::make_shared<size_t>(0);
    Sim(drive).SetWatcher([journal = drive.journal, seen, opcode, act](QuillonTest::SimulatedDrive& sim,
                                                                     const SimCommand& command) {
        // This watcher does the recording itself. Without these two lines the journal and the
        // timeout list would miss the commands of the run.
        journal->push_back(command);
        FwDrive::timeouts.push_back(sim.GetTimeout());
        // The count goes up before the call, so the first matching command is number 1.
        if (command.Opcode() == opcode)
            act(sim, ++*seen);
    });
}

// The drive refuses the k-th command with `opcode` as its protocol refuses one, and takes the others.
void RefuseNth(FwDrive& drive, uint8_t opcode, size_t k)
{
    // The refusal is added while the k-th command is being watched, before it is answered, so that
    // very command meets it. The reply is marked for one use, and a command sent after it would be
    // accepted; a download that wrongly went on would therefore show in the journal.
    OnEach(drive, opcode, [opcode, k](QuillonTest::SimulatedDrive& sim, size_t n) {
        if (n != k)
            return;
        // The concrete drive type decides the form of the refusal: an abort on ATA, an error
        // status on NVMe, and a check condition with sense 05h/24h/00h on SCSI.
        if (auto* ata = dynamic_cast<QuillonTest::SimAtaDrive*>(&sim))
            ata->AddReply({opcode}, SimAtaReply::Abort(), true);
        else if (auto* nvme = dynamic_cast<QuillonTest::SimNvmeDrive*>(&sim))
            nvme->AddReply({false, opcode}, SimNvmeReply::Status(1, 0x14), true);
        else if (auto* scsi = dynamic_cast<QuillonTest::SimScsiDrive*>(&sim))
            scsi->AddReply({opcode}, SimScsiReply::CheckCondition(0x05, 0x24, 0x00), true);
    });
}

// Keeps an image and the download object that reads it together, with pointer and size already
// set, so a test has only to call Execute.
template <class Download>
struct Loaded
{
    Loaded(DeviceManagement::Device& drive, uint64_t size, FeatureCallbacks* table)
        : image(FirmwarePattern::Bytes(size)), download(&drive, table)
    {
        download.SetImageData(image.data());
        download.SetImageSize(image.size());
    }
    // The order of these two members matters. The image is built before the download that receives
    // its address and destroyed after it.
    std::vector<uint8_t> image;
    Download download;
};

// The DOWNLOAD MICROCODE taskfile as sent.
struct Taskfile
{
    // The registers are kept raw and not decoded, so a bit in the wrong register is seen even
    // where the decoded count and offset would look right.
    uint8_t features, count, lbaLow, lbaMid, lbaHigh, device;
    bool operator==(const Taskfile&) const = default;
};

// Lets a failed comparison print readable registers. The unary plus turns each uint8_t into an
// int, which would otherwise print as a character, and std::dec undoes the hex setting that would
// stay on the stream.
std::ostream& operator<<(std::ostream& out, const Taskfile& t)
{
    return out << std::hex << "{F " << +t.features << " C " << +t.count << " L " << +t.lbaLow << " M " << +t.lbaMid
               << " H " << +t.lbaHigh << " D " << +t.device << "}" << std::dec;
}

std::vector<Taskfile> Taskfiles(const std::vector<SimCommand>& commands)
{
    std::vector<Taskfile> found;
    for (const SimCommand& command : commands)
    {
        const auto t = command.Current();
        found.push_back({t.Features, t.Count, t.LbaLow, t.LbaMid, t.LbaHigh, t.Device});
    }
    return found;
}

// Opcodes with the SMART subcommand folded in (B0D8 enable, B0D9 disable).
std::vector<uint16_t> AtaSequence(const FwDrive& drive)
{
    std::vector<uint16_t> sequence;
    for (const SimCommand& command : *drive.journal)
    {
        const uint8_t code = command.Opcode();
        sequence.push_back(code == 0xB0 ? static_cast<uint16_t>(0xB000 | command.Current().Features) : code);
    }
    return sequence;
}

constexpr uint16_t SmartOn = 0xB0D8, SmartOff = 0xB0D9, Standby = 0xE0, Dl = DownloadMicrocode;

// Wraps the expected download commands in the preparing ones. It starts with SMART disable, so it
// fits only drives set up with SMARTEnabled true. With closing set, standby and SMART enable
// follow: one segment then gives B0D9, E0, 92, E0, B0D8.
std::vector<uint16_t> Preparing(std::vector<uint16_t> middle, bool closing)
{
    std::vector<uint16_t> sequence{SmartOff, Standby};
    sequence.insert(sequence.end(), middle.begin(), middle.end());
    if (closing)
        sequence.insert(sequence.end(), {Standby, SmartOn});
    return sequence;
}

// Joins expected progress values in order, so a table row can be put together from fixed and
// varying parts.
std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts)
{
    std::vector<int32_t> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The first `count` values, which must not be more than the list holds. A count of 0 gives an
// empty list, as needed when the very first command is refused.
std::vector<int32_t> First(const std::vector<int32_t>& values, size_t count)
{
    return {values.begin(), values.begin() + static_cast<long>(count)};
}

// ---- ATA: the taskfile of each segment ----

TEST(SendFirmwareWire, AtaTaskfileOfEverySegment)
{
    SleepRecorder sleeps;
    struct Case
    {
        const char* name;
        bool lsiMember;
        uint64_t size;
        // Values stand in the order Features, Count, LBA low, mid, high and Device. The short last
        // segment of the plain drive is 4 blocks at offset 200h: Count 04h, LBA high 02h.
        std::vector<Taskfile> segments;
    };
    const std::vector<Case> cases = {
        // 516 blocks: 256 at 0, 256 at 256, 4 at 512. A count of 256 is 00h in Count, 01h in LBA low.
        {"plain drive, three segments", false, 2 * 256 * Block + 3 * Block + 7,
         {{0x03, 0x00, 0x01, 0x00, 0x00, 0x40}, {0x03, 0x00, 0x01, 0x00, 0x01, 0x40}, {0x03, 0x04, 0x00, 0x00, 0x02, 0x40}}},
        // 775 blocks in segments of 255: offsets 0, FFh, 1FEh, 2FDh.
        {"LSI library RAID member, four segments", true, 3 * 255 * Block + 10 * Block,
         {{0x03, 0xFF, 0x00, 0x00, 0x00, 0x40},
          {0x03, 0xFF, 0x00, 0xFF, 0x00, 0x40},
          {0x03, 0xFF, 0x00, 0xFE, 0x01, 0x40},
          {0x03, 0x0A, 0x00, 0xFD, 0x02, 0x40}}},
    };
    for (const Case& test : cases)
    {
        FwDrive drive;
        if (test.lsiMember)
        {
            SetAttribute(drive, DevAttr::DriverManufacturer, std::string("LSI API"));
            SetAttribute(drive, DevAttr::RAIDMember, true);
            drive.ata->SetStrictTransfers(false);
        }
        Loaded<SendFirmware_ATA> run(drive, test.size, nullptr);
        ASSERT_TRUE(run.download.Execute()) << test.name;
        const std::vector<SimCommand> sent = drive.Sent(DownloadMicrocode);
        EXPECT_EQ(Taskfiles(sent), test.segments) << test.name;
        for (const SimCommand& segment : sent)
        {
            // Count and LBA low together give the length, so the data has to match even where
            // Count alone reads 00h.
            const uint32_t blocks = segment.Current().Count | (segment.Current().LbaLow << 8);
            EXPECT_EQ(segment.dataOut.size(), blocks * Block) << test.name;
        }
    }

    // The fields of one command, over the whole width of the count and the 20-bit offset.
    struct Field
    {
        uint16_t blocks;
        uint32_t offset;
        Taskfile sent;
    };
    // Chosen so that each byte and nibble differs where it can. Offset ABCDEh puts DEh in LBA mid,
    // BCh in LBA high and Ah in the low half of Device, next to the 40h that is set in every row.
    // A count of 102h splits into 02h and 01h.
    const std::vector<Field> fields = {
        {1, 0, {0x03, 0x01, 0x00, 0x00, 0x00, 0x40}},
        {256, 0x10000, {0x03, 0x00, 0x01, 0x00, 0x00, 0x41}},
        {0x0102, 0x00305, {0x03, 0x02, 0x01, 0x05, 0x03, 0x40}},
        {1, 0xABCDE, {0x03, 0x01, 0x00, 0xDE, 0xBC, 0x4A}},
        {255, 0xFFFFF, {0x03, 0xFF, 0x00, 0xFF, 0xFF, 0x4F}},
    };
    for (const Field& field : fields)
    {
        FwDrive drive;
        SendFirmware_ATA download(&drive, nullptr);
        std::vector<uint8_t> segment(field.blocks * Block, 0x5A);
        // Calling the segment method directly leaves out preparation, padding and the loop, so
        // exactly one command is expected in the journal.
        EXPECT_TRUE(download.DownloadSegment(segment.data(), field.blocks, field.offset));
        ASSERT_EQ(drive.journal->size(), 1u);
        EXPECT_EQ(Taskfiles(*drive.journal), std::vector<Taskfile>{field.sent}) << field.blocks << "@" << field.offset;
        EXPECT_EQ(drive.journal->front().Opcode(), DownloadMicrocode);
        EXPECT_EQ(drive.journal->front().dataOut, segment);
    }

    // The Tindrel family's closing command: subcommand 07h, one block, the family's offset value.
    FwDrive tindrel;
    // 1025 bytes round up to 3 blocks, which is the count in the ordinary segment expected below.
    Loaded<SendFirmware_ATA_Tindrel> run(tindrel, 2 * Block + 1, nullptr);
    ASSERT_TRUE(run.download.Execute());
    // The value is taken from the class and split into low and high byte, so the expectation
    // follows the constant if it changes.
    const uint16_t extra = SendFirmware_ATA_Tindrel::ExtraDownloadOffset;
    EXPECT_EQ(Taskfiles(tindrel.Sent(DownloadMicrocode)),
              (std::vector<Taskfile>{{0x03, 0x03, 0x00, 0x00, 0x00, 0x40},
                                     {0x07, 0x01, 0x00, static_cast<uint8_t>(extra), static_cast<uint8_t>(extra >> 8),
                                      0x40}}));
}

// ---- ATA: a refused segment, a cancel between segments ----

// Four whole segments of 256 blocks: the loop reports 26, 42, 58, 75.
const std::vector<int32_t> FourSegmentSteps{26, 42, 58, 75};
// 524288 bytes. Each segment is a quarter of the image and adds 65/4 = 16.25 to the starting 10,
// and the sums are cut to whole numbers.
constexpr uint64_t FourSegments = 4 * 256 * Block;

TEST(SendFirmwareWire, AtaRefusedSegmentIsTheLastOneSent)
{
    // Each of the four positions is tried, so a refusal is met at the first segment, in the middle
    // and at the last.
    for (size_t k = 1; k <= 4; ++k)
    {
        SleepRecorder sleeps;
        FwDrive drive;
        // Makes the sequence start with SMART disable, as Preparing() expects.
        SetAttribute(drive, DevAttr::SMARTEnabled, true);
        RefuseNth(drive, DownloadMicrocode, k);
        Observer observer;
        Loaded<SendFirmware_ATA> run(drive, FourSegments, &observer.table);
        EXPECT_FALSE(run.download.Execute()) << k;
        EXPECT_EQ(run.download.GetStatus(), 19) << k;
        EXPECT_EQ(run.download.GetState(), 1) << k;
        // Segments 1..k went out, in order; the closing steps still run after the refusal.
        EXPECT_EQ(AtaSequence(drive), Preparing(std::vector<uint16_t>(k, Dl), true)) << k;
        // LBA high alone identifies a segment here, because the offsets 0, 100h, 200h and 300h
        // leave the other offset bits at zero.
        std::vector<uint8_t> offsets;
        for (const Taskfile& segment : Taskfiles(drive.Sent(DownloadMicrocode)))
            offsets.push_back(segment.lbaHigh);
        std::vector<uint8_t> expectedOffsets;
        for (size_t i = 0; i < k; ++i)
            expectedOffsets.push_back(static_cast<uint8_t>(i)); // 256 blocks each: offset i × 100h
        EXPECT_EQ(offsets, expectedOffsets) << k;
        // The refused segment adds no value of its own, but the closing 85 and 87 still come. For
        // k = 3 the list is 8, 10, 26, 42, 85, 87.
        EXPECT_EQ(observer.progress, Join({{8, 10}, First(FourSegmentSteps, k - 1), {85, 87}})) << k;
        // The wait of 5 takes place after a refusal as well.
        EXPECT_EQ(SleepRecorder::waits(), std::vector<int32_t>{5}) << k;
    }
}

TEST(SendFirmwareWire, AtaCancelBetweenSegmentsSendsNoFurtherSegment)
{
    struct Case
    {
        size_t k; // the cancel is asked for while segment k is under way
        bool lsi;
        std::vector<uint16_t> sequence;
    };
    // With k = 4 the whole image has gone out and the run still counts as canceled, because the
    // callback is asked once more after the last segment.
    const std::vector<Case> cases = {
        {1, false, Preparing({Dl}, true)},
        {2, false, Preparing({Dl, Dl}, true)},
        {3, false, Preparing({Dl, Dl, Dl}, true)},
        // Seen after the last segment, too.
        {4, false, Preparing({Dl, Dl, Dl, Dl}, true)},
        // Behind an LSI controller nothing was prepared and nothing is restored.
        {2, true, {Dl, Dl}},
    };
    for (const Case& test : cases)
    {
        SleepRecorder sleeps;
        FwDrive drive;
        // Set for the LSI case too, where it must have no effect: the expected sequence there
        // holds no SMART command.
        SetAttribute(drive, DevAttr::SMARTEnabled, true);
        if (test.lsi)
            SetAttribute(drive, DevAttr::LSI, true);
        Observer observer;
        // The flag is raised while segment k is at the drive. That segment still completes, and
        // the cancel takes effect before another one is sent.
        OnEach(drive, DownloadMicrocode, [&observer, k = test.k](QuillonTest::SimulatedDrive&, size_t n) {
            if (n == k)
                observer.cancel = true;
        });
        Loaded<SendFirmware_ATA> run(drive, FourSegments, &observer.table);
        EXPECT_FALSE(run.download.Execute()) << test.k;
        EXPECT_EQ(run.download.GetStatus(), 2) << test.k;
        EXPECT_EQ(run.download.GetState(), 2) << test.k;
        EXPECT_EQ(AtaSequence(drive), test.sequence) << test.k;
        // Segment k was accepted, so its value is included, unlike after a refusal. The closing 85
        // and 87 are missing even where standby and SMART enable are sent: for k = 2 the list is
        // 8, 10, 26, 42.
        EXPECT_EQ(observer.progress, Join({{8, 10}, First(FourSegmentSteps, test.k)})) << test.k;
        EXPECT_TRUE(SleepRecorder::waits().empty()) << test.k << ": a canceled download does not settle";
    }
}

// ---- Progress of each download object ----

TEST(SendFirmwareWire, ProgressOfEachProtocol)
{
    SleepRecorder sleeps;
    struct Case
    {
        const char* name;
        Protocol protocol;
        bool lsi;
        uint64_t size;
        std::vector<int32_t> progress;
    };
    // An ATA drive behind LSI ends at 85 without the 87. NVMe counts pieces and not bytes: one
    // byte more than three pieces makes four, and the first value falls from 33 to 26, although
    // nearly a third of the image has been sent. SCSI reports nothing of its own.
    const std::vector<Case> cases = {
        {"ATA, 3 segments", Protocol::Ata, false, 3 * 256 * Block, {8, 10, 31, 53, 75, 85, 87}},
        {"ATA, 4 segments", Protocol::Ata, false, FourSegments - 1, {8, 10, 26, 42, 58, 75, 85, 87}},
        {"ATA behind LSI, 4 segments", Protocol::Ata, true, FourSegments, {8, 10, 26, 42, 58, 75, 85}},
        // 5 + 85/3 per piece, truncated: the third share lands just below 90, then 90.
        {"NVMe, 3 pieces", Protocol::Nvme, false, 3 * Piece, {33, 61, 89, 90}},
        {"NVMe, 4 pieces", Protocol::Nvme, false, 3 * Piece + 1, {26, 47, 68, 90}},
        {"SCSI, 3 pieces", Protocol::Scsi, false, 3 * Piece, {}},
        {"SCSI, 4 pieces", Protocol::Scsi, false, 4 * Piece, {}},
    };
    for (const Case& test : cases)
    {
        FwDrive drive(test.protocol);
        if (test.lsi)
            SetAttribute(drive, DevAttr::LSI, true);
        Observer observer;
        const std::vector<uint8_t> image = FirmwarePattern::Bytes(test.size);
        // Held through the common base, so the setters and Execute below are the same calls for
        // the three protocols.
        std::unique_ptr<SendFirmware> download;
        if (test.protocol == Protocol::Ata)
            download = std::make_unique<SendFirmware_ATA>(&drive, &observer.table);
        else if (test.protocol == Protocol::Nvme)
            download = std::make_unique<SendFirmware_NVMe>(&drive, &observer.table);
        else
            download = std::make_unique<SendFirmware_SCSI>(&drive, &observer.table);
        download->SetImageData(image.data());
        download->SetImageSize(image.size());
        EXPECT_TRUE(download->Execute()) << test.name;
        EXPECT_EQ(observer.progress, test.progress) << test.name;
    }
}

// ---- NVMe: NUMD and OFST of each piece, the commit, and a refused piece ----

TEST(SendFirmwareWire, NvmeDwordsOfEveryPieceAndTheCommit)
{
    SleepRecorder sleeps;
    struct Case
    {
        uint64_t size;
        std::vector<std::pair<uint32_t, uint32_t>> pieces; // CDW10 (dwords - 1), CDW11 (dword offset)
    };
    // 2 × 4096 + 6 bytes are 2049.5 dwords, rounded up to 2050. In the last row 400 bytes remain
    // after three pieces, which are 100 dwords and go out as 99.
    const std::vector<Case> cases = {
        // 2050 dwords: 1024, 1024, 2 (the last one padded).
        {2 * Piece + 6, {{0x3FF, 0}, {0x3FF, 0x400}, {0x001, 0x800}}},
        {4 * Piece, {{0x3FF, 0}, {0x3FF, 0x400}, {0x3FF, 0x800}, {0x3FF, 0xC00}}},
        {3 * Piece + 4 * 100, {{0x3FF, 0}, {0x3FF, 0x400}, {0x3FF, 0x800}, {99, 0xC00}}},
    };
    for (const Case& test : cases)
    {
        FwDrive drive(Protocol::Nvme);
        Loaded<SendFirmware_NVMe> run(drive, test.size, nullptr);
        ASSERT_TRUE(run.download.Execute()) << test.size;
        std::vector<std::pair<uint32_t, uint32_t>> pieces;
        for (const SimCommand& piece : drive.Sent(FirmwareImageDownload))
        {
            pieces.emplace_back(piece.Nvme().cdw10, piece.Nvme().cdw11);
            // The length field is one less than the number of dwords, so 3FFh stands for 1024 × 4
            // = 4096 bytes.
            EXPECT_EQ(piece.dataOut.size(), (piece.Nvme().cdw10 + 1) * 4) << test.size;
            const size_t start = piece.Nvme().cdw11 * 4u;
            // Only real image bytes are compared, not the padding. In the first row the last piece
            // starts at byte 8192 and carries 8 bytes, of which the image supplies 6.
            const size_t bytes = std::min<size_t>(piece.dataOut.size(), run.image.size() - start);
            EXPECT_TRUE(std::equal(piece.dataOut.begin(), piece.dataOut.begin() + static_cast<long>(bytes),
                                   run.image.begin() + static_cast<long>(start)))
                << test.size << " at dword " << piece.Nvme().cdw11;
        }
        EXPECT_EQ(pieces, test.pieces) << test.size;
        // Every piece, then one commit of slot 1 with action 1 (bits 2:0 and 5:3), then the poll.
        std::vector<uint8_t> order(test.pieces.size(), FirmwareImageDownload);
        // The order matters: a commit before the last piece would act on an incomplete image, and
        // the Identify poll belongs after the reset that follows the commit.
        order.insert(order.end(), {FirmwareCommit, Identify});
        EXPECT_EQ(drive.Opcodes(), order) << test.size;
        const std::vector<SimCommand> commits = drive.Sent(FirmwareCommit);
        // Stops the test before commits[0] is read from an empty list.
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0].Nvme().cdw10, 0x09u);
        EXPECT_EQ(commits[0].dataLength, 0u) << "the commit moves no data";
    }
}

TEST(SendFirmwareWire, NvmeRefusedPieceIsTheLastOneSentAndNothingIsCommitted)
{
    // The values of the first three of four pieces. The fourth is left out because First() is
    // asked for at most k - 1 = 3 of them.
    const std::vector<int32_t> steps{26, 47, 68};
    for (size_t k = 1; k <= 4; ++k)
    {
        SleepRecorder sleeps;
        FwDrive drive(Protocol::Nvme);
        // Differs from the timeout used during the download, so the last check shows that a failed
        // run puts it back too.
        drive.SetTimeout(8);
        RefuseNth(drive, FirmwareImageDownload, k);
        Observer observer;
        Loaded<SendFirmware_NVMe> run(drive, 4 * Piece, &observer.table);
        EXPECT_FALSE(run.download.Execute()) << k;
        EXPECT_EQ(run.download.GetStatus(), 19) << k;
        EXPECT_EQ(run.download.GetState(), 1) << k;
        EXPECT_EQ(drive.Opcodes(), std::vector<uint8_t>(k, FirmwareImageDownload)) << k << ": no commit, no reset";
        std::vector<uint32_t> offsets;
        for (const SimCommand& piece : drive.Sent(FirmwareImageDownload))
            offsets.push_back(piece.Nvme().cdw11);
        std::vector<uint32_t> expectedOffsets;
        // Pieces of 4096 bytes advance by 400h, since the offset counts dwords.
        for (size_t i = 0; i < k; ++i)
            expectedOffsets.push_back(static_cast<uint32_t>(i * 0x400));
        EXPECT_EQ(offsets, expectedOffsets) << k;
        // A reset would restart the controller with only part of an image received, so a refused
        // piece must not lead to one.
        EXPECT_EQ(drive.adapter.resets, 0) << k;
        // The closing 90 is reported on failure as well, right after the last accepted piece. For
        // k = 2 the list is 26, 90, and for k = 1 it is 90 alone.
        EXPECT_EQ(observer.progress, Join({First(steps, k - 1), {90}})) << k;
        EXPECT_EQ(drive.GetTimeout(), 8) << k;
    }
}

// ---- SCSI: WRITE BUFFER of each piece, and a refused piece ----

TEST(SendFirmwareWire, ScsiWriteBufferOfEveryPiece)
{
    struct Case
    {
        uint64_t size;
        std::vector<std::pair<uint32_t, uint32_t>> pieces; // buffer offset, parameter list length
    };
    // The last pieces of 1 and 4095 bytes keep their exact length in the parameter list, with no
    // rounding to blocks or dwords.
    const std::vector<Case> cases = {
        {2 * Piece + 1, {{0, Piece}, {0x1000, Piece}, {0x2000, 1}}},
        {4 * Piece, {{0, Piece}, {0x1000, Piece}, {0x2000, Piece}, {0x3000, Piece}}},
        {3 * Piece + 4095, {{0, Piece}, {0x1000, Piece}, {0x2000, Piece}, {0x3000, 4095}}},
    };
    for (const Case& test : cases)
    {
        FwDrive drive(Protocol::Scsi);
        Loaded<SendFirmware_SCSI> run(drive, test.size, nullptr);
        ASSERT_TRUE(run.download.Execute()) << test.size;
        // Comparing all opcodes, and not just the downloads, shows that the SCSI path sends no
        // preparing or closing command around the pieces.
        ASSERT_EQ(drive.Opcodes(), std::vector<uint8_t>(test.pieces.size(), WriteBuffer)) << test.size;
        std::vector<std::pair<uint32_t, uint32_t>> pieces;
        for (const SimCommand& piece : drive.Sent(WriteBuffer))
        {
            ASSERT_EQ(piece.command.size(), 10u);
            EXPECT_EQ(piece.Byte(1), 0x07) << "download microcode with offsets, save and activate";
            EXPECT_EQ(piece.Byte(2), 0x00) << "buffer ID";
            EXPECT_EQ(piece.Byte(9), 0x00) << "control";
            const uint32_t offset = piece.Byte(3) << 16 | piece.Byte(4) << 8 | piece.Byte(5);
            const uint32_t length = piece.Byte(6) << 16 | piece.Byte(7) << 8 | piece.Byte(8);
            pieces.emplace_back(offset, length);
            // Keeps the two iterators below inside the image; a wrong offset or length ends the
            // test here and is not used to read past its end.
            ASSERT_LE(offset + length, run.image.size());
            EXPECT_EQ(piece.dataOut, std::vector<uint8_t>(run.image.begin() + offset,
                                                          run.image.begin() + offset + length))
                << test.size << " at " << offset;
        }
        EXPECT_EQ(pieces, test.pieces) << test.size;
    }

    // Offsets past 16 bits use CDB byte 3.
    FwDrive drive(Protocol::Scsi);
    // 69642 bytes make 17 whole pieces and one of 10 bytes. Piece 16, counted from 0, starts at
    // 10000h and is the first whose offset needs the third byte; piece 17 starts at 11000h.
    Loaded<SendFirmware_SCSI> run(drive, 0x10000 + Piece + 10, nullptr);
    ASSERT_TRUE(run.download.Execute());
    const std::vector<SimCommand> sent = drive.Sent(WriteBuffer);
    ASSERT_EQ(sent.size(), 18u);
    // The six bytes from position 3 are the offset and then the length, three bytes each with the
    // high byte first.
    EXPECT_EQ(std::vector<uint8_t>(sent[16].command.begin() + 3, sent[16].command.begin() + 9),
              (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x10, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(sent[17].command.begin() + 3, sent[17].command.begin() + 9),
              (std::vector<uint8_t>{0x01, 0x10, 0x00, 0x00, 0x00, 0x0A}));
}

TEST(SendFirmwareWire, ScsiRefusedPieceIsTheLastOneSent)
{
    for (size_t k = 1; k <= 4; ++k)
    {
        FwDrive drive(Protocol::Scsi);
        drive.SetTimeout(6);
        RefuseNth(drive, WriteBuffer, k);
        // Five bytes short of four pieces, so for k = 4 the refusal meets a last piece of 4091
        // bytes.
        Loaded<SendFirmware_SCSI> run(drive, 4 * Piece - 5, nullptr);
        EXPECT_FALSE(run.download.Execute()) << k;
        EXPECT_EQ(run.download.GetStatus(), 19) << k;
        EXPECT_EQ(run.download.GetState(), 1) << k;
        EXPECT_EQ(drive.Opcodes(), std::vector<uint8_t>(k, WriteBuffer)) << k;
        std::vector<uint32_t> offsets;
        for (const SimCommand& piece : drive.Sent(WriteBuffer))
            offsets.push_back(piece.Byte(3) << 16 | piece.Byte(4) << 8 | piece.Byte(5));
        std::vector<uint32_t> expectedOffsets;
        for (size_t i = 0; i < k; ++i)
            expectedOffsets.push_back(static_cast<uint32_t>(i * Piece));
        // Offsets 0, 1000h and so on up to the refused piece, each listed once, so the refused
        // piece was not repeated either.
        EXPECT_EQ(offsets, expectedOffsets) << k;
        EXPECT_EQ(drive.GetTimeout(), 6) << k << ": timeout restored";
    }
}

// A unit attention on a piece ends the download there: the SCSI path never sends a WRITE BUFFER
// again, since a reset, a medium change or new microcode drops the pieces already sent. Through
// the real path on the fake kernel.
TEST(SendFirmwareWire, ScsiUnitAttentionOnAPieceEndsTheDownload)
{
    using QuillonTest::FakeKernel;
    using QuillonTest::ScsiReply;
    using QuillonTest::ScsiRequest;
    // Response code 71h marks fixed-format sense data as a deferred error, which belongs to an
    // earlier command and not to the one that returned it. The sense key and additional sense stay
    // the same; only the wording in the log differs.
    ScsiReply deferred = ScsiReply::Fixed(0x06, 0x3F, 0x0E);
    deferred.sense[0] = 0x71;
    struct Case
    {
        const char* name;
        ScsiReply attention;
        std::string logged;
    };
    // Both the fixed and the descriptor sense formats appear, as they keep the key and codes at
    // different positions. The logged text is part of the expectation because status 19 alone does
    // not say why the download ended.
    const Case cases[] = {
        {"power on or reset", ScsiReply::Fixed(0x06, 0x29, 0x00), "met a unit attention (sense key 06h, additional sense 29h/00h)"},
        {"medium may have changed", ScsiReply::Fixed(0x06, 0x28, 0x00),
         "met a unit attention (sense key 06h, additional sense 28h/00h)"},
        {"microcode changed", ScsiReply::Descriptor(0x06, 0x3F, 0x01),
         "met a unit attention (sense key 06h, additional sense 3Fh/01h)"},
        {"reported LUNs changed", ScsiReply::Fixed(0x06, 0x3F, 0x0E),
         "met a unit attention (sense key 06h, additional sense 3Fh/0Eh)"},
        {"deferred", deferred, "deferred sense key 06h, additional sense 3Fh/0Eh"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The kernel and the scope below are declared before the drive, so they outlive it and are
        // still there when its command path is destroyed.
        FakeKernel kernel;
        size_t pieces = 0;
        kernel.AddScsiNode("/dev/sg7", [&](const ScsiRequest& request) {
            // The counter goes up for WRITE BUFFER alone, as the checks before it stop other
            // commands. Only the second one meets the attention and a third would be answered with
            // GOOD, so a repeated piece would let the download go on and fail the test.
            if (!request.cdb.empty() && request.cdb[0] == WriteBuffer && ++pieces == 2)
                return c.attention;
            return ScsiReply::Good();
        });
        DeviceManagement::OsInterface::Scope scope(kernel);
        DeviceManagement::Drive drive;
        // The path is set first because the command set on the next line is built from what
        // GetCommandPath() returns.
        drive.SetCommandPath(new DeviceManagement::CommandPath_SCSI("/dev/sg7"));
        drive.AddCommandSet(new DeviceManagement::CommandSet_SCSI(drive.GetAttributes(), drive.GetCommandPath()));
        SetAttribute(drive, DevAttr::SectorSize, uint32_t{512});
        QuillonTest::CapturedLog log;

        Loaded<SendFirmware_SCSI> run(drive, 4 * Piece - 5, nullptr);
        EXPECT_FALSE(run.download.Execute());
        EXPECT_EQ(run.download.GetStatus(), 19);
        std::vector<uint32_t> offsets;
        for (const ScsiRequest& request : kernel.ScsiRequests())
        {
            // Any other SCSI command, such as a probe sent after the attention, would also fail
            // the test here.
            ASSERT_EQ(request.cdb[0], WriteBuffer);
            offsets.push_back(static_cast<uint32_t>(request.cdb[3] << 16 | request.cdb[4] << 8 | request.cdb[5]));
        }
        // 1000h appears once: the piece that met the attention was neither repeated nor followed
        // by the next of the four.
        EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 0x1000}));
        bool recorded = false;
        // It is enough that one error record contains the text, so other records and the words
        // around it do not matter.
        for (const LogRecord& record : log.ErrorsFrom("CommandPath_SCSI"))
            recorded = recorded || record.message.find(c.logged) != std::string::npos;
        EXPECT_TRUE(recorded) << "the sense reaches the log";
    }
}

// The same on an ATA drive behind the translation layer: DOWNLOAD MICROCODE is never sent again,
// so a unit attention on the second segment ends the download after it.
TEST(SendFirmwareWire, AtaUnitAttentionOnASegmentEndsTheDownload)
{
    using QuillonTest::FakeKernel;
    using QuillonTest::FakeSatDevice;
    using QuillonTest::ScsiReply;
    using QuillonTest::ScsiRequest;
    struct Case
    {
        const char* name;
        ScsiReply attention;
        std::string logged;
    };
    // The two rows use one sense format each, and the expected text names the ATA command,
    // although the record comes from the SCSI path that carries it.
    const Case cases[] = {
        {"power on or reset", ScsiReply::Fixed(0x06, 0x29, 0x00),
         "ATA command 92h met a unit attention (sense key 06h, additional sense 29h/00h)"},
        {"reported LUNs changed", ScsiReply::Descriptor(0x06, 0x3F, 0x0E),
         "ATA command 92h met a unit attention (sense key 06h, additional sense 3Fh/0Eh)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SleepRecorder sleeps;
        FakeKernel kernel;
        // The device completes whatever ATA command it gets, so the standby and SMART commands
        // around the download pass and the one failure is the attention added below.
        FakeSatDevice sat(FakeSatDevice::Kernel::Sat,
                          [](const FakeSatDevice::AtaCommand&) { return FakeSatDevice::Completed(); });
        std::vector<uint8_t> segments; // LBA 23:16 of each DOWNLOAD MICROCODE that reached the drive
        size_t seen = 0;
        kernel.AddScsiNode("/dev/sg8", [&](const ScsiRequest& request) {
            // 28-bit commands travel in the 12-byte pass-through: command at byte 9, LBA 23:16 at 7.
            if (request.cdb.size() == 12 && request.cdb[0] == 0xA1 && request.cdb[9] == DownloadMicrocode)
            {
                // Counted before the drive is involved, so `seen` includes the command that met
                // the attention while `segments` holds only the ones passed on.
                if (++seen == 2)
                    return c.attention;
                segments.push_back(request.cdb[7]);
            }
            return sat(request);
        });
        DeviceManagement::OsInterface::Scope scope(kernel);
        DeviceManagement::Drive drive;
        drive.SetCommandPath(new DeviceManagement::CommandPath_ATA_SCSI("/dev/sg8"));
        drive.AddCommandSet(new DeviceManagement::CommandSet_ATA(drive.GetAttributes(), drive.GetCommandPath()));
        SetAttribute(drive, DevAttr::SectorSize, uint32_t{512});
        // This is a plain Drive and not the FwDrive of the other tests, so the download capability
        // is set here by hand.
        SetAttribute(drive, DevAttr::DownloadMicrocodePossible, true);
        QuillonTest::CapturedLog log;

        Loaded<SendFirmware_ATA> run(drive, FourSegments, nullptr);
        EXPECT_FALSE(run.download.Execute());
        EXPECT_EQ(run.download.GetStatus(), 19);
        EXPECT_EQ(seen, 2u) << "no segment after the one met by the unit attention";
        // The single 0 is the first segment at offset 0. The second would have added a 1, but the
        // attention answered it before it reached the drive.
        EXPECT_EQ(segments, std::vector<uint8_t>{0});
        bool recorded = false;
        for (const LogRecord& record : log.ErrorsFrom("CommandPath_SCSI"))
            recorded = recorded || record.message.find(c.logged) != std::string::npos;
        EXPECT_TRUE(recorded) << "the sense reaches the log";
    }
}

// ---- Through the update feature: a drive that stops answering, the whole progress run ----

// The download command of each protocol.
uint8_t DownloadOpcode(Protocol protocol)
{
    return protocol == Protocol::Ata ? DownloadMicrocode : protocol == Protocol::Nvme ? FirmwareImageDownload : WriteBuffer;
}

// A firmware file of `size` pattern bytes in a private folder.
struct FirmwareFile
{
    // The path is built from the folder, so the folder has to stay the first of the two members.
    // The stream is a temporary that closes at the end of its statement, which leaves the file
    // complete on disk when the constructor returns.
    explicit FirmwareFile(uint64_t size) : path(folder.Root() + "/fw.bin")
    {
        const std::vector<uint8_t> bytes = FirmwarePattern::Bytes(size);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ModuleFolder folder;
    std::string path;
};

// An ATA drive behind the LSI library that is a RAID member: the controller passes ATA through,
// and the drive's own probe is an IDENTIFY DEVICE.
void MakeLsiRaidMember(FwDrive& drive)
{
    // The manufacturer and the RAID membership are the pair that selects segments of 255 blocks in
    // the taskfile test above; here the LSI attribute is set as well.
    SetAttribute(drive, DevAttr::DriverManufacturer, std::string("LSI API"));
    SetAttribute(drive, DevAttr::RAIDMember, true);
    SetAttribute(drive, DevAttr::LSI, true);
    drive.ata->SetStrictTransfers(false);
}

// From now on the drive answers nothing: its node does not answer the probe and every command
// fails at the transport, for the drive and for every copy made of it later.
void StopAnswering(FwDrive& drive)
{
    Sim(drive).SetTestDeviceResult(false);
    // The failure is armed again for each command as it arrives. Commands are still written to the
    // journal, so a test can tell a download that was tried and failed from one that was not
    // tried.
    Sim(drive).SetWatcher([journal = drive.journal](QuillonTest::SimulatedDrive& sim, const SimCommand& command) {
        journal->push_back(command);
        sim.FailNextSend(-5);
    });
}

TEST(FirmwareUpdateWire, DriveThatStopsAnsweringDuringTheUpdateIsNoCommunication)
{
    struct Case
    {
        const char* name;
        Protocol protocol;
        bool lsiRaidMember;
        bool pairedUnitStops; // false: the drive itself stops after the update was set up
        // Download commands sent to the first unit. 8193 bytes are 17 blocks and one ATA segment,
        // but three pieces on NVMe and SCSI. It is 0 where the drive itself is the silent one.
        size_t firstUnitPieces;
    };
    const uint64_t size = 2 * Piece + 1; // 3 pieces on NVMe and SCSI, one ATA segment
    const std::vector<Case> cases = {
        {"an LSI-attached RAID member", Protocol::Ata, true, false, 0},
        {"a plain ATA drive", Protocol::Ata, false, false, 0},
        {"an NVMe drive", Protocol::Nvme, false, false, 0},
        {"the paired unit of an LSI-attached RAID member", Protocol::Ata, true, true, 1},
        {"the paired unit of an ATA drive", Protocol::Ata, false, true, 1},
        {"the paired unit of an NVMe drive", Protocol::Nvme, false, true, 3},
        {"the paired unit of a SCSI drive", Protocol::Scsi, false, true, 3},
    };
    for (const Case& test : cases)
    {
        SleepRecorder sleeps;
        // Made anew for each case and kept in scope, so the file is there both when the update is
        // built and when it runs.
        FirmwareFile file(size);
        FwDrive drive(test.protocol);
        FwDrive* member = nullptr;
        if (test.lsiRaidMember)
            MakeLsiRaidMember(drive);
        if (test.pairedUnitStops)
        {
            member = new FwDrive(test.protocol);
            if (test.lsiRaidMember)
                MakeLsiRaidMember(*member);
            drive.GetMemberDrives()->push_back(member); // the drive owns it
        }
        Observer observer;
        // Built while both units still answer, which the status of 1 confirms. The drive goes
        // silent only after that, so the failure has to be found by Execute.
        FirmwareUpdate update(&drive, false, file.path, &observer.table);
        ASSERT_EQ(update.GetStatus(), 1) << test.name;
        // The unit that stops is the member if there is one, otherwise the drive itself.
        FwDrive& silent = member != nullptr ? *member : drive;
        StopAnswering(silent);
        const uint8_t download = DownloadOpcode(test.protocol);

        EXPECT_FALSE(update.Execute()) << test.name;
        // Status 4 sets a drive that does not answer apart from a refused download, which ends in
        // 19 in the tests of the download objects.
        EXPECT_EQ(update.GetStatus(), 4) << test.name;
        EXPECT_EQ(update.GetState(), 1) << test.name;
        EXPECT_TRUE(silent.Sent(download).empty()) << test.name << ": nothing is sent to a drive that does not answer";
        // The units are handled one after the other. A silent second unit makes the whole update
        // fail but does not undo or prevent the update of the first.
        if (member != nullptr)
        {
            EXPECT_EQ(drive.Sent(download).size(), test.firstUnitPieces) << test.name << ": the first unit is updated";
            // The first unit ran to 100; the silent unit starts no image (no second 5).
            ASSERT_FALSE(observer.progress.empty()) << test.name;
            EXPECT_EQ(observer.progress.back(), 100) << test.name;
            // Each image run opens with a 5, so a single 5 means that the second unit was given up
            // before its run began.
            EXPECT_EQ(std::count(observer.progress.begin(), observer.progress.end(), 5), 1) << test.name;
        }
        else
        {
            EXPECT_TRUE(observer.progress.empty()) << test.name << ": no image was started";
        }
    }
}

TEST(FirmwareUpdateWire, WholeProgressRunOfEachProtocol)
{
    // The ATA download's own values from 8 to 87, between the 5 that opens the update and the 90,
    // 93 and 100 that close it.
    const std::vector<int32_t> ataThree{5, 8, 10, 31, 53, 75, 85, 87, 90, 93, 100};
    struct Case
    {
        const char* name;
        Protocol protocol;
        uint64_t size;
        bool paired;
        std::vector<int32_t> progress;
    };
    // The feature's 5, 90, 93, 100 around the download object's own values; both report through
    // the one table, so NVMe's closing 90 is followed by the feature's.
    const std::vector<Case> cases = {
        {"ATA, 3 segments", Protocol::Ata, 3 * 256 * Block, false, ataThree},
        {"ATA, 4 segments", Protocol::Ata, FourSegments, false, {5, 8, 10, 26, 42, 58, 75, 85, 87, 90, 93, 100}},
        {"ATA, 3 segments on each of two units", Protocol::Ata, 3 * 256 * Block, true, Join({ataThree, ataThree})},
        {"NVMe, 3 pieces", Protocol::Nvme, 3 * Piece, false, {5, 33, 61, 89, 90, 90, 93, 100}},
        {"NVMe, 4 pieces", Protocol::Nvme, 4 * Piece, false, {5, 26, 47, 68, 90, 90, 93, 100}},
        {"SCSI, 3 pieces", Protocol::Scsi, 3 * Piece, false, {5, 90, 93, 100}},
        {"SCSI, 4 pieces on each of two units", Protocol::Scsi, 4 * Piece, true, {5, 90, 93, 100, 5, 90, 93, 100}},
    };
    for (const Case& test : cases)
    {
        SleepRecorder sleeps;
        FirmwareFile file(test.size);
        FwDrive drive(test.protocol);
        // With two units the progress does not spread over both: it climbs to 100 for the first
        // and starts again at 5 for the second, so the expected list is the single run twice.
        if (test.paired)
            drive.GetMemberDrives()->push_back(new FwDrive(test.protocol));
        Observer observer;
        FirmwareUpdate update(&drive, false, file.path, &observer.table);
        ASSERT_EQ(update.GetStatus(), 1) << test.name;
        EXPECT_TRUE(update.Execute()) << test.name;
        // A finished update ends with status 0, while the download objects themselves report
        // success as 1. The 1 checked before Execute only says that the update is ready to run.
        EXPECT_EQ(update.GetStatus(), 0) << test.name;
        EXPECT_EQ(observer.progress, test.progress) << test.name;
    }
}

} // namespace
