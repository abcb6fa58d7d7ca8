// The operations of several commands on an ATA drive, through the real ATA-over-SCSI path on the
// fake kernel: a unit attention on one of their steps is never answered by sending that step
// again (a reset may have dropped what the earlier steps left), so the operation ends with its
// failure status and the sense is in the log.

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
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

} // namespace
