/*
 * Turns a constant table of firmware commands into one class for each row. TarnCommand takes a row
 * number as its template argument and copies that row into the descriptor base on construction, so
 * the classes differ only in the values they hold. The aliases at the end tie an opcode and
 * sub-opcode to a row number written by hand. Position in the table therefore matters: the order
 * follows neither opcode nor command index, as the 0Eh, 0Fh and 0Bh rows stand before those of 08h
 * and 09h.
 */
#pragma once

#include <cstddef>

#include "devicemanagement/commands/TarnCommandDescriptor.h"

namespace DeviceManagement
{

// The Tarn command table, row by row: opcode, sub-opcode, family, command index, first flag.
// Families number the opcodes in use (01h-09h are 1-9, 0Bh is 10, 0Eh 11, 0Fh 12); command
// indices 9, 30 and 38 have no row.
inline constexpr TarnCommandRow TarnCommandRows[] = {
    {0x01, 0x00, 1, 0, 0},
    {0x02, 0x00, 2, 1, 0},
    {0x03, 0x00, 3, 2, 0},
    {0x03, 0x01, 3, 3, 0},
    {0x03, 0x02, 3, 4, 0},
    {0x03, 0x03, 3, 5, 0},
    {0x03, 0x04, 3, 6, 0},
    {0x03, 0x05, 3, 7, 0},
    {0x03, 0x06, 3, 8, 0},
    {0x04, 0x01, 4, 10, 0},
    {0x04, 0x02, 4, 11, 0},
    {0x04, 0x03, 4, 12, 0},
    {0x04, 0x04, 4, 13, 0},
    {0x04, 0x05, 4, 14, 0},
    {0x04, 0x06, 4, 15, 0},
    {0x05, 0x00, 5, 16, 0},
    {0x05, 0x01, 5, 17, 0},
    {0x05, 0x02, 5, 18, 0},
    {0x05, 0x03, 5, 19, 0},
    {0x05, 0x04, 5, 20, 0},
    {0x05, 0x05, 5, 21, 0},
    {0x05, 0x06, 5, 22, 0},
    {0x06, 0x00, 6, 23, 0},
    {0x06, 0x01, 6, 24, 0},
    {0x06, 0x02, 6, 25, 0},
    {0x06, 0x03, 6, 26, 0},
    {0x06, 0x04, 6, 27, 0},
    {0x06, 0x05, 6, 28, 0},
    {0x06, 0x06, 6, 29, 0},
    {0x07, 0x00, 7, 31, 0},
    {0x07, 0x01, 7, 32, 0},
    {0x07, 0x02, 7, 33, 0},
    {0x07, 0x03, 7, 34, 0},
    {0x07, 0x04, 7, 35, 1},
    {0x07, 0x05, 7, 36, 0},
    {0x07, 0x06, 7, 37, 1},
    {0x07, 0x07, 7, 39, 1},
    {0x0E, 0x00, 11, 52, 0},
    {0x0E, 0x01, 11, 53, 0},
    {0x0E, 0x02, 11, 54, 0},
    {0x0E, 0x03, 11, 55, 0},
    {0x0E, 0x04, 11, 56, 0},
    {0x0F, 0x00, 12, 57, 0},
    {0x0F, 0x01, 12, 58, 0},
    {0x0F, 0x02, 12, 59, 0},
    {0x0F, 0x03, 12, 60, 0},
    {0x0B, 0x00, 10, 48, 1},
    {0x0B, 0x01, 10, 49, 0},
    {0x0B, 0x02, 10, 50, 0},
    {0x0B, 0x03, 10, 51, 0},
    {0x08, 0x00, 8, 40, 0},
    {0x08, 0x01, 8, 41, 0},
    {0x08, 0x02, 8, 42, 0},
    {0x08, 0x03, 8, 43, 0},
    {0x08, 0x04, 8, 44, 0},
    {0x08, 0x05, 8, 45, 0},
    {0x09, 0x00, 9, 46, 0},
    {0x09, 0x01, 9, 47, 0},
};

// Derived from the array, so that code walking the rows follows its size. The highest row number
// is one less, 57, which the alias for opcode 09h, sub-opcode 01h uses.
inline constexpr size_t TarnCommandRowCount = sizeof(TarnCommandRows) / sizeof(TarnCommandRows[0]);
// Stops the build when the number of rows changes. It checks the count only: a row inserted before
// {0x0E, 0x00}, now row 37, would push that one to 38 while TarnCommand0E_00 still named 37, so
// the aliases behind an insertion must be renumbered with it.
static_assert(TarnCommandRowCount == 58, "the Tarn command table has 58 rows");

// The command of one table row as a type of its own.
template <size_t Row>
class TarnCommand : public TarnCommandDescriptor
{
    // Makes a row number past the table a build error with a plain cause, before the constructor
    // names an element beyond the array.
    static_assert(Row < TarnCommandRowCount);

public:
    // The base constructor has already set the NO-OP values, and SetRow replaces them.
    // TarnCommand<33>, for example, ends up with opcode 07h, sub-opcode 04h, family 7, command
    // index 35 and first flag 1.
    TarnCommand() { SetRow(TarnCommandRows[Row]); }
};

// The commands by opcode and sub-opcode.
using TarnCommand01_00 = TarnCommand<0>;
using TarnCommand02_00 = TarnCommand<1>;
using TarnCommand03_00 = TarnCommand<2>;
using TarnCommand03_01 = TarnCommand<3>;
using TarnCommand03_02 = TarnCommand<4>;
using TarnCommand03_03 = TarnCommand<5>;
using TarnCommand03_04 = TarnCommand<6>;
using TarnCommand03_05 = TarnCommand<7>;
using TarnCommand03_06 = TarnCommand<8>;
using TarnCommand04_01 = TarnCommand<9>;
using TarnCommand04_02 = TarnCommand<10>;
using TarnCommand04_03 = TarnCommand<11>;
using TarnCommand04_04 = TarnCommand<12>;
using TarnCommand04_05 = TarnCommand<13>;
using TarnCommand04_06 = TarnCommand<14>;
using TarnCommand05_00 = TarnCommand<15>;
using TarnCommand05_01 = TarnCommand<16>;
using TarnCommand05_02 = TarnCommand<17>;
using TarnCommand05_03 = TarnCommand<18>;
using TarnCommand05_04 = TarnCommand<19>;
using TarnCommand05_05 = TarnCommand<20>;
using TarnCommand05_06 = TarnCommand<21>;
using TarnCommand06_00 = TarnCommand<22>;
using TarnCommand06_01 = TarnCommand<23>;
using TarnCommand06_02 = TarnCommand<24>;
using TarnCommand06_03 = TarnCommand<25>;
using TarnCommand06_04 = TarnCommand<26>;
using TarnCommand06_05 = TarnCommand<27>;
using TarnCommand06_06 = TarnCommand<28>;
using TarnCommand07_00 = TarnCommand<29>;
using TarnCommand07_01 = TarnCommand<30>;
using TarnCommand07_02 = TarnCommand<31>;
using TarnCommand07_03 = TarnCommand<32>;
using TarnCommand07_04 = TarnCommand<33>;
using TarnCommand07_05 = TarnCommand<34>;
using TarnCommand07_06 = TarnCommand<35>;
using TarnCommand07_07 = TarnCommand<36>;
using TarnCommand0E_00 = TarnCommand<37>;
using TarnCommand0E_01 = TarnCommand<38>;
using TarnCommand0E_02 = TarnCommand<39>;
using TarnCommand0E_03 = TarnCommand<40>;
using TarnCommand0E_04 = TarnCommand<41>;
using TarnCommand0F_00 = TarnCommand<42>;
using TarnCommand0F_01 = TarnCommand<43>;
using TarnCommand0F_02 = TarnCommand<44>;
using TarnCommand0F_03 = TarnCommand<45>;
using TarnCommand0B_00 = TarnCommand<46>;
using TarnCommand0B_01 = TarnCommand<47>;
using TarnCommand0B_02 = TarnCommand<48>;
using TarnCommand0B_03 = TarnCommand<49>;
using TarnCommand08_00 = TarnCommand<50>;
using TarnCommand08_01 = TarnCommand<51>;
using TarnCommand08_02 = TarnCommand<52>;
using TarnCommand08_03 = TarnCommand<53>;
using TarnCommand08_04 = TarnCommand<54>;
using TarnCommand08_05 = TarnCommand<55>;
using TarnCommand09_00 = TarnCommand<56>;
using TarnCommand09_01 = TarnCommand<57>;

} // namespace DeviceManagement
