// The PHY speed change from the command line: the SCT saves count is read before the drive is
// changed and a count that cannot be read stops the change; the two sectors that go out are
// pinned byte for byte.

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/settings/SCT_PHY_Speed.h"
#include "features/settings/SettingsTestSupport.h"

namespace
{

using namespace SettingsTest;

constexpr uint8_t ReadDma = 0xC8;

FrontEnd PhySpeedFrontEnd()
{
    return FrontEnd({{"SCT_PHY_Speed", &SCT_PHY_Speed::GetCLI, &SCT_PHY_Speed::RunCLI}});
}

// Each command the drive received, as one short line: what it was and the fields that matter here.
std::vector<std::string> Trace(const std::vector<SimCommand>& commands)
{
    std::vector<std::string> lines;
    for (const SimCommand& command : commands)
    {
        const DeviceManagement::AtaTaskfile taskfile = command.Current();
        std::ostringstream line;
        line << std::hex << std::uppercase;
        if (command.Opcode() == ReadDma)
            line << "READ DMA lba " << int(taskfile.LbaLow) << " count " << int(taskfile.Count);
        else if (command.Opcode() == SmartCommand && taskfile.Features == SmartReadLog)
            line << "SMART READ LOG " << int(taskfile.LbaLow) << " count " << int(taskfile.Count);
        else if (command.Opcode() == SmartCommand && taskfile.Features == SmartWriteLog)
            line << "SMART WRITE LOG " << int(taskfile.LbaLow) << " count " << int(taskfile.Count) << " action "
                 << Word(command, 0) << " function " << Word(command, 1);
        else
            line << "command " << int(command.Opcode());
        lines.push_back(line.str());
    }
    return lines;
}

const std::string SavesRead[] = {"READ DMA lba 0 count 1", "SMART READ LOG E0 count 1"};
const std::string SpeedSix = "SMART WRITE LOG E0 count 1 action C004 function 2";
const std::string Cominit = "SMART WRITE LOG E0 count 1 action C100 function 0";
const std::string Unreadable = "Error: Failed to read the remaining number of SCT saves.\n";
const std::string Success = "Successfully set drive's PHY Speed to 6\nPlease power cycle the drive.\n";

bool Has(const std::string& output, const std::string& text)
{
    return output.find(text) != std::string::npos;
}

struct SavesCase
{
    const char* name;
    std::function<void(SataDrive&)> prepare;
    int status;
    std::vector<std::string> trace;
    std::vector<std::string> printed;
    std::vector<std::string> notPrinted;
};

std::ostream& operator<<(std::ostream& stream, const SavesCase& c)
{
    return stream << c.name;
}

const SavesCase SavesCases[] = {
    // The count cannot be read: canceled, and no sector of the change reaches the drive.
    {"StatusSectorUnreadable",
     [](SataDrive& d) { d.sim->AddReply({SmartCommand, SmartReadLog, 0xE0}, SimAtaReply::Abort()); },
     81,
     {SavesRead[0], SavesRead[1]},
     {Unreadable, "Canceled."},
     {"PHY speed to", "PHY Speed to", "Please power cycle", "Warning:"}},
    {"StatusSectorPathFails",
     [](SataDrive& d) { d.sim->AddReply({SmartCommand, SmartReadLog, 0xE0}, SimAtaReply::Fail(2)); },
     81,
     {SavesRead[0], SavesRead[1]},
     {Unreadable, "Canceled."},
     {"PHY speed to", "PHY Speed to"}},
    // The read of LBA 0 before it is not judged.
    {"LbaZeroReadFails", [](SataDrive& d) { d.sim->AddReply({ReadDma}, SimAtaReply::Abort()); }, 0,
     {SavesRead[0], SavesRead[1], SpeedSix, Cominit},
     {Success},
     {Unreadable}},
    // A count that is read lets the change go on, with the warning it calls for.
    {"NoSavesLeft", [](SataDrive& d) { d.SetSavesRemaining(0); }, 0,
     {SavesRead[0], SavesRead[1], SpeedSix, Cominit},
     {"Warning: The number of SCT saves remaining has reached 0. Settings will NOT persist over power-cycle!\n",
      Success},
     {"Canceling SCT command"}},
    {"FiftyLeft", [](SataDrive& d) { d.SetSavesRemaining(50); }, 0,
     {SavesRead[0], SavesRead[1], SpeedSix, Cominit},
     {"Warning: The number of SCT saves remaining = 50\n", Success},
     {}},
    {"FiftyOneLeft", [](SataDrive& d) { d.SetSavesRemaining(51); }, 0,
     {SavesRead[0], SavesRead[1], SpeedSix, Cominit},
     {Success},
     {"Warning:"}},
    // A firmware level below the one that counts saves is answered without asking the drive.
    {"FirmwareWithoutSavesCount", [](SataDrive& d) { d.Set(DevAttr::Firmware, std::string("BKF10252")); }, 0,
     {SpeedSix, Cominit},
     {Success},
     {"Warning:"}},
};

class PhySpeedSavesTest : public ::testing::TestWithParam<SavesCase>
{
};

TEST_P(PhySpeedSavesTest, CountIsReadBeforeTheChange)
{
    const SavesCase& c = GetParam();
    FrontEnd frontEnd = PhySpeedFrontEnd();
    frontEnd.prepare = c.prepare;
    const RunResult run = frontEnd.Run({"-drive_index", "0", "-phy_speed", "6"});
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(Trace(run.commands), c.trace) << run.output;
    for (const std::string& text : c.printed)
        EXPECT_TRUE(Has(run.output, text)) << text << "\n--\n" << run.output;
    for (const std::string& text : c.notPrinted)
        EXPECT_FALSE(Has(run.output, text)) << text << "\n--\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Saves, PhySpeedSavesTest, ::testing::ValuesIn(SavesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole 512-byte sector: the action and function words, every other byte 0.
std::vector<uint8_t> SctSector(uint16_t action, uint16_t function)
{
    std::vector<uint8_t> sector(512, 0);
    sector[0] = static_cast<uint8_t>(action);
    sector[1] = static_cast<uint8_t>(action >> 8);
    sector[2] = static_cast<uint8_t>(function);
    sector[3] = static_cast<uint8_t>(function >> 8);
    return sector;
}

struct SectorCase
{
    const char* value;
    uint8_t speedCode;
};

TEST(PhySpeedSectors, EachValueSendsItsCodeThenCominitAndNothingElseInTheSectors)
{
    const SectorCase cases[] = {{"1.5", 0}, {"3", 1}, {"3.0", 1}, {"6", 2}, {"6.0", 2}};
    for (const SectorCase& c : cases)
    {
        FrontEnd frontEnd = PhySpeedFrontEnd();
        const RunResult run = frontEnd.Run({"-drive_index", "0", "-phy_speed", c.value});
        ASSERT_EQ(run.status, 0) << c.value << "\n" << run.output;
        const std::vector<SimCommand> writes = SctWrites(run.commands);
        ASSERT_EQ(writes.size(), 2u) << c.value;
        const std::vector<uint8_t> expected[] = {SctSector(0xC004, c.speedCode), SctSector(0xC100, 0)};
        for (size_t i = 0; i < writes.size(); ++i)
        {
            const DeviceManagement::AtaTaskfile taskfile = writes[i].Current();
            // SMART WRITE LOG of one sector to log E0h, with the SMART signature.
            EXPECT_EQ(taskfile.Features, SmartWriteLog) << c.value << " " << i;
            EXPECT_EQ(taskfile.Count, 1) << c.value << " " << i;
            EXPECT_EQ(taskfile.LbaLow, 0xE0) << c.value << " " << i;
            EXPECT_EQ(taskfile.LbaMid, 0x4F) << c.value << " " << i;
            EXPECT_EQ(taskfile.LbaHigh, 0xC2) << c.value << " " << i;
            ASSERT_EQ(writes[i].dataOut.size(), 512u) << c.value << " " << i;
            for (size_t b = 0; b < 512; ++b)
                EXPECT_EQ(writes[i].dataOut[b], expected[i][b]) << c.value << " sector " << i << " byte " << b;
        }
    }
}

} // namespace
