/*
 * Checks how CommandPath_SCSI fills an sg request from a CDB, flags, a buffer and a timeout, and
 * how it reduces the kernel's answer to one result code plus sense bytes, an outcome record and
 * log text. A FakeKernel gives prepared replies and records the requests it received. The first
 * tests share a fixture with one device node; the unit attention tests build a new kernel and path
 * for each case, because they count how many times a command goes out. The last test works on
 * ScsiSense alone, which reads sense bytes without any device.
 */
#include <scsi/sg.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicemanagement/commands/CommandPath_SCSI.h"
#include "devicemanagement/commands/ScsiSense.h"
#include "tests/support/FakeKernel.h"
#include "PathTestLog.h"

using namespace DeviceManagement;
using QuillonTest::FakeKernel;
using QuillonTest::PathTestLog;
using QuillonTest::ScsiReply;
using QuillonTest::ScsiRequest;

namespace
{

// The path is declared last, so it is destroyed before scope_ and the kernel it was opened on. The
// handler reads reply through this at send time; a test changes the next answer by assigning
// reply, without opening the path again.
class ScsiPathTest : public ::testing::Test
{
protected:
    ScsiPathTest() : scope_(kernel)
    {
        kernel.AddScsiNode("/dev/sg1", [this](const ScsiRequest&) { return reply; });
        path = std::make_unique<CommandPath_SCSI>("/dev/sg1");
    }

    int32_t Send(uint8_t flags, DataBuffer data, uint8_t* sense, uint8_t senseLength)
    {
        return path->SendOpcode(cdb, sizeof(cdb), sense, senseLength, flags, data);
    }

    FakeKernel kernel;
    ScsiReply reply;
    // A READ (10) of one block at address 8: bytes 2 to 5 hold the address, bytes 7 and 8 the
    // block count. The direction tests send these same bytes with other flags, since the path
    // takes the direction from the flags and not from the opcode.
    uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 8, 0, 0, 1, 0};

private:
    OsInterface::Scope scope_;

protected:
    std::unique_ptr<CommandPath_SCSI> path;
};

// Lets a test list only the leading bytes that matter and fills the rest with zeros up to size; a
// head longer than size would be cut. Sense({0x7F, 0, 0x05}, 18) gives 18 bytes, the last 15 of
// them zero.
std::vector<uint8_t> Sense(std::initializer_list<uint8_t> head, size_t size)
{
    std::vector<uint8_t> sense(head);
    sense.resize(size, 0);
    return sense;
}

TEST_F(ScsiPathTest, FillsTheRequestFromTheFlagsTheBufferAndTheTimeout)
{
    struct Case
    {
        const char* name;
        uint8_t flags;
        int direction;
        uint32_t length;
    };
    // When several flags are set, NonData beats DataOut and DataOut beats DataIn. A non-data
    // command also loses its buffer: 512 bytes come in and a length of 0 goes out, so no transfer
    // can happen against the flag.
    const Case cases[] = {
        {"data-in", ProtocolFlags::DataIn, SG_DXFER_FROM_DEV, 512},
        {"data-out", ProtocolFlags::DataOut, SG_DXFER_TO_DEV, 512},
        {"non-data drops the buffer", ProtocolFlags::NonData, SG_DXFER_NONE, 0},
        {"non-data wins over data-out", ProtocolFlags::NonData | ProtocolFlags::DataOut, SG_DXFER_NONE, 0},
        {"data-out wins over data-in", ProtocolFlags::DataOut | ProtocolFlags::DataIn, SG_DXFER_TO_DEV, 512},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data(512, 0x5A);
        uint8_t sense[32];
        ASSERT_EQ(0, Send(c.flags, DataBuffer(data), sense, sizeof(sense)));
        const ScsiRequest& sent = kernel.ScsiRequests().back();
        EXPECT_EQ(c.direction, sent.direction);
        EXPECT_EQ(c.length, sent.transferLength);
        EXPECT_EQ(std::vector<uint8_t>(cdb, cdb + sizeof(cdb)), sent.cdb);
        EXPECT_EQ(32, sent.maxSenseLength);
        EXPECT_EQ(5000u, sent.timeoutMs);
        if (c.direction == SG_DXFER_TO_DEV)
        {
            EXPECT_EQ(data, sent.dataOut);
        }
    }

    struct Timeout
    {
        int32_t seconds;
        uint32_t milliseconds;
    };
    // Seconds become milliseconds with both ends bounded: -1 is sent as 0, and INT32_MAX times
    // 1000 is about 2.1 trillion, far beyond 32 bits, so it is held at UINT32_MAX. An unchecked
    // product would wrap to an unrelated value.
    for (const Timeout& t : {Timeout{30, 30000}, Timeout{0, 0}, Timeout{-1, 0}, Timeout{INT32_MAX, UINT32_MAX}})
    {
        path->SetTimeout(t.seconds);
        uint8_t sense[32];
        ASSERT_EQ(0, Send(ProtocolFlags::NonData, DataBuffer(), sense, sizeof(sense)));
        EXPECT_EQ(t.milliseconds, kernel.ScsiRequests().back().timeoutMs) << t.seconds;
    }
}

// The result is 0 or 131, drawn from the SCSI status, the host status, the driver status and the
// sense. CHECK CONDITION is judged by its sense key, so 00h and 01h pass, while a bad host or
// driver status gives 131 even beside a GOOD status.
TEST_F(ScsiPathTest, MapsStatusHostDriverAndSenseToOneResult)
{
    struct Case
    {
        const char* name;
        ScsiReply reply;
        int32_t expected;
    };
    // Bit 7 of byte 0 is the VALID flag, not part of the response code: F0h is 70h with it set.
    // The code has to be masked before the format is recognised, or these two cases would count as
    // an unknown format and the recovered error would fail.
    ScsiReply valid05 = ScsiReply::Fixed(0x05, 0x24, 0);
    valid05.sense[0] = 0xF0;
    ScsiReply valid01 = ScsiReply::Fixed(0x01, 0x17, 0);
    valid01.sense[0] = 0xF0;
    // 71h and 73h mark deferred sense in the fixed and descriptor formats. It is mapped by its key
    // like current sense: the medium error gives 131, the recovered error 0.
    ScsiReply deferredFixed = ScsiReply::Fixed(0x03, 0x11, 0);
    deferredFixed.sense[0] = 0x71;
    ScsiReply deferredDescriptor = ScsiReply::Descriptor(0x01, 0, 0);
    deferredDescriptor.sense[0] = 0x73;
    // GOOD status with an ILLEGAL REQUEST key: the sense is read even when the status reports no
    // problem.
    ScsiReply goodWithSense = ScsiReply::Fixed(0x05, 0x20, 0);
    goodWithSense.status = 0;
    ScsiReply driverTimeout;
    driverTimeout.driverStatus = FakeKernel::DriverTimeout;
    ScsiReply hostErrorGood = ScsiReply::HostStatus(FakeKernel::DidError);
    ScsiReply status = [] {
        ScsiReply r;
        return r;
    }();
    auto withStatus = [](uint8_t s) {
        ScsiReply r;
        r.status = s;
        return r;
    };

    // The unreadable senses are such that a wrong reading would show. The zero response code has
    // 01h in byte 2, which would pass as RECOVERED ERROR if the format were ignored, and the
    // two-byte sense ends before the key in byte 2. Sense that cannot be read leaves CHECK
    // CONDITION a failure.
    const Case cases[] = {
        {"GOOD without sense", ScsiReply::Good(), 0},
        {"CONDITION MET", withStatus(0x04), 0},
        {"fixed ILLEGAL REQUEST", ScsiReply::Fixed(0x05, 0x20, 0), 131},
        {"descriptor ILLEGAL REQUEST", ScsiReply::Descriptor(0x05, 0x20, 0), 131},
        {"fixed RECOVERED ERROR", ScsiReply::Fixed(0x01, 0x17, 0), 0},
        {"descriptor RECOVERED ERROR", ScsiReply::Descriptor(0x01, 0x17, 0), 0},
        {"fixed NO SENSE", ScsiReply::Fixed(0x00, 0, 0), 0},
        {"VALID bit set, ILLEGAL REQUEST", valid05, 131},
        {"VALID bit set, RECOVERED ERROR", valid01, 0},
        {"deferred fixed MEDIUM ERROR", deferredFixed, 131},
        {"deferred descriptor RECOVERED ERROR", deferredDescriptor, 0},
        {"UNIT ATTENTION", ScsiReply::Fixed(0x06, 0x29, 0), 131},
        {"ABORTED COMMAND without code on a SCSI drive", ScsiReply::Fixed(0x0B, 0, 0), 131},
        {"CHECK CONDITION without sense", ScsiReply::CheckCondition({}), 131},
        {"CHECK CONDITION with an unknown response code", ScsiReply::CheckCondition(Sense({0x7F, 0, 0x05}, 18)), 131},
        {"CHECK CONDITION with a zero response code", ScsiReply::CheckCondition(Sense({0x00, 0, 0x01}, 18)), 131},
        {"CHECK CONDITION with two sense bytes", ScsiReply::CheckCondition({0x70, 0x00}), 131},
        {"GOOD with failing sense", goodWithSense, 131},
        {"BUSY", withStatus(0x08), 131},
        {"RESERVATION CONFLICT", withStatus(0x18), 131},
        {"TASK SET FULL", withStatus(0x28), 131},
        {"ACA ACTIVE", withStatus(0x30), 131},
        {"TASK ABORTED", withStatus(0x40), 131},
        {"host timed out", ScsiReply::HostStatus(FakeKernel::DidTimeOut), 131},
        {"host lost the device", ScsiReply::HostStatus(FakeKernel::DidNoConnect), 131},
        {"host error with GOOD status", hostErrorGood, 131},
        {"driver timeout", driverTimeout, 131},
        {"plain status", status, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        reply = c.reply;
        uint8_t data[4096];
        uint8_t sense[32];
        EXPECT_EQ(c.expected, Send(ProtocolFlags::DataIn, DataBuffer(data), sense, sizeof(sense)));
    }
}

// Only the kernel's own time-out marks (host DID_TIME_OUT, driver DRIVER_TIMEOUT, an ioctl that
// ends in ETIMEDOUT) make a failure a time-out: a caller that waits for a long erase tells "the
// drive may still be at work" from a refusal by it. The next command starts clean.
TEST_F(ScsiPathTest, TellsATimeOutFromOtherFailures)
{
    ScsiReply driverTimeout;
    driverTimeout.driverStatus = FakeKernel::DriverTimeout;
    ScsiReply driverTimeoutWithSense = ScsiReply::Fixed(0x0B, 0, 0);
    // A further bit is set beside the timeout value, so the path has to pick out the timeout code
    // instead of comparing the whole driver status. The sense that comes with it must not hide the
    // timeout either.
    driverTimeoutWithSense.driverStatus = FakeKernel::DriverTimeout | 0x08;
    ScsiReply driverError;
    driverError.driverStatus = 0x04;
    struct Case
    {
        const char* name;
        ScsiReply reply;
        bool timedOut;
    };
    const Case cases[] = {
        {"host timed out", ScsiReply::HostStatus(FakeKernel::DidTimeOut), true},
        {"driver timeout", driverTimeout, true},
        {"driver timeout with sense", driverTimeoutWithSense, true},
        {"ioctl ETIMEDOUT", ScsiReply::Errno(ETIMEDOUT), true},
        {"host lost the device", ScsiReply::HostStatus(FakeKernel::DidNoConnect), false},
        {"host error", ScsiReply::HostStatus(FakeKernel::DidError), false},
        {"driver error", driverError, false},
        {"ioctl EIO", ScsiReply::Errno(EIO), false},
        {"ABORTED COMMAND", ScsiReply::Fixed(0x0B, 0x00, 0x00), false},
        {"UNIT ATTENTION", ScsiReply::Fixed(0x06, 0x29, 0x00), false},
        {"GOOD", ScsiReply::Good(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t sense[32];
        reply = c.reply;
        // The result code is not checked here: 131 stands for a time-out and for other failures
        // alike, so GetLastOutcome is the way to tell them apart.
        Send(ProtocolFlags::NonData, DataBuffer(), sense, sizeof(sense));
        EXPECT_EQ(path->GetLastOutcome().timedOut, c.timedOut);
        reply = ScsiReply::Good();
        EXPECT_EQ(0, Send(ProtocolFlags::NonData, DataBuffer(), sense, sizeof(sense)));
        EXPECT_FALSE(path->GetLastOutcome().timedOut);
    }
}

TEST_F(ScsiPathTest, AFailedIoctlReturnsMinusErrnoAndKeepsTheResponseImage)
{
    // Puts recognisable sense into the response image first. A recovered error returns 0 yet
    // leaves its sense bytes behind, so the later comparison with before would notice an image
    // that was cleared or overwritten.
    reply = ScsiReply::Fixed(0x01, 0x17, 0x01);
    uint8_t sense[32];
    ASSERT_EQ(0, Send(ProtocolFlags::NonData, DataBuffer(), sense, sizeof(sense)));
    const std::string before = path->GetLastResponseText();

    for (int error : {EACCES, EIO, ENODEV, EINVAL})
    {
        PathTestLog log;
        reply = ScsiReply::Errno(error);
        // The sign differs between the two reports: for EIO the send returns -EIO, while
        // GetLastError keeps the positive number.
        EXPECT_EQ(-error, Send(ProtocolFlags::NonData, DataBuffer(), sense, sizeof(sense)));
        EXPECT_EQ(error, path->GetLastError());
        EXPECT_EQ(before, path->GetLastResponseText());
        EXPECT_TRUE(log.Contains("ioctl failed: " + std::string(std::strerror(error)) + " (" +
                                 std::to_string(error) + ")"))
            << log.All();
    }
    reply = ScsiReply::Good();
    EXPECT_EQ(0, Send(ProtocolFlags::NonData, DataBuffer(), sense, sizeof(sense)));
    EXPECT_EQ(0, path->GetLastError());
}

TEST_F(ScsiPathTest, RefusesWhatCannotBeSentBeforeAnyIoctl)
{
    uint8_t sense[32];
    uint8_t data[16];
    struct Case
    {
        const char* name;
        uint8_t flags;
        DataBuffer data;
        int32_t expected;
    };
    // 141 marks a buffer that is invalid in itself: a length without memory, or First(17) on 16
    // bytes. A sound buffer with no direction flag gets -EINVAL instead, because the path does not
    // choose a direction for it.
    const Case cases[] = {
        {"buffer with a length and no memory", ProtocolFlags::DataIn, DataBuffer(nullptr, 512), 141},
        {"buffer cut longer than it is", ProtocolFlags::DataIn, DataBuffer(data).First(17), 141},
        {"data without a direction", 0, DataBuffer(data), -EINVAL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        size_t before = kernel.Ioctls().size();
        EXPECT_EQ(c.expected, Send(c.flags, c.data, sense, sizeof(sense)));
        EXPECT_EQ(before, kernel.Ioctls().size());
    }

    // No direction and no data is a plain non-data command.
    EXPECT_EQ(0, Send(0, DataBuffer(), sense, sizeof(sense)));
    EXPECT_EQ(SG_DXFER_NONE, kernel.ScsiRequests().back().direction);

    CommandPath_SCSI closed("/dev/sg9");
    EXPECT_FALSE(closed.IsOpen());
    size_t before = kernel.Ioctls().size();
    EXPECT_EQ(4, closed.SendOpcode(cdb, sizeof(cdb), sense, sizeof(sense), ProtocolFlags::NonData, DataBuffer()));
    EXPECT_EQ(before, kernel.Ioctls().size());
}

TEST_F(ScsiPathTest, KeepsOnlyWhatTheKernelWroteOfTheSense)
{
    // Stale bytes in the caller's buffer never pass for sense; the image holds 64 bytes at most.
    reply = ScsiReply::Fixed(0x05, 0x20, 0x00);
    // The area is longer than the 18 bytes the reply carries and is filled with AAh. After the
    // call bytes 18 to 95 must be zero, so a reader that goes beyond the written part finds no old
    // data.
    std::vector<uint8_t> sense(96, 0xAA);
    EXPECT_EQ(131, Send(ProtocolFlags::NonData, DataBuffer(), sense.data(), static_cast<uint8_t>(sense.size())));
    EXPECT_EQ(0x70, sense[0]);
    EXPECT_EQ(0x20, sense[12]);
    for (size_t i = 18; i < sense.size(); ++i)
        ASSERT_EQ(0, sense[i]) << i;
    EXPECT_EQ(18, path->GetLastOutcome().senseLength);
    uint32_t size = 0;
    const uint8_t* image = path->GetLastResponse(&size);
    EXPECT_EQ(64u, size);
    EXPECT_EQ(0, std::memcmp(image, sense.data(), 64));

    // The CDB lands at the start of the command image.
    EXPECT_EQ(0, std::memcmp(path->GetLastCommand(), cdb, sizeof(cdb)));
}

// The probe is 03h, REQUEST SENSE, asking for up to 255 bytes (FFh in byte 4) as a data-in
// command. A drive that rejects it with sense and an ioctl that fails both give false, so a node
// of another kind is not taken for a SCSI device.
TEST_F(ScsiPathTest, TestDeviceSendsRequestSenseAndTrustsOnlySuccess)
{
    struct Case
    {
        const char* name;
        ScsiReply reply;
        bool expected;
    };
    const Case cases[] = {
        {"answers", ScsiReply::Good(std::vector<uint8_t>(18, 0)), true},
        {"rejects the command", ScsiReply::Fixed(0x05, 0x20, 0), false},
        {"ioctl refused", ScsiReply::Errno(ENOTTY), false},
        {"transport lost", ScsiReply::HostStatus(FakeKernel::DidNoConnect), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        reply = c.reply;
        EXPECT_EQ(c.expected, path->TestDevice());
        EXPECT_EQ((std::vector<uint8_t>{0x03, 0, 0, 0, 0xFF, 0}), kernel.ScsiRequests().back().cdb);
        EXPECT_EQ(SG_DXFER_FROM_DEV, kernel.ScsiRequests().back().direction);
    }
}

// What one command's records say, in order: "Sent"/"Received" for a LogCommand dump, "retry: "
// and the message for the info record of a unit attention, "error: " and the message for an
// error record of the path.
std::vector<std::string> PathRecords(const PathTestLog& log)
{
    // Keeps the order of the log, which the unit attention cases compare as a whole. Records that
    // match none of the three branches are dropped, so extra output from elsewhere does not upset
    // the comparison.
    std::vector<std::string> seen;
    for (const LogRecord& record : log.records)
    {
        // The dump test comes first because it goes by function name alone. The text before the
        // first colon is taken, so a dump that begins with "Sent:" gives "Sent".
        if (record.functionName == "LogCommand")
            seen.push_back(record.message.substr(0, record.message.find(':')));
        else if (record.fileName == "CommandPath_SCSI" && record.levelText == Logger::LevelText(LogInfo))
            seen.push_back("retry: " + record.message);
        else if (record.fileName == "CommandPath_SCSI" && record.levelText == Logger::LevelText(LogError))
            seen.push_back("error: " + record.message);
    }
    return seen;
}

// A unit attention reports a change on the device and not a fault in the command, so a command
// that only reads may be repeated once. Codes 28h and 29h are left to stand, and so is whatever
// the second send returns: there is no third.
TEST(ScsiUnitAttentionTest, ACommandMetByAUnitAttentionGoesOutOnceMore)
{
    const std::vector<uint8_t> answer = {0x00, 0x00, 0x06, 0x12, 0x1F, 'Q', 'U', 'I'};
    ScsiReply descriptor3F = ScsiReply::Descriptor(0x06, 0x3F, 0x0E);
    struct Case
    {
        const char* name;
        std::vector<ScsiReply> replies; // in the order the device gives them
        int32_t expected;
        size_t sends;
        std::vector<std::string> records;
    };
    const std::string retry3F = "retry: SCSI command 12h met a unit attention (sense key 06h, additional sense "
                                "3Fh/0Eh); sending it once more";
    const std::string reset = "; not sent again: the drive reports a reset, a medium change or new microcode";
    // The place of the error record shows when the decision is made. A failure that stands is
    // logged before the Sent and Received dump of its own send. A unit attention that leads to a
    // repeat gets no error record, only an info record between the two dumps.
    const Case cases[] = {
        {"power on or reset stands", {ScsiReply::Fixed(0x06, 0x29, 0x00), ScsiReply::Good(answer)}, 131, 1,
         {"error: SCSI command 12h met a unit attention (sense key 06h, additional sense 29h/00h)" + reset, "Sent",
          "Received"}},
        {"medium may have changed stands", {ScsiReply::Fixed(0x06, 0x28, 0x00), ScsiReply::Good(answer)}, 131, 1,
         {"error: SCSI command 12h met a unit attention (sense key 06h, additional sense 28h/00h)" + reset, "Sent",
          "Received"}},
        {"reported LUNs changed", {ScsiReply::Fixed(0x06, 0x3F, 0x0E), ScsiReply::Good(answer)}, 0, 2,
         {"Sent", "Received", retry3F, "Sent", "Received"}},
        {"mode parameters changed",
         {ScsiReply::Fixed(0x06, 0x2A, 0x01), ScsiReply::Good(answer)},
         0,
         2,
         {"Sent", "Received",
          "retry: SCSI command 12h met a unit attention (sense key 06h, additional sense 2Ah/01h); sending it once "
          "more",
          "Sent", "Received"}},
        {"descriptor sense", {descriptor3F, ScsiReply::Good(answer)}, 0, 2,
         {"Sent", "Received", retry3F, "Sent", "Received"}},
        {"a second unit attention stands",
         {ScsiReply::Fixed(0x06, 0x3F, 0x0E), ScsiReply::Fixed(0x06, 0x3F, 0x0E), ScsiReply::Good(answer)}, 131, 2,
         {"Sent", "Received", retry3F, "error: sense key 06h, additional sense 3Fh/0Eh", "Sent", "Received"}},
        {"the retry's own failure stands",
         {ScsiReply::Fixed(0x06, 0x3F, 0x0E), ScsiReply::Fixed(0x05, 0x24, 0x00), ScsiReply::Good(answer)}, 131, 2,
         {"Sent", "Received", retry3F, "error: sense key 05h, additional sense 24h/00h", "Sent", "Received"}},
        {"illegal request is not retried", {ScsiReply::Fixed(0x05, 0x24, 0x00), ScsiReply::Good(answer)}, 131, 1,
         {"error: sense key 05h, additional sense 24h/00h", "Sent", "Received"}},
        {"medium error is not retried", {ScsiReply::Fixed(0x03, 0x11, 0x00), ScsiReply::Good(answer)}, 131, 1,
         {"error: sense key 03h, additional sense 11h/00h", "Sent", "Received"}},
        {"no unit attention, one send", {ScsiReply::Good(answer)}, 0, 1, {"Sent", "Received"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeKernel kernel;
        size_t next = 0;
        kernel.AddScsiNode("/dev/sg2", [&](const ScsiRequest&) {
            // Replies beyond the list are GOOD, so one send too many does not fail here but in the
            // request count checked below.
            return next < c.replies.size() ? c.replies[next++] : ScsiReply::Good(answer);
        });
        OsInterface::Scope scope(kernel);
        CommandPath_SCSI path("/dev/sg2");
        PathTestLog log;

        uint8_t inquiry[6] = {0x12, 0, 0, 0, 0x60, 0};
        std::vector<uint8_t> data(0x60, 0xEE);
        uint8_t sense[32];
        EXPECT_EQ(c.expected, path.SendOpcode(inquiry, sizeof(inquiry), sense, sizeof(sense), ProtocolFlags::DataIn,
                                              DataBuffer(data)));
        ASSERT_EQ(c.sends, kernel.ScsiRequests().size());
        for (const ScsiRequest& sent : kernel.ScsiRequests())
        {
            EXPECT_EQ(std::vector<uint8_t>(inquiry, inquiry + sizeof(inquiry)), sent.cdb);
            EXPECT_EQ(SG_DXFER_FROM_DEV, sent.direction);
            EXPECT_EQ(0x60u, sent.transferLength);
        }
        EXPECT_EQ(c.records, PathRecords(log)) << log.All();
        // The caller gets the last answer: its data and its sense, nothing left of the first.
        const ScsiReply& last = c.replies[c.sends - 1];
        // With sends equal to 1 the last reply is the first one, even where a GOOD one follows in
        // the list. A success after a retry must leave a zero first byte, or the sense of the unit
        // attention would still be read as current.
        if (last.sense.empty())
        {
            EXPECT_EQ(0, sense[0]);
            EXPECT_EQ(0, path.GetLastResponse()[0]);
        }
        else
        {
            EXPECT_EQ(last.sense, std::vector<uint8_t>(sense, sense + last.sense.size()));
            const uint8_t* image = path.GetLastResponse();
            EXPECT_EQ(last.sense, std::vector<uint8_t>(image, image + last.sense.size()));
        }
        if (c.expected == 0)
        {
            EXPECT_EQ(answer, std::vector<uint8_t>(data.begin(), data.begin() + answer.size()));
        }
    }
}

// Which commands go out again after which unit attention: only a command that changes nothing
// on the drive, and only after a current unit attention whose code reports no reset, power on,
// medium change or new microcode. Every other one fails at once with its sense in the log.
TEST(ScsiUnitAttentionTest, OnlyAReadMetByAUnitAttentionOfTheBusGoesOutAgain)
{
    struct Command
    {
        const char* name;
        std::vector<uint8_t> cdb;
        bool read; // changes nothing on the drive
    };
    // ATA PASS-THROUGH (16): command at byte 14, Features 7:0 at byte 4; (12): bytes 9 and 3.
    auto ata16 = [](uint8_t command, uint8_t features) {
        std::vector<uint8_t> cdb(16, 0);
        cdb[0] = 0x85;
        cdb[4] = features;
        cdb[14] = command;
        return cdb;
    };
    auto ata12 = [](uint8_t command, uint8_t features) {
        std::vector<uint8_t> cdb(12, 0);
        cdb[0] = 0xA1;
        cdb[3] = features;
        cdb[9] = command;
        return cdb;
    };
    // The same with Features 15:8 at byte 3 and Count 15:8 and 7:0 at bytes 5 and 6.
    auto ata16Set = [&ata16](uint8_t command, uint8_t features, uint8_t featuresHigh, uint8_t countHigh,
                             uint8_t count) {
        std::vector<uint8_t> cdb = ata16(command, features);
        cdb[3] = featuresHigh;
        cdb[5] = countHigh;
        cdb[6] = count;
        return cdb;
    };
    // Count is byte 4 in the 12-byte form, while the same byte of the 16-byte form holds Features;
    // mixing up the two layouts would test a different command.
    auto ata12Count = [&ata12](uint8_t command, uint8_t features, uint8_t count) {
        std::vector<uint8_t> cdb = ata12(command, features);
        cdb[4] = count;
        return cdb;
    };
    // The opcode alone does not decide. In these rows 9Eh is a read with service action 10h but
    // not with 1Fh, LOG SENSE stops being one when the save bit in byte 1 is set, and B4h is one
    // only with Features and Count all zero: a Count of 1 already turns the status request into
    // one that clears a failed sanitize. An unknown operation code is treated as a change and not
    // repeated.
    const Command commands[] = {
        {"INQUIRY", {0x12, 0, 0, 0, 0x60, 0}, true},
        {"READ CAPACITY (10)", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"READ CAPACITY (16)", {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, true},
        {"MODE SENSE (10)", {0x5A, 0, 0x3F, 0, 0, 0, 0, 0x10, 0, 0}, true},
        {"LOG SENSE", {0x4D, 0, 0x40, 0, 0, 0, 0, 0x10, 0, 0}, true},
        {"REQUEST SENSE", {0x03, 0, 0, 0, 0xFF, 0}, true},
        {"REPORT LUNS", {0xA0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}, true},
        {"READ (10)", {0x28, 0, 0, 0, 0, 8, 0, 0, 1, 0}, true},
        {"ATA IDENTIFY DEVICE", ata12(0xEC, 0), true},
        {"ATA SMART READ DATA", ata12(0xB0, 0xD0), true},
        {"ATA READ LOG EXT", ata16(0x2F, 0), true},
        {"ATA SANITIZE STATUS EXT", ata16(0xB4, 0), true},
        {"ATA SANITIZE STATUS EXT, 12-byte form", ata12(0xB4, 0), true},
        {"ATA SANITIZE STATUS EXT clearing a failed sanitize", ata16Set(0xB4, 0, 0, 0, 0x01), false},
        {"ATA SANITIZE STATUS EXT clearing, 12-byte form", ata12Count(0xB4, 0, 0x01), false},
        {"ATA SANITIZE STATUS EXT with other Count bits", ata16Set(0xB4, 0, 0, 0x80, 0), false},
        {"ATA SANITIZE with Features 15:8 set", ata16Set(0xB4, 0, 0x01, 0, 0), false},
        {"WRITE BUFFER", {0x3B, 0x07, 0, 0, 0x10, 0, 0, 0x10, 0, 0}, false},
        {"LOG SENSE saving its parameters", {0x4D, 0x01, 0x40, 0, 0, 0, 0, 0x10, 0, 0}, false},
        {"SERVICE ACTION IN other than READ CAPACITY", {0x9E, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0},
         false},
        {"FORMAT UNIT", {0x04, 0x10, 0, 0, 0, 0}, false},
        {"SANITIZE", {0x48, 0x01, 0, 0, 0, 0, 0, 0, 0x0C, 0}, false},
        {"MODE SELECT (10)", {0x55, 0x10, 0, 0, 0, 0, 0, 0x10, 0, 0}, false},
        {"WRITE SAME (16)", {0x93, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}, false},
        {"UNMAP", {0x42, 0, 0, 0, 0, 0, 0, 0, 0x18, 0}, false},
        {"WRITE (10)", {0x2A, 0, 0, 0, 0, 8, 0, 0, 1, 0}, false},
        {"an operation code the program does not know", {0xC5, 0, 0, 0, 0, 0}, false},
        {"ATA SECURITY ERASE UNIT", ata12(0xF4, 0), false},
        {"ATA SECURITY SET PASSWORD", ata12(0xF1, 0), false},
        {"ATA SANITIZE", ata16(0xB4, 0x12), false},
        {"ATA SANITIZE CRYPTO SCRAMBLE EXT", ata16(0xB4, 0x11), false},
        {"ATA SANITIZE OVERWRITE EXT", ata16(0xB4, 0x14), false},
        {"ATA SANITIZE FREEZE LOCK EXT", ata16(0xB4, 0x20), false},
        {"ATA SET MAX ADDRESS", ata12(0xF9, 0), false},
        {"ATA SET MAX ADDRESS EXT", ata16(0x37, 0), false},
        {"ATA DATA SET MANAGEMENT", ata16(0x06, 0x01), false},
        {"ATA DOWNLOAD MICROCODE", ata12(0x92, 0x07), false},
        {"ATA WRITE LOG EXT", ata16(0x3F, 0), false},
        {"ATA SMART WRITE LOG", ata12(0xB0, 0xD6), false},
        {"ATA SMART ENABLE OPERATIONS", ata12(0xB0, 0xD8), false},
    };
    struct Sense
    {
        const char* name;
        ScsiReply reply;
        bool resendable; // a read met by it goes out again
        std::string logged; // the error record when nothing goes out again
    };
    // The reply is taken by value, so the change stays in the copy. Deferred sense belongs to an
    // earlier command and says nothing about this one, which is why it does not lead to a repeat
    // even with a code that otherwise would, such as 3Fh/0Eh.
    auto deferred = [](ScsiReply reply) {
        reply.sense[0] = static_cast<uint8_t>(reply.sense[0] + 1); // 70h -> 71h, 72h -> 73h
        return reply;
    };
    // Additional sense code 3Fh is split by its qualifier: 03h and 0Eh allow a repeat, while 00h,
    // 01h, 02h, 05h and 16h do not. Going by the code without its qualifier would repeat a command
    // after new microcode.
    const Sense senses[] = {
        {"reported LUNs changed", ScsiReply::Fixed(0x06, 0x3F, 0x0E), true, "additional sense 3Fh/0Eh"},
        {"capacity changed, descriptor", ScsiReply::Descriptor(0x06, 0x2A, 0x09), true, "additional sense 2Ah/09h"},
        {"mode parameters changed", ScsiReply::Fixed(0x06, 0x2A, 0x01), true, "additional sense 2Ah/01h"},
        {"inquiry data changed", ScsiReply::Fixed(0x06, 0x3F, 0x03), true, "additional sense 3Fh/03h"},
        {"power on or reset", ScsiReply::Fixed(0x06, 0x29, 0x00), false, "additional sense 29h/00h"},
        {"bus reset, descriptor", ScsiReply::Descriptor(0x06, 0x29, 0x02), false, "additional sense 29h/02h"},
        {"medium may have changed", ScsiReply::Fixed(0x06, 0x28, 0x00), false, "additional sense 28h/00h"},
        {"target operating conditions changed", ScsiReply::Fixed(0x06, 0x3F, 0x00), false, "additional sense 3Fh/00h"},
        {"microcode changed", ScsiReply::Fixed(0x06, 0x3F, 0x01), false, "additional sense 3Fh/01h"},
        {"changed operating definition", ScsiReply::Fixed(0x06, 0x3F, 0x02), false, "additional sense 3Fh/02h"},
        {"device identifier changed", ScsiReply::Fixed(0x06, 0x3F, 0x05), false, "additional sense 3Fh/05h"},
        {"microcode changed without reset", ScsiReply::Descriptor(0x06, 0x3F, 0x16), false,
         "additional sense 3Fh/16h"},
        {"deferred, fixed", deferred(ScsiReply::Fixed(0x06, 0x3F, 0x0E)), false,
         "deferred sense key 06h, additional sense 3Fh/0Eh"},
        {"deferred, descriptor", deferred(ScsiReply::Descriptor(0x06, 0x2A, 0x01)), false,
         "deferred sense key 06h, additional sense 2Ah/01h"},
    };
    for (const Command& command : commands)
    {
        for (const Sense& sense : senses)
        {
            SCOPED_TRACE(std::string(command.name) + " met by " + sense.name);
            FakeKernel kernel;
            size_t sent = 0;
            kernel.AddScsiNode("/dev/sg2", [&](const ScsiRequest&) {
                // Only the first send meets the sense; a further one succeeds. A wrong repeat
                // would therefore show as status 0 and a count of 2 instead of 131 and 1.
                return sent++ == 0 ? sense.reply : ScsiReply::Good(std::vector<uint8_t>(16, 0x11));
            });
            OsInterface::Scope scope(kernel);
            CommandPath_SCSI path("/dev/sg2");
            PathTestLog log;

            std::vector<uint8_t> cdb = command.cdb;
            std::vector<uint8_t> data(512, 0);
            uint8_t senseBuffer[32];
            const int32_t status =
                path.SendOpcode(cdb.data(), static_cast<uint8_t>(cdb.size()), senseBuffer, sizeof(senseBuffer),
                                command.read ? ProtocolFlags::DataIn : ProtocolFlags::DataOut, DataBuffer(data));
            // Both conditions are needed: INQUIRY after 3Fh/0Eh goes out twice and returns 0,
            // while INQUIRY after 29h/00h and WRITE (10) after 3Fh/0Eh go out once and return 131.
            const bool again = command.read && sense.resendable;
            EXPECT_EQ(again ? 2u : 1u, kernel.ScsiRequests().size());
            EXPECT_EQ(again ? 0 : 131, status);
            for (const ScsiRequest& request : kernel.ScsiRequests())
                EXPECT_EQ(command.cdb, request.cdb);
            if (again)
            {
                EXPECT_TRUE(log.Contains(sense.logged + "); sending it once more")) << log.All();
            }
            else
            {
                // The failure's own sense stands in the caller's buffer and in the error record.
                EXPECT_EQ(sense.reply.sense, std::vector<uint8_t>(senseBuffer, senseBuffer + sense.reply.sense.size()));
                bool recorded = false;
                for (const LogRecord& record : log.records)
                    recorded = recorded || (record.levelText == Logger::LevelText(LogError) &&
                                            record.message.find(sense.logged) != std::string::npos);
                EXPECT_TRUE(recorded) << log.All();
                EXPECT_FALSE(log.Contains("sending it once more")) << log.All();
            }
        }
    }
}


// Recognising a format and being able to use it are separate answers: a single 70h byte is known
// to be fixed format but is not usable, and its fields read as 0.
TEST(ScsiSenseTest, ReadsBothFormatsInsideTheValidBytes)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        ScsiSense::Format format;
        bool usable;
        uint8_t key, asc, ascq;
    };
    // In the fixed format byte 7 gives the number of bytes that follow it: 0Ah makes 18 valid
    // bytes, so the codes at 12 and 13 count. With 0 only 8 bytes are valid and the 24h at byte 12
    // is ignored. The descriptor format keeps key, code and qualifier in bytes 1, 2 and 3.
    const Case cases[] = {
        {"fixed", Sense({0x70, 0, 0x03, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x11, 0x04}, 18), ScsiSense::Format::Fixed, true,
         3, 0x11, 0x04},
        {"fixed with VALID", Sense({0xF0, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24}, 18), ScsiSense::Format::Fixed,
         true, 5, 0x24, 0},
        {"fixed, additional length hides the codes", Sense({0x70, 0, 0x05, 0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0x24}, 18),
         ScsiSense::Format::Fixed, true, 5, 0, 0},
        // Byte 2 carries FILEMARK, EOM and ILI above the key, and a reserved bit: the key is its
        // low nibble only (a tape-style 25h is ILLEGAL REQUEST with ILI, not key 25h).
        {"fixed with ILI over the key", Sense({0x70, 0, 0x25, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24}, 18),
         ScsiSense::Format::Fixed, true, 5, 0x24, 0},
        {"fixed with every flag over the key", Sense({0x70, 0, 0xF3, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x11}, 18),
         ScsiSense::Format::Fixed, true, 3, 0x11, 0},
        {"descriptor", Sense({0x72, 0x0B, 0x47, 0x01}, 8), ScsiSense::Format::Descriptor, true, 0x0B, 0x47, 0x01},
        {"descriptor, reserved bits over the key", Sense({0x72, 0xF6, 0x29, 0x00}, 8), ScsiSense::Format::Descriptor,
         true, 6, 0x29, 0},
        {"deferred descriptor", Sense({0x73, 0x04}, 8), ScsiSense::Format::Descriptor, true, 4, 0, 0},
        {"unknown code", Sense({0x7E, 0x05, 0x05}, 18), ScsiSense::Format::None, false, 0, 0, 0},
        {"one byte of fixed", {0x70}, ScsiSense::Format::Fixed, false, 0, 0, 0},
        {"nothing", {}, ScsiSense::Format::None, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScsiSense sense(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(c.format, sense.GetFormat());
        EXPECT_EQ(c.usable, sense.IsUsable());
        EXPECT_EQ(c.key, sense.SenseKey());
        EXPECT_EQ(c.asc, sense.AdditionalSenseCode());
        EXPECT_EQ(c.ascq, sense.AdditionalSenseCodeQualifier());
    }

    // Descriptors are found anywhere in the list, never past the declared length.
    std::vector<uint8_t> list = Sense({0x72, 1, 0, 0x1D, 0, 0, 0, 18, 0x00, 0x02, 0xAA, 0xBB, 0x09, 0x0C}, 26);
    ScsiSense sense(list.data(), static_cast<uint32_t>(list.size()));
    // The list starts after 8 header bytes. The first descriptor has length 2 and takes 4 bytes, 8
    // to 11, so the next one starts at 12 and with length 0Ch ends at 25; 4 plus 14 make the 18
    // declared in byte 7. The result points into the caller's bytes, which must therefore outlive
    // it.
    EXPECT_EQ(list.data() + 12, sense.FindDescriptor(0x09, 0x0C));
    // A declared 14 puts the end at 22 bytes, inside the second descriptor, so it is not returned
    // in part although its bytes are in the buffer.
    list[7] = 14;
    ScsiSense cut(list.data(), static_cast<uint32_t>(list.size()));
    EXPECT_EQ(nullptr, cut.FindDescriptor(0x09, 0x0C));
    // Here the buffer length of 20 is the tighter limit: the declared length reaches to 22, but
    // the bytes passed in end before that.
    EXPECT_EQ(nullptr, ScsiSense(list.data(), 20).FindDescriptor(0x09, 0x0C));
}

} // namespace
