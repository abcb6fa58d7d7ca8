/*
 * Sends ATA and SCSI commands through the two LSI pass-through paths into a scripted stub library,
 * then checks the frame that reached it and what came back to the caller. A test scripts the
 * drive, builds a path, which binds the library in its constructor, calls SendOpcode or
 * TestDevice, and reads the recorded call. Both frames start with a header and carry the data
 * behind it, from offset 60 for SATA and 64 for SCSI, so many checks are on fixed frame offsets.
 * Buffers are often filled with EEh beforehand, which makes any byte that was wrongly written, or
 * wrongly left alone, stand out.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "core/Status.h"
#include "core/StringConversions.h"
#include "devicemanagement/CommandPath_LSI_ATA.h"
#include "devicemanagement/CommandPath_LSI_SCSI.h"
#include "devicemanagement/LsiLibraryBinding.h"
#include "devicemanagement/commands/AtaTaskfile.h"
#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/ProtocolFlags.h"
#include "DeviceTestHelpers.h"
#include "LsiStubEnvironment.h"
#include "support/CapturedLog.h"

namespace
{

using namespace DeviceManagement;
using LsiTest::LibraryCall;

// These two have to agree with the "pd 3 7" of the scripts: a drive scripted as "pd 3 8" is one
// these paths do not find.
constexpr int32_t kController = 3;
constexpr int32_t kDevice = 7;

class CommandPath_LSITest : public LsiTest::LsiStubTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the next line already uses the stub. The result is
        // the file path that each path object is given to bind.
        LsiStubTest::SetUp();
        library = stub.SealedCopy();
    }

    // A drive 7 on controller 3 with the given kind and options.
    void Drive(const std::string& kind, const std::string& options = "")
    {
        // The case tables call this once per pass and count on the newest script replacing the
        // drive scripted before.
        stub.Script("pd 3 7 " + kind + " " + options);
    }

    // Each call builds a new path with a library use of its own, given back when the path is
    // destroyed. A temporary, as in Ata()->TestDevice(), therefore holds the library for one
    // statement only.
    std::unique_ptr<CommandPath_LSI_ATA> Ata() { return std::make_unique<CommandPath_LSI_ATA>(library, kController, kDevice); }
    std::unique_ptr<CommandPath_LSI_SCSI> Scsi()
    {
        return std::make_unique<CommandPath_LSI_SCSI>(library, kController, kDevice);
    }

    // The stub files its calls under a pair of numbers: 6 with 2 is the SATA pass-through, 6 with
    // 0 the SCSI one. Only the latest call is returned, so it has to be read before the next send
    // of that kind.
    LibraryCall LastSata() const { return stub.LastCall(6, 2); }
    LibraryCall LastScsi() const { return stub.LastCall(6, 0); }

    std::string library;
};

// The frame maker the two paths share, reached as they reach it.
class FrameMaker : public CommandPath_LSI
{
public:
    using CommandPath_LSI::NewFrame;
};

// The address space this process holds now, in bytes.
rlim_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    // The first field of statm is the total virtual size in pages, the same quantity that
    // RLIMIT_AS limits. If the file cannot be read this stays 0, and the cap built from it would
    // be just the headroom.
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// A frame there is no memory for is logged under the caller's file at the caller's line. The
// address space is capped a little above what the process holds, so the 4 GiB frame cannot be
// had; the cap goes again before anything is checked.
TEST(CommandPath_LSIFrames, AFrameWithoutMemoryIsLoggedAtTheCallersLine)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer build reserves terabytes of address space for its shadow memory and "
                    "ends the process on a failed allocation, so no address-space cap can make the "
                    "allocation fail";
#endif
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &previous), 0);
    QuillonTest::CapturedLog log;
    std::vector<uint8_t> frame;
    bool made = true;
    int32_t line = 0;
    {
        // 256 MiB of headroom leaves room for small allocations such as the log record, but not
        // for a frame of UINT32_MAX bytes. Only the soft limit is lowered: a process without
        // privileges could not raise a lowered hard limit again, and the restore below would fail.
        const rlimit capped{AddressSpaceInUse() + 256 * 1024 * 1024, previous.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
        // Counts on the NewFrame call standing on the very next line; a line put between the two
        // breaks the check at the end.
        line = __LINE__ + 1;
        made = FrameMaker::NewFrame("CallerOfNewFrame", UINT32_MAX, frame);
        ASSERT_EQ(setrlimit(RLIMIT_AS, &previous), 0);
    }
    EXPECT_FALSE(made);
    const auto errors = log.ErrorsFrom("CallerOfNewFrame");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "no memory for the pass-through frame");
    EXPECT_EQ(errors[0].line, line);
}

// ---- Binding ----

TEST_F(CommandPath_LSITest, BoundPathsHoldOneLibraryUseEach)
{
    Drive("ata");
    {
        auto ata = Ata();
        auto scsi = Scsi();
        EXPECT_TRUE(ata->IsBound());
        EXPECT_EQ(ata->GetLibraryHandle(), scsi->GetLibraryHandle());
        EXPECT_EQ(ata->GetHandle(), nullptr) << "an LSI path holds no descriptor";
        EXPECT_EQ(ata->GetType(), CPType::ATA);
        EXPECT_EQ(scsi->GetType(), CPType::SCSI);
        EXPECT_EQ(ata->GetName(), "None");
        EXPECT_EQ(ata->GetDevicePath(), "");
        EXPECT_EQ(ata->GetTimeout(), 5);
        // One use per bound path: 2 now, 1 after ata closes, still 1 after its second close, and 2
        // again once it reopens.
        EXPECT_EQ(FindLoadedDll(library)->UseCount, 2);

        EXPECT_EQ(ata->Close(), Status::Success);
        EXPECT_FALSE(ata->IsBound());
        EXPECT_EQ(FindLoadedDll(library)->UseCount, 1);
        EXPECT_EQ(ata->Close(), Status::Success) << "a second close gives nothing back";
        EXPECT_EQ(FindLoadedDll(library)->UseCount, 1);
        EXPECT_EQ(ata->Open(), Status::Success);
        EXPECT_EQ(ata->Open(), Status::Success) << "a bound path does not bind twice";
        EXPECT_EQ(FindLoadedDll(library)->UseCount, 2);
    }
    // Three bindings took place, two by construction and one by reopening, yet this call was
    // recorded once. It is not made per binding, since the library stayed in use throughout.
    EXPECT_EQ(stub.CountCalls(0, 9), 1u);
}

TEST_F(CommandPath_LSITest, ClonesBindAgainWithDefaults)
{
    Drive("ata");
    auto ata = Ata();
    ata->SetTimeout(30);
    ata->SetDeviceFault(true);
    std::unique_ptr<CommandPath> clone(ata->Clone());
    auto* lsi = dynamic_cast<CommandPath_LSI_ATA*>(clone.get());
    ASSERT_NE(lsi, nullptr);
    EXPECT_EQ(lsi->GetLibraryPath(), library);
    EXPECT_EQ(lsi->GetControllerIndex(), kController);
    EXPECT_EQ(lsi->GetPhysicalDeviceId(), kDevice);
    // A clone takes over the library path, the controller and the device, but not the settings:
    // the 30 seconds go back to 5 and the device fault is cleared. Whoever needs another time-out
    // has to set it on the clone.
    EXPECT_EQ(lsi->GetTimeout(), 5);
    EXPECT_FALSE(lsi->GetDeviceFault());
    EXPECT_EQ(FindLoadedDll(library)->UseCount, 2);

    auto scsi = Scsi();
    std::unique_ptr<CommandPath> scsiClone(scsi->Clone());
    EXPECT_NE(dynamic_cast<CommandPath_LSI_SCSI*>(scsiClone.get()), nullptr);
    // ata, its clone, scsi and its clone hold one use each.
    EXPECT_EQ(FindLoadedDll(library)->UseCount, 4);
}

TEST_F(CommandPath_LSITest, UnboundPathsSendNothing)
{
    const std::string missing = stub.Folder() + "/absent.so";
    // A library that cannot be loaded does not stop the construction. The path exists unbound, and
    // the failure shows in IsBound and in the status of every call that needs the library.
    CommandPath_LSI_ATA ata(missing, kController, kDevice);
    CommandPath_LSI_SCSI scsi(missing, kController, kDevice);
    EXPECT_FALSE(ata.IsBound());
    EXPECT_EQ(ata.GetLibraryHandle(), nullptr);
    EXPECT_EQ(ata.Open(), Status::CommunicationFailed);

    AtaTaskfile current;
    current.Command = 0xEC;
    AtaTaskfile previous;
    previous.Count = 0x33;
    uint8_t data[512];
    // The fill, like the 0xEC and 0x33 in the taskfiles, is a marker: a refused send must leave
    // the caller's data and registers exactly as they were.
    std::memset(data, 0xEE, sizeof(data));
    EXPECT_EQ(ata.SendOpcode(&current, 8, &previous, 8, ProtocolFlags::DataIn, DataBuffer(data)),
              Status::CommunicationFailed);
    EXPECT_EQ(current.Command, 0xEC);
    EXPECT_EQ(previous.Count, 0x33);
    EXPECT_EQ(data[0], 0xEE);
    EXPECT_EQ(ata.GetLastCommandText(), ata.GetLastResponseText()) << "both images stay zero";
    EXPECT_FALSE(ata.TestDevice());

    uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    uint8_t sense[32] = {};
    EXPECT_EQ(scsi.SendOpcode(cdb, 6, sense, 32, ProtocolFlags::DataIn, DataBuffer(data)),
              Status::CommunicationFailed);
    EXPECT_FALSE(scsi.TestDevice());
    EXPECT_TRUE(stub.Calls().empty());
}

// ---- SATA pass-through ----

struct SataFrameCase
{
    const char* name;
    uint8_t flags;
    uint32_t byteCount;
    // 0 is no data, 1 is data-out and 2 is data-in.
    uint8_t direction;
    // The low hex digit tells the direction (1 in, 2 out, 4 none) and the high one the protocol (1
    // PIO, 2 DMA). In and out are numbered the other way round than in the direction byte. Flags
    // 50 are 2 for data-in, 16 for DMA and 32 for 48-bit; they give 21h, so the 48-bit flag leaves
    // no trace here.
    uint32_t transferFlags;
};

TEST_F(CommandPath_LSITest, SataFrameCarriesDirectionFlagsAndLengths)
{
    Drive("ata");
    const SataFrameCase cases[] = {
        {"48-bit DMA data-in", 50, 4096, 2, 0x21},
        {"28-bit PIO data-in", 2, 512, 2, 0x11},
        {"PIO data-out", 4, 512, 1, 0x12},
        {"DMA data-out", 20, 1024, 1, 0x22},
        {"non-data", 8, 0, 0, 0x14},
        {"DMA non-data", 24, 0, 0, 0x24},
        {"data-in wins over data-out", 6, 512, 2, 0x11},
    };
    auto ata = Ata();
    for (const SataFrameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        AtaTaskfile current;
        // The opcode fits the direction that is to win: WRITE DMA for data-out alone, READ DMA for
        // the rest, including the case with both direction flags set.
        current.Command = (c.flags & ProtocolFlags::DataOut) && !(c.flags & ProtocolFlags::DataIn) ? 0xCA : 0xC8;
        AtaTaskfile previous;
        // A fill other than zero tells the two directions apart: data-out has to show 5Ah in the
        // frame, while data-in has to show zeros and none of the caller's old bytes.
        std::vector<uint8_t> data(c.byteCount, 0x5A);
        ata->SendOpcode(&current, 8, &previous, 8, c.flags, DataBuffer(data));
        const LibraryCall call = LastSata();
        EXPECT_EQ(call.controller, static_cast<unsigned>(kController));
        EXPECT_EQ(call.device, static_cast<unsigned>(kDevice));
        // The header takes 60 bytes, so the 4096-byte read makes a frame of 4156.
        EXPECT_EQ(call.length, c.byteCount + 60);
        ASSERT_EQ(call.input.size(), c.byteCount + 60);
        const uint8_t* f = call.input.data();
        EXPECT_EQ(f[0], kDevice);
        EXPECT_EQ(f[1], c.direction);
        EXPECT_EQ(ReadUInt16LE(f, 2), 5);
        EXPECT_EQ(ReadUInt32LE(f, 4), c.transferFlags);
        // Offset 32 holds the length of the FIS and offset 36 the length of the data.
        EXPECT_EQ(ReadUInt32LE(f, 32), 20u);
        EXPECT_EQ(ReadUInt32LE(f, 36), c.byteCount);
        if (c.direction == 1)
        {
            EXPECT_EQ(std::vector<uint8_t>(f + 60, f + 60 + c.byteCount), data) << "data-out travels at offset 60";
        }
        else if (c.byteCount != 0)
        {
            EXPECT_EQ(std::vector<uint8_t>(f + 60, f + 60 + c.byteCount), std::vector<uint8_t>(c.byteCount, 0))
                << "a data-in frame goes out zero-filled";
        }
    }
}

TEST_F(CommandPath_LSITest, SataFrameCarriesTheRegisterFis)
{
    Drive("ata");
    auto ata = Ata();
    ata->SetTimeout(30);

    // READ DMA EXT of 8 sectors at LBA 665544332211h.
    AtaTaskfile current{0x00, 0x08, 0x11, 0x22, 0x33, 0x40, 0x25, 0x00};
    // The taskfile bytes run features, count, three LBA bytes, device, command, control, and this
    // one holds the high halves. Count 01h here over 08h above makes 0108h, 264 sectors, the size
    // of the buffer below.
    AtaTaskfile previous{0x9F, 0x01, 0x44, 0x55, 0x66, 0x00, 0x00, 0x00};
    std::vector<uint8_t> data(512 * 0x108);
    ata->SendOpcode(&current, 8, &previous, 8, 50, DataBuffer(data));
    // A host-to-device register FIS: type 27h, the command bit 80h, command, features, low LBA
    // bytes, device, high LBA bytes, high features, then the count as 08h 01h. The two taskfiles
    // are thus interleaved and not copied one after the other. It sits at frame offsets 8 to 27.
    const uint8_t expected48[20] = {0x27, 0x80, 0x25, 0x00, 0x11, 0x22, 0x33, 0x40, 0x44, 0x55,
                                    0x66, 0x9F, 0x08, 0x01, 0, 0, 0, 0, 0, 0};
    LibraryCall call = LastSata();
    ASSERT_GE(call.input.size(), 60u);
    EXPECT_EQ(std::vector<uint8_t>(call.input.begin() + 8, call.input.begin() + 28),
              std::vector<uint8_t>(expected48, expected48 + 20));
    EXPECT_EQ(ReadUInt16LE(call.input.data(), 2), 30) << "the path's timeout in seconds";

    // A 28-bit command with a zero previous taskfile sends zeros in the extended bytes; the
    // current Control byte is not sent.
    AtaTaskfile current28{0x00, 0x01, 0x10, 0x20, 0x30, 0xE1, 0xC8, 0xFF};
    AtaTaskfile previous28;
    std::vector<uint8_t> sector(512);
    ata->SendOpcode(&current28, 8, &previous28, 8, 2, DataBuffer(sector));
    const uint8_t expected28[20] = {0x27, 0x80, 0xC8, 0x00, 0x10, 0x20, 0x30, 0xE1, 0, 0,
                                    0,    0,    0x01, 0,    0,    0,    0,    0,    0, 0};
    call = LastSata();
    EXPECT_EQ(std::vector<uint8_t>(call.input.begin() + 8, call.input.begin() + 28),
              std::vector<uint8_t>(expected28, expected28 + 20));
    // Opcode C8h is a DMA read, but the caller passed flags 2, plain data-in, so the frame says
    // PIO. The transfer flags follow the caller's protocol flags and not the opcode.
    EXPECT_EQ(ReadUInt32LE(call.input.data(), 4), 0x11u);

    ata->SetTimeout(1000000);
    // Cutting to 16 bits would not do: 1000000 is F4240h, and its low half, 4240h, would quietly
    // ask for 16960 seconds.
    ata->SendOpcode(&current28, 8, &previous28, 8, 2, DataBuffer(sector));
    EXPECT_EQ(ReadUInt16LE(LastSata().input.data(), 2), 0xFFFF) << "a timeout beyond 16 bits is capped";
}

TEST_F(CommandPath_LSITest, SataReturnsTheDeviceRegisters)
{
    Drive("ata", "maxlba=0x123456789ABC");
    auto ata = Ata();
    // READ NATIVE MAX ADDRESS EXT; the bytes the device does not return keep what was sent.
    AtaTaskfile current{0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x27, 0xEE};
    AtaTaskfile previous{0x77, 0x00, 0x00, 0x00, 0x00, 0xA0, 0xBB, 0xDD};
    ASSERT_EQ(ata->SendOpcode(&current, 8, &previous, 8, ProtocolFlags::NonData | ProtocolFlags::Lba48,
                              DataBuffer()),
              Status::Success);
    EXPECT_EQ(current.Status(), 0x50);
    EXPECT_EQ(current.Error(), 0x00);
    // The scripted 123456789ABCh comes back lowest byte first: BCh, 9Ah, 78h in the current
    // taskfile, then 56h, 34h, 12h in the previous one.
    EXPECT_EQ(current.LbaLow, 0xBC);
    EXPECT_EQ(current.LbaMid, 0x9A);
    EXPECT_EQ(current.LbaHigh, 0x78);
    EXPECT_EQ(current.Device, 0x40);
    EXPECT_EQ(current.Control, 0xEE);
    // Sent as 77h, so the zero proves that the reply overwrites this byte, unlike the last three
    // of this taskfile.
    EXPECT_EQ(previous.Features, 0x00);
    EXPECT_EQ(previous.LbaLow, 0x56);
    EXPECT_EQ(previous.LbaMid, 0x34);
    EXPECT_EQ(previous.LbaHigh, 0x12);
    EXPECT_EQ(previous.Device, 0xA0);
    EXPECT_EQ(previous.Command, 0xBB);
    EXPECT_EQ(previous.Control, 0xDD);

    // The image is 16 bytes, the current taskfile in 0 to 7 and the previous in 8 to 15. It still
    // shows the bytes as sent although the caller's taskfiles now hold the reply.
    const uint8_t* sent = ata->GetLastCommand();
    EXPECT_EQ(sent[6], 0x27);
    EXPECT_EQ(sent[8], 0x77) << "the previous taskfile follows the current one, as sent";
    const uint8_t* received = ata->GetLastResponse();
    EXPECT_EQ(std::memcmp(received, &current, 8), 0);
    EXPECT_EQ(std::memcmp(received + 8, &previous, 8), 0);
}

struct SataStatusCase
{
    const char* name;
    const char* options;
    int32_t status;
    bool deviceFault;
};

TEST_F(CommandPath_LSITest, SataStatusFollowsTheLibraryAndTheReturnedStatus)
{
    // The returned status is judged before the library's result: ERR (51h) or busy (D0h) gives
    // AtaFailed even when the library failed too. Without either, a nonzero result gives
    // LsiAtaFailed. The fault bit, 20h, set in 70h and 60h, is only recorded and does not by
    // itself fail a command.
    const SataStatusCase cases[] = {
        {"success", "status=50", Status::Success, false},
        {"device error", "status=51 error=04", Status::AtaFailed, false},
        {"busy", "status=D0", Status::AtaFailed, false},
        {"device fault on a good command", "status=70", Status::Success, true},
        {"library failure", "result=5 status=50", Status::LsiAtaFailed, false},
        {"library failure with ERR", "result=5 status=51 error=04", Status::AtaFailed, false},
        {"library failure with fault", "result=5 status=60", Status::LsiAtaFailed, true},
    };
    for (const SataStatusCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Drive("ata", c.options);
        auto ata = Ata();
        AtaTaskfile current;
        current.Command = 0xE5; // CHECK POWER MODE
        AtaTaskfile previous;
        EXPECT_EQ(ata->SendOpcode(&current, 8, &previous, 8, ProtocolFlags::NonData, DataBuffer()), c.status);
        EXPECT_EQ(ata->GetDeviceFault(), c.deviceFault);
        EXPECT_EQ(ata->GetLastResponse()[6], current.Status()) << "the image holds the returned registers";
    }
}

// The frames carry the time-out in 16 bits of seconds, and the paths say so; the library's
// time-out result is a failed call that LastTimedOut tells apart from any other failure, until
// the next command, whatever becomes of that one.
TEST_F(CommandPath_LSITest, PathsTellTheLongestTimeoutAndALibraryTimeOut)
{
    EXPECT_EQ(Ata()->LongestTimeout(), 65535);
    EXPECT_EQ(Scsi()->LongestTimeout(), 65535);
    struct Case
    {
        const char* name;
        const char* kind;
        const char* options;
        int32_t status;
        bool timedOut;
    };
    // 259 is the library's time-out result. The status alone does not tell it from another
    // failure: 259 and 5 both end as LsiAtaFailed, 259 and 9 both as ScsiFailed.
    const Case cases[] = {
        {"ATA, time-out", "ata", "result=259", Status::LsiAtaFailed, true},
        {"ATA, other failure", "ata", "result=5", Status::LsiAtaFailed, false},
        {"ATA, success", "ata", "", Status::Success, false},
        {"SCSI, time-out", "scsi", "result=259", Status::ScsiFailed, true},
        {"SCSI, other failure", "scsi", "result=9", Status::ScsiFailed, false},
        {"SCSI, success", "scsi", "", Status::Success, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Drive(c.kind, c.options);
        const bool ataPath = std::string(c.kind) == "ata";
        std::unique_ptr<CommandPath_LSI> path;
        if (ataPath)
            path = Ata();
        else
            path = Scsi();
        // Sends a command without data that suits the kind of path. It is run twice per case, once
        // bound and once after Close.
        auto send = [&path, ataPath]
        {
            if (ataPath)
            {
                AtaTaskfile current;
                current.Command = 0xE5; // CHECK POWER MODE
                AtaTaskfile previous;
                return path->SendOpcode(&current, 8, &previous, 8, ProtocolFlags::NonData, DataBuffer());
            }
            uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0}; // TEST UNIT READY
            uint8_t sense[32] = {};
            return path->SendOpcode(cdb, 6, sense, 32, ProtocolFlags::NonData, DataBuffer());
        };
        EXPECT_EQ(send(), c.status);
        EXPECT_EQ(path->LastTimedOut(), c.timedOut);
        // The next command starts afresh, even one that never reaches the library.
        path->Close();
        // This send stops at the missing binding, so the time-out mark has to be cleared before
        // the binding is checked; otherwise the first command's time-out would still show.
        EXPECT_EQ(send(), Status::CommunicationFailed);
        EXPECT_FALSE(path->LastTimedOut());
    }
}

TEST_F(CommandPath_LSITest, SataRefusesBlocksItCannotCarry)
{
    Drive("ata");
    auto ata = Ata();
    AtaTaskfile current;
    AtaTaskfile previous;
    // Half a taskfile, a missing previous taskfile and a data length without a pointer are all
    // turned away before a frame goes out, which the count of zero calls at the end confirms.
    uint8_t short4[4] = {};
    EXPECT_EQ(ata->SendOpcode(short4, 4, &previous, 8, ProtocolFlags::NonData, DataBuffer()),
              Status::BufferTooSmall);
    EXPECT_EQ(ata->SendOpcode(&current, 8, nullptr, 0, ProtocolFlags::NonData, DataBuffer()),
              Status::BufferTooSmall);
    EXPECT_EQ(ata->SendOpcode(&current, 8, &previous, 8, ProtocolFlags::DataIn, DataBuffer(nullptr, 512)),
              Status::BufferTooSmall);
    EXPECT_EQ(stub.CountCalls(6, 2), 0u);
}

struct SataDataCase
{
    const char* name;
    const char* options;
    uint32_t copied;     // bytes that reach the caller
    uint32_t fromOffset; // frame offset of the first of them
};

// The reply's own length and offset fields are the library's; none may take the copy past the
// frame or the caller's buffer.
TEST_F(CommandPath_LSITest, SataDataInCopyStaysInsideFrameAndBuffer)
{
    // Data starts at 40 plus the FIS length: 20 gives 60; 30 gives 70 and leaves 572 - 70 = 502
    // bytes of frame. The copy is the least of the reply's length, the rest of the frame and the
    // caller's buffer. In the wrapping case 4294967290 + 40 in 32 bits would come to 34, an offset
    // inside the frame, so the sum must not be allowed to wrap.
    const SataDataCase cases[] = {
        {"whole transfer", "", 512, 60},
        {"shorter reply", "datalen=100", 100, 60},
        {"length beyond the frame", "datalen=100000", 512, 60},
        {"FIS length moved", "fislen=30", 502, 70},
        {"FIS length beyond the frame", "fislen=1000000", 0, 0},
        {"FIS length wrapping", "fislen=4294967290", 0, 0},
        {"nothing", "datalen=0", 0, 0},
    };
    for (const SataDataCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Drive("ata", c.options);
        auto ata = Ata();
        AtaTaskfile current;
        current.Command = 0xC8; // READ DMA: the stand-in fills frame byte 60 + i with A5h ^ i
        current.Count = 1;
        AtaTaskfile previous;
        std::vector<uint8_t> data(512, 0xEE);
        // Impossible lengths in a reply limit the copy but do not turn the command into a failure.
        EXPECT_EQ(ata->SendOpcode(&current, 8, &previous, 8, ProtocolFlags::DataIn | ProtocolFlags::Dma,
                                  DataBuffer(data)),
                  Status::Success);
        for (uint32_t i = 0; i < data.size(); ++i)
        {
            // The stub writes its pattern from offset 60 whatever the reply claims, so a copy from
            // 70 begins at pattern index 10, with A5h ^ 0Ah = AFh. Where nothing is copied,
            // fromOffset is not used and the whole buffer must still be EEh.
            const uint8_t expected = i < c.copied ? static_cast<uint8_t>(0xA5 ^ (c.fromOffset - 60 + i)) : 0xEE;
            if (data[i] != expected)
            {
                ADD_FAILURE() << "byte " << i << " is " << int(data[i]) << ", expected " << int(expected);
                // One report per case is enough; a copy that is off by one would otherwise print
                // hundreds.
                break;
            }
        }
    }
}

TEST_F(CommandPath_LSITest, SataDataInIsNotCopiedWhenTheCallFailed)
{
    Drive("ata", "result=3");
    auto ata = Ata();
    AtaTaskfile current;
    current.Command = 0xC8;
    AtaTaskfile previous;
    std::vector<uint8_t> data(512, 0xEE);
    EXPECT_EQ(ata->SendOpcode(&current, 8, &previous, 8, ProtocolFlags::DataIn, DataBuffer(data)),
              Status::LsiAtaFailed);
    // A failed library call leaves the buffer as the caller filled it: neither zeros nor part of
    // the reply may get in.
    EXPECT_EQ(data, std::vector<uint8_t>(512, 0xEE));
}

struct NopCase
{
    const char* name;
    // A whole script line and not just options, so a case can name a mute drive, another kind or
    // another device number. The SCSI test at the end uses the same struct.
    const char* script;
    bool answers;
};

TEST_F(CommandPath_LSITest, AtaTestAnswersToAnAbortedNop)
{
    // An ATA drive is expected to abort NOP, so here the error is the sign of life. ERR in the
    // status (41h, 51h, 71h) or ABRT (04h) in the error register will do; a drive that accepts the
    // command does not count as answering.
    const NopCase cases[] = {
        {"aborted", "pd 3 7 ata nopstatus=51 noperror=04", true},
        {"status 41h", "pd 3 7 ata nopstatus=41 noperror=00", true},
        {"status 71h", "pd 3 7 ata nopstatus=71 noperror=00", true},
        {"ABRT alone", "pd 3 7 ata nopstatus=50 noperror=04", true},
        {"accepted NOP", "pd 3 7 ata nopstatus=50 noperror=00", false},
        {"silent drive", "pd 3 7 mute", false},
        {"SCSI drive", "pd 3 7 scsi", false},
        {"no such drive", "pd 3 8 ata", false},
    };
    for (const NopCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        stub.Script(c.script);
        // Without this the last recorded call could be that of the case before.
        stub.ClearCalls();
        DeviceTest::CapturedLog log;
        EXPECT_EQ(Ata()->TestDevice(), c.answers);
        const LibraryCall call = LastSata();
        // 60 bytes of header and 512 of data.
        ASSERT_EQ(call.length, 572u) << "NOP with a 512-byte data-in buffer";
        // The FIS starts at offset 8 and its third byte is the command, so NOP shows at offset 10.
        EXPECT_EQ(call.input[10], 0x00);
        EXPECT_EQ(call.input[1], 2);
        // The taskfiles of a NOP are all zero, so a logged command would show up as a dump of 64
        // zero bytes.
        EXPECT_EQ(log.Count("Sent:\n" + HexDump(std::vector<uint8_t>(64, 0).data(), 64, 16)), 0)
            << "the test is not logged as a command";
    }
}

// ---- SCSI pass-through ----

TEST_F(CommandPath_LSITest, ScsiFrameCarriesTheCdbAndLengths)
{
    stub.Script("pd 3 4660 scsi"); // 1234h
    // A device number above FFh shows where it is cut: the call itself gets 1234h, the frame only
    // 34h. Reading two bytes at offset 0 below also proves that 12h does not spill into the next
    // field.
    CommandPath_LSI_SCSI scsi(library, kController, 0x1234);
    uint8_t sense[32] = {};

    struct Case
    {
        const char* name;
        uint8_t flags;
        uint32_t byteCount;
        uint8_t direction;
    };
    const Case cases[] = {
        {"data-in", ProtocolFlags::DataIn, 96, 2},
        {"data-out", ProtocolFlags::DataOut, 512, 1},
        {"no data", ProtocolFlags::NonData, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same WRITE(10) block is sent in all three cases, so the direction byte can only come
        // from the protocol flags.
        uint8_t cdb[10] = {0x2A, 0, 0, 0, 0, 9, 0, 0, 1, 0};
        std::vector<uint8_t> data(c.byteCount, 0x3C);
        scsi.SendOpcode(cdb, sizeof(cdb), sense, sizeof(sense), c.flags, DataBuffer(data));
        const LibraryCall call = LastScsi();
        EXPECT_EQ(call.device, 0x1234u) << "the request carries 16 bits";
        // The SCSI header is 64 bytes: the CDB starts at 12, its length is at 11, the data length
        // at 60, and the data follows directly.
        EXPECT_EQ(call.length, c.byteCount + 64);
        ASSERT_EQ(call.input.size(), c.byteCount + 64);
        const uint8_t* f = call.input.data();
        EXPECT_EQ(ReadUInt16LE(f, 0), 0x34) << "the frame carries the low byte";
        EXPECT_EQ(f[2], 1);
        EXPECT_EQ(f[3], 0);
        EXPECT_EQ(f[4], c.direction);
        EXPECT_EQ(ReadUInt16LE(f, 8), 5);
        EXPECT_EQ(f[11], 10);
        EXPECT_EQ(std::memcmp(f + 12, cdb, 10), 0);
        EXPECT_EQ(ReadUInt32LE(f, 60), c.byteCount);
        if (c.direction == 1)
        {
            EXPECT_EQ(std::vector<uint8_t>(f + 64, f + 64 + c.byteCount), data);
        }
    }
}

TEST_F(CommandPath_LSITest, ScsiDataCopyFollowsTheReplyLengthWithinTheBuffer)
{
    struct Case
    {
        const char* options;
        uint32_t copied;
    };
    // The INQUIRY asks for 96 bytes and the stub drive answers 36 of its own accord. A reply that
    // claims 20 is taken at its word; one that claims 100000 is held to the caller's 96.
    const Case cases[] = {{"", 36}, {"datalen=20", 20}, {"datalen=100000", 96}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options);
        Drive("scsi", std::string("model=SCSIMODEL ") + c.options);
        uint8_t cdb[6] = {0x12, 0, 0, 0, 96, 0};
        uint8_t sense[32] = {};
        std::vector<uint8_t> data(96, 0xEE);
        EXPECT_EQ(Scsi()->SendOpcode(cdb, 6, sense, 32, ProtocolFlags::DataIn, DataBuffer(data)),
                  Status::Success);
        EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 13), "VEXEL");
        // Together with the check after it this pins the end of the copy: the last byte inside was
        // written, the first one outside still holds the marker. When all 96 are copied there is
        // none outside to look at.
        EXPECT_NE(data[c.copied - 1], 0xEE);
        if (c.copied < data.size())
        {
            EXPECT_EQ(data[c.copied], 0xEE) << "no byte past the reply's length";
        }
    }
}

struct SenseCase
{
    const char* name;
    const char* sense; // returned sense, hex; "" for none
    uint8_t opcode;
    int32_t status;
};

TEST_F(CommandPath_LSITest, ScsiSenseIsJudgedLikeTheGenericPath)
{
    // Fixed sense (70h, 71h) has its key in byte 2, descriptor sense (72h) in byte 1. Keys 0 and 1
    // pass, the others here fail, deferred errors included. The exception is key Bh with a zero
    // additional code after ATA PASS-THROUGH, which passes; with code 47h it fails even for opcode
    // A1h. A first byte that is no sense format, such as 05h, is not judged at all.
    const SenseCase cases[] = {
        {"no sense data", "", 0x00, Status::Success},
        {"NO SENSE", "70000000000000000a00000000000000", 0x00, Status::Success},
        {"RECOVERED ERROR", "70000100000000000a00000017010000", 0x00, Status::Success},
        {"ILLEGAL REQUEST fixed", "70000500000000000a00000024000000", 0x00, Status::ScsiFailed},
        {"ILLEGAL REQUEST descriptor", "7205240000000000", 0x00, Status::ScsiFailed},
        {"UNIT ATTENTION descriptor", "7206290000000000", 0x00, Status::ScsiFailed},
        {"deferred MEDIUM ERROR", "71000300000000000a00000011000000", 0x00, Status::ScsiFailed},
        {"ABORTED COMMAND for ATA PASS-THROUGH", "720b000000000000", 0x85, Status::Success},
        {"ABORTED COMMAND for another CDB", "720b000000000000", 0x00, Status::ScsiFailed},
        {"ABORTED COMMAND with a code", "720b470000000000", 0xA1, Status::ScsiFailed},
        {"unknown response code", "05000500000000000a", 0x00, Status::Success},
    };
    for (const SenseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The option is left out for an empty string, so that case is a reply without any sense
        // data.
        Drive("scsi", *c.sense ? std::string("sense=") + c.sense : std::string());
        uint8_t cdb[6] = {c.opcode, 0, 0, 0, 0, 0};
        uint8_t sense[32];
        // The marker matters most in that first case: the caller's buffer has to come back as
        // zeros and not with its old content.
        std::memset(sense, 0xEE, sizeof(sense));
        auto scsi = Scsi();
        EXPECT_EQ(scsi->SendOpcode(cdb, 6, sense, 32, ProtocolFlags::NonData, DataBuffer()), c.status);
        std::vector<uint8_t> expected(32, 0);
        // Two hex digits make one byte, and the bound stops at the last full pair. Shorter senses
        // leave zeros behind them: "7205240000000000" fills 8 bytes and 24 stay zero.
        for (size_t i = 0; 2 * i + 1 < std::strlen(c.sense); ++i)
            expected[i] = static_cast<uint8_t>(std::stoul(std::string(c.sense + 2 * i, 2), nullptr, 16));
        EXPECT_EQ(std::vector<uint8_t>(sense, sense + 32), expected) << "the caller gets the sense as returned";
        EXPECT_EQ(std::memcmp(scsi->GetLastResponse(), expected.data(), 32), 0);
    }

    // A command the stand-in drive does not know answers ILLEGAL REQUEST in the sense data.
    Drive("scsi");
    uint8_t cdb[6] = {0x4D, 0, 0, 0, 0, 0};
    uint8_t sense[32] = {};
    EXPECT_EQ(Scsi()->SendOpcode(cdb, 6, sense, 32, ProtocolFlags::NonData, DataBuffer()), Status::ScsiFailed);
    EXPECT_EQ(sense[0], 0x70);
    EXPECT_EQ(sense[2], 0x05);
}

TEST_F(CommandPath_LSITest, ScsiSenseBuffersLargerThanTheFrameGetZerosBeyondIt)
{
    // 16 bytes of recovered-error sense and 32 digits f, another 16 bytes, fill the frame's 32
    // sense bytes to the last, so FFh at index 31 shows that none was lost.
    Drive("scsi", "sense=70000100000000000a00000017010000" + std::string(32, 'f'));
    uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
    uint8_t sense[96];
    std::memset(sense, 0xEE, sizeof(sense));
    EXPECT_EQ(Scsi()->SendOpcode(cdb, 6, sense, sizeof(sense), ProtocolFlags::NonData, DataBuffer()),
              Status::Success);
    EXPECT_EQ(sense[31], 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(sense + 32, sense + 96), std::vector<uint8_t>(64, 0))
        << "nothing of the frame's length field or data reaches the sense buffer";
}

TEST_F(CommandPath_LSITest, ScsiLibraryFailureLeavesEverythingAsItWas)
{
    Drive("scsi", "result=9");
    auto scsi = Scsi();
    uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    uint8_t sense[32];
    std::memset(sense, 0xEE, sizeof(sense));
    std::vector<uint8_t> data(36, 0xEE);
    EXPECT_EQ(scsi->SendOpcode(cdb, 6, sense, 32, ProtocolFlags::DataIn, DataBuffer(data)),
              Status::ScsiFailed);
    // Differs from a good reply without sense data, which zeroes this buffer: after a library
    // failure nothing in the frame is passed on.
    EXPECT_EQ(sense[0], 0xEE);
    EXPECT_EQ(data, std::vector<uint8_t>(36, 0xEE));
    // The response image is zero although the command image is filled, so the two must not be read
    // as a pair after a failure.
    EXPECT_EQ(std::vector<uint8_t>(scsi->GetLastResponse(), scsi->GetLastResponse() + 64), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(scsi->GetLastCommand()[0], 0x12) << "the CDB that went out is recorded";
}

TEST_F(CommandPath_LSITest, ScsiRefusesCdbsTheFrameCannotHold)
{
    Drive("scsi");
    auto scsi = Scsi();
    // 32 bytes exceed the 16 the frame has for a CDB, and that is reported as NotSupported. A zero
    // length or a null CDB or sense pointer is BufferTooSmall. None of them reaches the library.
    uint8_t cdb32[32] = {0x7F};
    uint8_t sense[32] = {};
    EXPECT_EQ(scsi->SendOpcode(cdb32, 32, sense, 32, ProtocolFlags::NonData, DataBuffer()),
              Status::NotSupported);
    EXPECT_EQ(scsi->SendOpcode(cdb32, 0, sense, 32, ProtocolFlags::NonData, DataBuffer()),
              Status::BufferTooSmall);
    EXPECT_EQ(scsi->SendOpcode(nullptr, 6, sense, 32, ProtocolFlags::NonData, DataBuffer()),
              Status::BufferTooSmall);
    EXPECT_EQ(scsi->SendOpcode(cdb32, 6, nullptr, 32, ProtocolFlags::NonData, DataBuffer()),
              Status::BufferTooSmall);
    EXPECT_EQ(stub.CountCalls(6, 0), 0u);

    // 16 bytes is the longest block that fits, so the limit itself must be accepted. Byte 13 asks
    // for 32 bytes, the size of the buffer.
    uint8_t cdb16[16] = {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0};
    std::vector<uint8_t> data(32);
    EXPECT_EQ(scsi->SendOpcode(cdb16, 16, sense, 32, ProtocolFlags::DataIn, DataBuffer(data)),
              Status::Success);
    EXPECT_EQ(LastScsi().input[11], 16);
}

TEST_F(CommandPath_LSITest, ScsiTestAnswersToRequestSense)
{
    // The first sense byte has to be exactly 70h, or no sense may come back at all. F0h is 70h
    // with the VALID bit 80h on top and is refused, as is the descriptor format, 72h.
    const NopCase cases[] = {
        {"no sense returned", "pd 3 7 scsi", true},
        {"fixed sense returned", "pd 3 7 scsi rsbyte0=70", true},
        {"descriptor sense returned", "pd 3 7 scsi rsbyte0=72", false},
        {"fixed sense with VALID", "pd 3 7 scsi rsbyte0=F0", false},
        {"silent drive", "pd 3 7 mute", false},
        {"SATA drive", "pd 3 7 ata", false},
    };
    for (const NopCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        stub.Script(c.script);
        stub.ClearCalls();
        EXPECT_EQ(Scsi()->TestDevice(), c.answers);
        const LibraryCall call = LastScsi();
        // 64 bytes of header and a 512-byte data buffer.
        ASSERT_EQ(call.length, 576u);
        // The CDB starts at frame offset 12, so this is its opcode, REQUEST SENSE, and offset 16
        // is its byte 4, the allocation length. That is one byte wide, so it asks for 255 although
        // the buffer holds 512.
        EXPECT_EQ(call.input[12], 0x03);
        EXPECT_EQ(call.input[16], 0xFF);
        EXPECT_EQ(call.input[11], 6);
    }
}

} // namespace
