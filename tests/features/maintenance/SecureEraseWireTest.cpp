#include <optional>

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "WireEvents.h"
#include "cli/FeatureCallbacks.h"
#include "devicemanagement/commands/ProtocolFlags.h"
#include "features/maintenance/SecureErasePassword.h"
#include "features/maintenance/SecureEraseTime.h"

using namespace MaintenanceTest;
using DeviceManagement::ProtocolFlags;

namespace
{

constexpr uint8_t SetPassword = 0xF1;
constexpr uint8_t Unlock = 0xF2;
constexpr uint8_t EraseUnit = 0xF4;
constexpr uint8_t DisablePassword = 0xF6;

// The security parameter sector as the drive reads it: control word (bit 0 IDENTIFIER, 0 for the
// user password; bit 1 ENHANCED, only for ERASE UNIT of an enhanced erase), the password from
// byte 2 on, zeros after it.
std::vector<uint8_t> ParameterSector(const std::string& password, bool enhanced)
{
    std::vector<uint8_t> sector(512, 0);
    sector[0] = enhanced ? 0x02 : 0x00;
    std::copy(password.begin(), password.end(), sector.begin() + 2);
    return sector;
}

// The four password commands: PIO data-out of one 512-byte sector, Count 1, every other register 0.
void ExpectPasswordCommand(const SimCommand& command, const std::vector<uint8_t>& sector, const std::string& label)
{
    const auto taskfile = command.Current();
    EXPECT_EQ(taskfile.Features, 0) << label;
    EXPECT_EQ(taskfile.Count, 1) << label;
    EXPECT_EQ(taskfile.LbaLow | taskfile.LbaMid | taskfile.LbaHigh, 0) << label;
    EXPECT_EQ(ProtocolFlags::Direction(command.protocolFlags), ProtocolFlags::DataOut) << label;
    EXPECT_EQ(command.protocolFlags & (ProtocolFlags::Dma | ProtocolFlags::Lba48), 0) << label;
    EXPECT_EQ(command.dataOut, sector) << label;
}

// A whole erase, normal or enhanced, with the build's password or one a test puts in place: the
// order of commands and waits, each command's registers and each parameter sector. ERASE UNIT
// gets the time of its mode from IDENTIFY DEVICE: word 89 says 30 minutes (so the two-hour
// floor), word 90 ten hours.
TEST(SecureEraseWire, TaskfilesAndParameterSectors)
{
    struct Case
    {
        std::string name;
        bool enhanced;
        std::optional<std::string> password; // unset: the build setting
    };
    const Case cases[] = {
        {"normal, built-in password", false, std::nullopt},
        {"enhanced, built-in password", true, std::nullopt},
        {"normal, three bytes", false, std::string("Zq7")},
        {"enhanced, 32 bytes", true, std::string("0123456789abcdefghijklmnopqrstuv")},
    };
    for (const Case& c : cases)
    {
        std::optional<SecureErasePassword::Override> replaced;
        if (c.password)
            replaced.emplace(*c.password);
        const std::string password = SecureErasePassword::Get();
        ASSERT_FALSE(password.empty());
        Kernel kernel;
        TestDrive drive(Kind::Ata);
        drive.SetTimeout(9);
        std::vector<uint8_t> identify(512, 0);
        identify[89 * 2] = 0x0F;
        identify[90 * 2] = 0x2C;
        identify[90 * 2 + 1] = 0x81;
        drive.ata->SetIdentify(identify);
        SecureErase erase(&drive, true, c.enhanced, nullptr);
        ASSERT_EQ(erase.GetStatus(), 1) << c.name;
        WireEvents wire;
        wire.Watch(*drive.ata);
        EXPECT_TRUE(erase.Execute()) << c.name;
        EXPECT_EQ(erase.GetStatus(), 0) << c.name;
        EXPECT_EQ(WireEvents::events,
                  (std::vector<std::string>{"EC", "F1", "wait 1", "E0", "F3", "wait 1", "F4", "E0", "F2", "F6"}))
            << c.name;

        for (uint8_t opcode : {SetPassword, Unlock, EraseUnit, DisablePassword})
        {
            const auto sent = WithOpcode(drive.ata->Commands(), opcode);
            ASSERT_EQ(sent.size(), 1u) << c.name << " " << int(opcode);
            ExpectPasswordCommand(sent[0], ParameterSector(password, opcode == EraseUnit && c.enhanced),
                                  c.name + " " + std::to_string(opcode));
            EXPECT_EQ(sent[0].timeoutSeconds, opcode != EraseUnit ? 9 : c.enhanced ? 45600 : 7200)
                << c.name << " " << int(opcode);
        }
        // ERASE PREPARE carries no password and sends no data.
        const auto prepare = WithOpcode(drive.ata->Commands(), 0xF3);
        ASSERT_EQ(prepare.size(), 1u) << c.name;
        EXPECT_EQ(prepare[0].Current().Features, 0) << c.name;
        EXPECT_TRUE(prepare[0].dataOut.empty()) << c.name;
    }
}

// The command line asks for a normal erase: no ENHANCED bit in the ERASE UNIT sector.
TEST(SecureEraseWire, CommandLineErasesWithoutTheEnhancedBit)
{
    NoSleep quiet;
    Kernel kernel;
    FrontEnd front;
    const RunResult run = front.Run({"-secure_erase", "-force"});
    EXPECT_EQ(run.status, 0) << run.output;
    const auto units = WithOpcode(run.commands, EraseUnit);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].dataOut, ParameterSector(SecureErasePassword::Get(), false));
}

// The cancel query is asked before SET PASSWORD, after ERASE PREPARE and one second later. A
// cancel once the password is set still unlocks and disables it (with that password), sends no
// ERASE UNIT and reports 2 with run state 2; progress stays where the cancel found it.
TEST(SecureEraseWire, CancelAfterErasePrepareRemovesThePassword)
{
    struct Case
    {
        std::string name;
        int cancelAt;
        std::vector<std::string> events;
        int progress;
    };
    const Case cases[] = {
        {"before set password", 1, {}, 1},
        {"after erase prepare", 2, {"EC", "F1", "wait 1", "E0", "F3", "F2", "F6"}, 20},
        {"one second after erase prepare", 3, {"EC", "F1", "wait 1", "E0", "F3", "wait 1", "F2", "F6"}, 40},
    };
    for (const Case& c : cases)
    {
        Kernel kernel;
        SecureErasePassword::Override password("c4ncel");
        TestDrive drive(Kind::Ata);
        CancelAt cancel{c.cancelAt};
        FeatureCallbacks callbacks = cancel.Callbacks();
        SecureErase erase(&drive, true, true, &callbacks);
        ASSERT_EQ(erase.GetStatus(), 1) << c.name;
        WireEvents wire;
        wire.Watch(*drive.ata);
        EXPECT_FALSE(erase.Execute()) << c.name;
        EXPECT_EQ(erase.GetStatus(), 2) << c.name;
        EXPECT_EQ(erase.GetState(), 2) << c.name;
        EXPECT_EQ(erase.GetProgress(), c.progress) << c.name;
        EXPECT_EQ(WireEvents::events, c.events) << c.name;
        for (uint8_t opcode : {Unlock, DisablePassword})
        {
            for (const SimCommand& command : WithOpcode(drive.ata->Commands(), opcode))
                ExpectPasswordCommand(command, ParameterSector("c4ncel", false), c.name + " " + std::to_string(opcode));
        }
    }
}

// Frozen security: STANDBY IMMEDIATE and nothing else, whether the constructor finds it frozen
// (12, or 179 when the standby fails) or the erase finds it frozen when it starts (12, run state 1).
TEST(SecureEraseWire, FrozenSecurityGetsStandbyImmediateOnly)
{
    NoSleep quiet;
    struct Case
    {
        std::string name;
        bool frozenAtConstruction;
        bool standbyFails;
        int initialStatus;
        int finalStatus;
    };
    const Case cases[] = {
        {"frozen when checked", true, false, 12, 12},
        {"frozen, standby fails", true, true, 179, 179},
        {"frozen when the erase starts", false, false, 1, 12},
    };
    for (const Case& c : cases)
    {
        Kernel kernel;
        TestDrive drive(Kind::Ata);
        drive.Set(DevAttr::SecurityFrozen, c.frozenAtConstruction);
        if (c.standbyFails)
            drive.ata->AddReply({0xE0}, SimAtaReply::Abort());
        SecureErase erase(&drive, true, nullptr);
        EXPECT_EQ(erase.GetStatus(), c.initialStatus) << c.name;
        if (!c.frozenAtConstruction)
        {
            EXPECT_TRUE(drive.ata->Commands().empty()) << c.name;
            drive.Set(DevAttr::SecurityFrozen, true);
            EXPECT_FALSE(erase.Execute()) << c.name;
            EXPECT_EQ(erase.GetState(), 1) << c.name;
        }
        EXPECT_EQ(erase.GetStatus(), c.finalStatus) << c.name;
        EXPECT_EQ(Opcodes(drive.ata->Commands()), std::vector<uint8_t>{0xE0}) << c.name;
    }

    Kernel kernel;
    FrontEnd front;
    front.prepare = [](TestDrive& d) { d.Set(DevAttr::SecurityFrozen, true); };
    const RunResult run = front.Run({"-secure_erase", "-force"});
    EXPECT_EQ(run.status, 12) << run.output;
    EXPECT_TRUE(Contains(run.output, "Unable to Secure Erase the selected drive.")) << run.output;
    EXPECT_EQ(Opcodes(run.commands), std::vector<uint8_t>{0xE0});
}

} // namespace
