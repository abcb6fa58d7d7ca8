#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"

using namespace MaintenanceTest;

namespace
{

// The erase "-format" sends to an ATA drive for each value it takes: SES 0 (or none) a normal
// secure erase, SES 1 an enhanced one (the ENHANCED bit of the ERASE UNIT sector); with frozen
// security the sanitize instead, block erase for 0 and crypto scramble for 1. Values 2 to 5 are
// not read on ATA; SES 2 and a sixth value refuse the run before anything is sent.
struct AtaFormatCase
{
    std::string name;
    std::vector<std::string> values;
    bool frozen;
    int status;
    std::vector<std::string> erase; // security commands and sanitize erases, in order
    int eraseUnitControl;           // byte 0 of the ERASE UNIT sector; -1 when none is sent
    std::string message;
};

void PrintTo(const AtaFormatCase& c, std::ostream* stream)
{
    *stream << c.name;
}

class FormatAtaErase : public ::testing::TestWithParam<AtaFormatCase>
{
};

std::vector<std::string> EraseCommands(const std::vector<SimCommand>& commands)
{
    std::vector<std::string> names;
    for (const SimCommand& command : commands)
    {
        const uint8_t code = command.Opcode();
        if (code >= 0xF1 && code <= 0xF6)
            names.push_back(code == 0xF1 ? "set password" : code == 0xF2 ? "unlock" : code == 0xF3 ? "prepare" :
                            code == 0xF4 ? "erase unit" : code == 0xF6 ? "disable password" : "security");
        else if (code == 0xB4 && command.Current().Features == 0x11)
            names.push_back("crypto scramble");
        else if (code == 0xB4 && command.Current().Features == 0x12)
            names.push_back("block erase");
    }
    return names;
}

TEST_P(FormatAtaErase, ValueSelectsTheErase)
{
    const AtaFormatCase& c = GetParam();
    NoSleep quiet;
    Kernel kernel;
    FrontEnd front;
    front.prepare = [&c](TestDrive& d) { d.Set(DevAttr::SecurityFrozen, c.frozen); };
    std::vector<std::string> arguments{"-format"};
    arguments.insert(arguments.end(), c.values.begin(), c.values.end());
    arguments.push_back("-force");
    const RunResult run = front.Run(arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(EraseCommands(run.commands), c.erase);
    const auto units = WithOpcode(run.commands, 0xF4);
    ASSERT_EQ(units.size(), c.eraseUnitControl < 0 ? 0u : 1u);
    for (const SimCommand& unit : units)
    {
        ASSERT_GE(unit.dataOut.size(), 2u);
        EXPECT_EQ(unit.dataOut[0], c.eraseUnitControl);
        EXPECT_EQ(unit.dataOut[1], 0);
    }
    EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
}

const std::vector<std::string> SecureEraseCommands{"set password", "prepare", "erase unit", "unlock",
                                                   "disable password"};
const std::string AtaSesMessage =
    "Error: Invalid value for secure erase setting. Supported values are: 0, and 1 for ATA drives.";

INSTANTIATE_TEST_SUITE_P(
    Values, FormatAtaErase,
    ::testing::Values(
        AtaFormatCase{"no value", {}, false, 0, SecureEraseCommands, 0x00, "Formatting the drive..."},
        AtaFormatCase{"ses 0", {"0"}, false, 0, SecureEraseCommands, 0x00, ""},
        AtaFormatCase{"ses 1", {"1"}, false, 0, SecureEraseCommands, 0x02, ""},
        AtaFormatCase{"ses 0, nvme values ignored", {"0", "3", "9", "2", "5"}, false, 0, SecureEraseCommands, 0x00,
                      ""},
        AtaFormatCase{"ses 1, nvme values ignored", {"1", "3", "9", "2", "5"}, false, 0, SecureEraseCommands, 0x02,
                      ""},
        AtaFormatCase{"ses 2", {"2"}, false, 73, {}, -1, AtaSesMessage},
        AtaFormatCase{"six values", {"1", "0", "0", "0", "0", "0"}, false, 73, {}, -1, ""},
        AtaFormatCase{"frozen, ses 0", {"0"}, true, 0, {"block erase"}, -1, ""},
        AtaFormatCase{"frozen, ses 1", {"1"}, true, 0, {"crypto scramble"}, -1, ""}),
    CaseName<AtaFormatCase>);

} // namespace
