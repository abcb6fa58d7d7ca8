// The operations of several commands, on an ATA drive through the real ATA-over-SCSI path and
// on a SCSI drive through the real SCSI generic path, on the fake kernel: a unit attention on
// one of their steps is never answered by sending that step again (a reset may have dropped
// what the earlier steps left), so the operation ends with its failure status and the sense is
// in the log.

#include <scsi/sg.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
#include "devicemanagement/commands/CommandPath_SCSI.h"
#include "devicemanagement/commands/ProtocolFlags.h"
#include "support/CapturedLog.h"
#include "support/FakeSatDevice.h"

using namespace MaintenanceTest;
using DeviceManagement::AtaTaskfile;
using DeviceManagement::ProtocolFlags;
using QuillonTest::FakeSatDevice;
using QuillonTest::ScsiReply;
using QuillonTest::ScsiRequest;

namespace
{

// The ATA command a pass-through CDB carries and its Features 7:0; 0, -1 for any other CDB.
std::pair<uint8_t, int> AtaCommandOf(const std::vector<uint8_t>& cdb)
{
    if (cdb.size() == 16 && cdb[0] == 0x85)
        return {cdb[14], cdb[4]};
    if (cdb.size() == 12 && cdb[0] == 0xA1)
        return {cdb[9], cdb[3]};
    return {0, -1};
}

// Serves what the translation layer hands the drive from a simulated ATA drive, which keeps its
// own replies, data and record of the commands.
FakeSatDevice::Device Serve(QuillonTest::SimAtaDrive& sim)
{
    return [&sim](const FakeSatDevice::AtaCommand& command) {
        uint8_t flags = command.lba48 ? ProtocolFlags::Lba48 : 0;
        std::vector<uint8_t> data;
        switch (command.protocol)
        {
        case 4:
            flags |= ProtocolFlags::DataIn;
            data.resize(command.transferLength);
            break;
        case 5:
            flags |= ProtocolFlags::DataOut;
            data = command.dataOut;
            break;
        case 6:
            flags |= ProtocolFlags::Dma;
            flags |= command.dataOut.empty() ? ProtocolFlags::DataIn : ProtocolFlags::DataOut;
            data = command.dataOut.empty() ? std::vector<uint8_t>(command.transferLength) : command.dataOut;
            break;
        default:
            flags |= ProtocolFlags::NonData;
            break;
        }
        AtaTaskfile current = command.current;
        AtaTaskfile previous = command.previous;
        const int32_t status = sim.SendOpcodeCore(&current, sizeof(current), &previous, sizeof(previous), flags,
                                                  DeviceManagement::DataBuffer(data));
        if (status != 0 && status != 130)
            return FakeSatDevice::Aborted();
        FakeSatDevice::AtaResult result;
        result.current = current;
        result.previous = previous;
        if (ProtocolFlags::Direction(flags) == ProtocolFlags::DataIn)
            result.dataIn = data;
        return result;
    };
}

// Serves what the SCSI generic driver hands the drive from a simulated SCSI drive.
QuillonTest::ScsiResponder Serve(QuillonTest::SimScsiDrive& sim)
{
    return [&sim](const ScsiRequest& request) {
        std::vector<uint8_t> cdb = request.cdb;
        uint8_t flags = ProtocolFlags::NonData;
        std::vector<uint8_t> data;
        if (request.direction == SG_DXFER_TO_DEV)
        {
            flags = ProtocolFlags::DataOut;
            data = request.dataOut;
        }
        else if (request.direction == SG_DXFER_FROM_DEV)
        {
            // The drive moves what the CDB asks for, which may be less than the buffer.
            flags = ProtocolFlags::DataIn;
            bool known = false;
            const uint32_t asked = QuillonTest::SimScsiDrive::TransferBytes(
                cdb.data(), static_cast<uint8_t>(cdb.size()), sim.GetBlockLength(), known);
            data.resize(known ? std::min(asked, request.transferLength) : request.transferLength);
        }
        std::vector<uint8_t> sense(32, 0);
        const int32_t status = sim.SendOpcodeCore(cdb.data(), static_cast<uint8_t>(cdb.size()), sense.data(),
                                                  static_cast<uint8_t>(sense.size()), flags,
                                                  DeviceManagement::DataBuffer(data));
        if (status == 0)
            return ScsiReply::Good(flags == ProtocolFlags::DataIn ? data : std::vector<uint8_t>{});
        if (sense[0] != 0)
            return ScsiReply::CheckCondition(sense);
        return ScsiReply::Fixed(0x04, 0x44, 0x00); // the drive failed without sense
    };
}

TEST(UnitAttentionStep, EndsTheOperationWithItsFailure)
{
    NoSleep quiet;
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        uint8_t command; // the step met by the unit attention: its ATA command
        int features;    // and Features 7:0 (-1: any)
        int status;      // the operation's failure
        int never;       // an ATA command that must not follow the failed step (-1: none)
    };
    const Case cases[] = {
        {"secure erase: ERASE UNIT", {"-secure_erase", "-force"}, 0xF4, -1, 15, -1},
        {"secure erase: SET PASSWORD", {"-secure_erase", "-force"}, 0xF1, -1, 17, 0xF4},
        {"secure erase: ERASE PREPARE", {"-secure_erase", "-force"}, 0xF3, -1, 16, 0xF4},
        {"format: ERASE UNIT", {"-format", "-force"}, 0xF4, -1, 15, -1},
        {"sanitize: BLOCK ERASE EXT", {"-sanitize", "block", "-force"}, 0xB4, 0x12, 294, -1},
        {"set max address: SET MAX ADDRESS EXT", {"-max_address", "percent", "50", "-force"}, 0x37, -1, 110,
         0xF9},
        {"set max address: its ERASE UNIT", {"-max_address", "percent", "50", "-force"}, 0xF4, -1, 15, 0x37},
        {"trim: DATA SET MANAGEMENT", {"-data_set_management", "16", "70000", "-force"}, 0x06, 0x01, 300, -1},
    };
    struct Attention
    {
        const char* name;
        ScsiReply reply;
    };
    // A reset, and what a neighbour's removal raises on the bus: neither lets a write go again.
    const Attention attentions[] = {{"power on or reset", ScsiReply::Fixed(0x06, 0x29, 0x00)},
                                    {"reported LUNs changed", ScsiReply::Descriptor(0x06, 0x3F, 0x0E)}};
    for (const Case& c : cases)
    {
        for (const Attention& attention : attentions)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + attention.name);
            Kernel kernel;
            QuillonTest::SimAtaDrive sim("/dev/sg1");
            sim.AddReply({0x00}, SimAtaReply::Abort()); // NOP, the path's device test, as drives answer it
            sim.SetNativeMaxAddress(0x1FFFFFFF);
            FakeSatDevice sat(FakeSatDevice::Kernel::Sat, Serve(sim));
            size_t met = 0;
            kernel.kernel.AddScsiNode("/dev/sg1", [&](const ScsiRequest& request) {
                const auto [command, features] = AtaCommandOf(request.cdb);
                if (command == c.command && (c.features < 0 || features == c.features) && met++ == 0)
                    return attention.reply;
                return sat(request);
            });
            FrontEnd front;
            front.prepare = [&sim](TestDrive& drive) {
                drive.SetCommandPath(new DeviceManagement::CommandPath_ATA_SCSI("/dev/sg1"));
                drive.AddCommandSet(
                    new DeviceManagement::CommandSet_ATA(drive.GetAttributes(), drive.GetCommandPath()));
                drive.ata = &sim; // what the drive received, for the run's record
            };
            QuillonTest::CapturedLog log;
            const RunResult run = front.Run(c.arguments);
            EXPECT_EQ(run.status, c.status) << run.output;
            EXPECT_EQ(met, 1u) << "the step met by the unit attention is not sent again";
            if (c.never >= 0)
            {
                EXPECT_TRUE(WithOpcode(run.commands, static_cast<uint8_t>(c.never)).empty()) << run.output;
            }
            bool recorded = false;
            for (const LogRecord& record : log.ErrorsFrom("CommandPath_SCSI"))
                recorded = recorded || record.message.find("met a unit attention (sense key 06h") != std::string::npos;
            EXPECT_TRUE(recorded) << "the sense reaches the log";
        }
    }
}

// The status poll of a running sanitize only reads: a unit attention of the bus on it lets it go
// out again and the run goes on to its result. A poll that still fails ends the run with the
// status that says the drive may still be sanitizing, never with a plain communication failure,
// and the erase itself is never sent again.
TEST(UnitAttentionStep, ASanitizePollGoesOnAfterABusEvent)
{
    NoSleep quiet;
    const ScsiReply bus = ScsiReply::Descriptor(0x06, 0x3F, 0x0E);
    const ScsiReply reset = ScsiReply::Fixed(0x06, 0x29, 0x00);
    struct Case
    {
        const char* name;
        std::vector<ScsiReply> onThePoll; // what the first poll after the erase meets, in turn
        int status;
        size_t pollsAtTheNode; // SANITIZE STATUS EXT requests after the erase
        bool resent;
    };
    const Case cases[] = {
        {"reported LUNs changed", {bus}, 0, 2, true},
        {"reported LUNs changed twice", {bus, bus}, 330, 2, true},
        {"power on or reset", {reset}, 330, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Kernel kernel;
        QuillonTest::SimAtaDrive sim("/dev/sg1");
        sim.AddReply({0x00}, SimAtaReply::Abort());
        // Still sanitizing at the first poll that reaches the drive, done at the next.
        sim.AddReply({0xB4, 0x00}, SanitizeStatus(0x00, 0xFFFF));
        sim.AddReply({0xB4, 0x00}, SanitizeStatus(0x40, 0x8000), true);
        sim.AddReply({0xB4, 0x00}, SanitizeStatus(0x00, 0xFFFF), true); // Initialize's frozen check
        FakeSatDevice sat(FakeSatDevice::Kernel::Sat, Serve(sim));
        bool erased = false;
        size_t erases = 0;
        size_t polls = 0;
        size_t met = 0;
        kernel.kernel.AddScsiNode("/dev/sg1", [&](const ScsiRequest& request) {
            const auto [command, features] = AtaCommandOf(request.cdb);
            if (command == 0xB4 && features == 0x12)
            {
                erased = true;
                ++erases;
            }
            else if (command == 0xB4 && features == 0x00 && erased)
            {
                ++polls;
                if (met < c.onThePoll.size())
                    return c.onThePoll[met++];
            }
            return sat(request);
        });
        FrontEnd front;
        front.prepare = [&sim](TestDrive& drive) {
            drive.SetCommandPath(new DeviceManagement::CommandPath_ATA_SCSI("/dev/sg1"));
            drive.AddCommandSet(new DeviceManagement::CommandSet_ATA(drive.GetAttributes(), drive.GetCommandPath()));
            drive.ata = &sim;
        };
        QuillonTest::CapturedLog log;
        const RunResult run = front.Run({"-sanitize", "block", "-force"});
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(erases, 1u) << "the erase goes out once";
        if (c.status == 0)
            EXPECT_EQ(polls, 3u) << "the resent poll, then the one that sees the end";
        else
            EXPECT_EQ(polls, c.pollsAtTheNode);
        EXPECT_EQ(c.resent ? 1 : 0, log.Count("ATA command B4h met a unit attention (sense key 06h, additional "
                                              "sense 3Fh/0Eh); sending it once more"));
        if (c.status != 0)
        {
            EXPECT_TRUE(run.output.find("Lost contact with the drive while polling the sanitize") != std::string::npos) << run.output;
            EXPECT_TRUE(run.output.find("Could not communicate with drive") == std::string::npos) << run.output;
        }
    }
}

// The same on a SCSI drive: UNMAP of a trim is not sent again after a unit attention.
TEST(UnitAttentionStep, EndsAScsiTrimWithItsFailure)
{
    NoSleep quiet;
    const ScsiReply attentions[] = {ScsiReply::Fixed(0x06, 0x29, 0x00), ScsiReply::Descriptor(0x06, 0x3F, 0x0E)};
    for (const ScsiReply& attention : attentions)
    {
        SCOPED_TRACE(attention.sense[0] == 0x70 ? "power on or reset" : "reported LUNs changed");
        Kernel kernel;
        QuillonTest::SimScsiDrive sim("/dev/sg2");
        const QuillonTest::ScsiResponder drive = Serve(sim);
        size_t unmaps = 0;
        kernel.kernel.AddScsiNode("/dev/sg2", [&](const ScsiRequest& request) {
            if (!request.cdb.empty() && request.cdb[0] == 0x42 && unmaps++ == 0)
                return attention;
            return drive(request);
        });
        FrontEnd front(Kind::Scsi);
        front.prepare = [&sim](TestDrive& scsi) {
            scsi.SetCommandPath(new DeviceManagement::CommandPath_SCSI("/dev/sg2"));
            scsi.AddCommandSet(new DeviceManagement::CommandSet_SCSI(scsi.GetAttributes(), scsi.GetCommandPath()));
            scsi.scsi = &sim;
        };
        QuillonTest::CapturedLog log;
        const RunResult run = front.Run({"-data_set_management", "8", "8", "-force"});
        EXPECT_EQ(run.status, 300) << run.output;
        EXPECT_EQ(unmaps, 1u) << "UNMAP is not sent again";
        bool recorded = false;
        for (const LogRecord& record : log.ErrorsFrom("CommandPath_SCSI"))
            recorded = recorded ||
                       record.message.find("SCSI command 42h met a unit attention (sense key 06h") != std::string::npos;
        EXPECT_TRUE(recorded) << "the sense reaches the log";
    }
}

} // namespace
