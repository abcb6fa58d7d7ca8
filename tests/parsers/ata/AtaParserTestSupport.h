#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/FeatureRegistry.h"
#include "core/Attribute.h"
#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "parsers/ata/SmartParserCore.h"
#include "support/CommandFilter.h"
#include "support/FrontEndRun.h"
#include "support/ParentedDrive.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/StdoutCapture.h"
#include "support/TableRows.h"
#include "support/TestAdapter.h"
#include "support/TestDrive.h"

namespace AtaParserTest
{

namespace DevAttr = DeviceManagement::DevAttr;

// A parent for the test drives, and the adapter a front-end scan finds them on.
class TestAdapter : public QuillonTest::TestAdapter
{
public:
    explicit TestAdapter(std::vector<DeviceManagement::Device*> drives = {})
        : QuillonTest::TestAdapter("ata-parser-test", std::move(drives))
    {
    }
};

// A command set that only carries the SMART pass-through name.
class SmartPassThroughSet : public DeviceManagement::CommandSet_ATA
{
public:
    using CommandSet_ATA::CommandSet_ATA;
    void Rename() { SetType("SMARTPT"); }
};

enum class Kind
{
    Ata,       // "ATA" command set on a simulated SATA drive
    Nvme,      // "NVME" command set on a simulated controller
    SmartOnly, // only a "SMARTPT" command set
    Bare,      // no command set at all
};

// A drive as identification leaves one of the maker's drives: maker flag, serial number,
// SectorSize 512, the product given; the command set of its kind on a simulated drive.
class TestDrive : public QuillonTest::TestDrive
{
public:
    explicit TestDrive(Kind kind = Kind::Ata, const std::string& product = "Belvorn")
        : QuillonTest::TestDrive(kind == Kind::Nvme ? QuillonTest::DriveProtocol::Nvme : QuillonTest::DriveProtocol::Ata,
                                 kind == Kind::Ata || kind == Kind::Nvme)
    {
        if (kind == Kind::Nvme)
            Set(DevAttr::NamespaceId, uint32_t{1});
        if (kind == Kind::SmartOnly)
        {
            auto* set = new SmartPassThroughSet(GetAttributes(), GetCommandPath());
            set->Rename();
            AddCommandSet(set);
        }
        Set(DevAttr::Vexel, true);
        Set(DevAttr::SerialNumber, std::string("TESTSN01"));
        Set(DevAttr::SectorSize, uint32_t{512});
        if (!product.empty())
            Set(DevAttr::Product, product);
    }
};

// A drive with a parent adapter, as a scan leaves every drive.
using ParentedDrive = QuillonTest::ParentedDrive<TestAdapter, TestDrive>;

using QuillonTest::D;
using QuillonTest::H;
using QuillonTest::Rows;
using QuillonTest::RowView;

// What one whole program run printed, returned and sent.
struct RunResult
{
    int status = 0;
    std::string output;
    std::vector<QuillonTest::SimCommand> commands;
};

// The front end as the program entry sets it up, with the given features registered, on a scan
// that finds one prepared drive (made afresh for every run, shaped by `prepare`). Selecting it
// takes "-drive_serial TESTSN01".
class FrontEnd : public QuillonTest::FrontEndRun
{
public:
    explicit FrontEnd(std::vector<FeatureRow> rows, Kind kind = Kind::Ata, std::string product = "Belvorn")
        : FrontEndRun("quillon-ata-parsers-no-root", rows), kind_(kind), product_(std::move(product))
    {
    }

    RunResult Run(const std::vector<std::string>& arguments)
    {
        QuillonTest::SimulatedDrive* sim = nullptr;
        RunResult result;
        const Outcome outcome = RunProgram(
            arguments,
            [this, &sim](std::vector<DeviceManagement::Adapter*>& list) {
                auto* drive = new TestDrive(kind_, product_);
                if (prepare)
                    prepare(*drive);
                sim = drive->Sim();
                list.push_back(new TestAdapter({drive}));
            },
            [&sim, &result] {
                if (sim != nullptr)
                    result.commands = sim->Commands();
            });
        result.status = outcome.status;
        result.output = outcome.output;
        return result;
    }

    std::function<void(TestDrive&)> prepare;

private:
    Kind kind_;
    std::string product_;
};

using QuillonTest::WithOpcode;

// ---- SCT commands through SMART WRITE LOG to log E0h ----

// The SCT command sectors the drive received (SMART WRITE LOG to E0h), words 0 to 4 of each; a
// word the data-out is too short for reads DEADh.
inline std::vector<std::vector<uint16_t>> SctSectors(const std::vector<QuillonTest::SimCommand>& commands)
{
    std::vector<std::vector<uint16_t>> sectors;
    for (const QuillonTest::SimCommand& command : commands)
    {
        if (command.Opcode() != 0xB0 || command.Current().Features != 0xD6 || command.Current().LbaLow != 0xE0)
            continue;
        std::vector<uint16_t> words;
        for (size_t w = 0; w < 5; ++w)
            words.push_back(command.dataOut.size() >= 2 * w + 2
                                ? static_cast<uint16_t>(command.dataOut[2 * w] | (command.dataOut[2 * w + 1] << 8))
                                : 0xDEAD);
        sectors.push_back(words);
    }
    return sectors;
}

// The answer to an SCT command that returns a 16-bit value: Count holds its low byte, LBA low
// its high byte.
inline QuillonTest::SimAtaReply Returns(uint16_t value)
{
    DeviceManagement::AtaTaskfile current;
    current.Count = static_cast<uint8_t>(value);
    current.LbaLow = static_cast<uint8_t>(value >> 8);
    current.Device = 0x40;
    current.Command = 0x50;
    return QuillonTest::SimAtaReply::Registers(current);
}

// The SCT status sector (SMART log E0h) with the given count of saves left in bytes 482 and 483.
inline void SavesLeft(TestDrive& drive, uint16_t count)
{
    std::vector<uint8_t> sector(512, 0);
    sector[482] = static_cast<uint8_t>(count);
    sector[483] = static_cast<uint8_t>(count >> 8);
    drive.ata->SetSmartLog(0xE0, sector);
}

// A setting option's run on the command line against drive TESTSN01, whose SCT status shows
// saves left (so a change is not refused for want of them); `shape` adds the drive's replies.
inline RunResult RunSettingOption(const std::vector<FeatureRow>& rows, Kind kind, const std::string& product,
                                  const std::vector<std::string>& arguments,
                                  std::function<void(TestDrive&)> shape = nullptr)
{
    FrontEnd front(rows, kind, product);
    front.prepare = [shape](TestDrive& d) {
        if (d.ata != nullptr)
        {
            SavesLeft(d, 1000);
        }
        if (shape)
            shape(d);
    };
    std::vector<std::string> all{"-drive_serial", "TESTSN01"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return front.Run(all);
}

// The attribute ids a SMART reader holds, in its order.
inline std::vector<std::string> Keys(const SmartParserCore& reader)
{
    SmartParserCore::AttributeMap map;
    reader.GetAttributes(map);
    std::vector<std::string> keys;
    for (const auto& [id, attribute] : map)
        keys.push_back(id);
    return keys;
}

// The first cell of every data row of a table that has one.
inline std::vector<std::string> FirstCells(const TextTable& table)
{
    std::vector<std::string> cells;
    for (const RowView& row : Rows(table))
        if (row.kind == 'd' && !row.cells.empty() && !row.cells[0].empty())
            cells.push_back(row.cells[0]);
    return cells;
}

} // namespace AtaParserTest
