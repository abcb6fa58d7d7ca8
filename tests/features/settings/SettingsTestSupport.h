#pragma once

#include "tests/support/StdoutCapture.h"

#include <cstdint>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/FeatureRegistry.h"
#include "core/Attribute.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "support/FrontEndRun.h"
#include "support/ParentedDrive.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/TestAdapter.h"
#include "support/TestDrive.h"

namespace SettingsTest
{

namespace DevAttr = DeviceManagement::DevAttr;
using QuillonTest::SimAtaMatch;
using QuillonTest::SimAtaReply;
using QuillonTest::SimCommand;

constexpr uint8_t SmartCommand = 0xB0;
constexpr uint8_t SmartReadLog = 0xD5;
constexpr uint8_t SmartWriteLog = 0xD6;

// An adapter that only hands prepared drives to a scan.
class TestAdapter : public QuillonTest::TestAdapter
{
public:
    explicit TestAdapter(std::vector<DeviceManagement::Device*> drives = {})
        : QuillonTest::TestAdapter("settings-test", std::move(drives))
    {
    }
};

// One of the maker's SATA drives as identification leaves it: a simulated ATA drive as its path,
// an "ATA" command set, the maker flag, a product of the SATA product line (Belvorn, maker's own
// variant, a firmware level that counts SCT saves), 512-byte sectors.
class SataDrive : public QuillonTest::TestDrive
{
public:
    SataDrive() : QuillonTest::TestDrive(QuillonTest::DriveProtocol::Ata), sim(ata)
    {
        Set(DevAttr::Vexel, true);
        Set(DevAttr::SerialNumber, std::string("BTKJ1234567890ABCD"));
        Set(DevAttr::Product, std::string("Belvorn"));
        Set(DevAttr::OEM, std::string("Generic"));
        Set(DevAttr::Firmware, std::string("BKF10400"));
        Set(DevAttr::SectorSize, uint32_t{512});
        Set(DevAttr::MaximumLBA, uint64_t{0x100000});
        // A status sector with many saves left, so a saves check reads and passes quietly.
        SetSavesRemaining(1000);
    }

    // Word 241 of the SCT status sector (SMART log E0h).
    void SetSavesRemaining(uint16_t count)
    {
        std::vector<uint8_t> sector(512, 0);
        sector[482] = static_cast<uint8_t>(count);
        sector[483] = static_cast<uint8_t>(count >> 8);
        sim->SetSmartLog(0xE0, sector);
    }
    // Gives the drive an NVMe command set as well (a device the SCT checks refuse).
    void AddNvmeSet()
    {
        AddCommandSet(new DeviceManagement::CommandSet_NVME(GetAttributes(), GetCommandPath()));
    }

    QuillonTest::SimAtaDrive* sim = nullptr;
};

// A drive with a parent adapter, as the scan leaves every drive.
using ParentedSata = QuillonTest::ParentedDrive<TestAdapter, SataDrive>;

// The SMART WRITE LOG commands of the command log, in order.
inline std::vector<SimCommand> SctWrites(const std::vector<SimCommand>& commands)
{
    std::vector<SimCommand> found;
    for (const SimCommand& command : commands)
        if (command.Opcode() == SmartCommand && command.Current().Features == SmartWriteLog)
            found.push_back(command);
    return found;
}
inline std::vector<SimCommand> SmartLogReads(const std::vector<SimCommand>& commands, int address = -1)
{
    std::vector<SimCommand> found;
    for (const SimCommand& command : commands)
        if (command.Opcode() == SmartCommand && command.Current().Features == SmartReadLog &&
            (address < 0 || command.Current().LbaLow == address))
            found.push_back(command);
    return found;
}

// Word n of an SCT sector sent with SMART WRITE LOG.
inline uint16_t Word(const SimCommand& command, size_t word)
{
    if (command.dataOut.size() < 2 * word + 2)
        return 0xDEAD;
    return static_cast<uint16_t>(command.dataOut[2 * word] | (command.dataOut[2 * word + 1] << 8));
}
inline std::vector<uint16_t> Words(const SimCommand& command, size_t first, size_t count)
{
    std::vector<uint16_t> words;
    for (size_t i = 0; i < count; ++i)
        words.push_back(Word(command, first + i));
    return words;
}

// The returned registers of an SCT command: Count 7:0 and LBA 7:0.
inline SimAtaReply Returns(uint8_t count, uint8_t lbaLow)
{
    DeviceManagement::AtaTaskfile current;
    current.Count = count;
    current.LbaLow = lbaLow;
    current.Device = 0x40;
    current.Command = 0x50;
    return SimAtaReply::Registers(current);
}

// std::cin reads the given text for the life of the object (the prompt's answers).
class StdinFeed
{
public:
    explicit StdinFeed(const std::string& text) : buffer_(text), previous_(std::cin.rdbuf(buffer_.rdbuf()))
    {
        std::cin.clear();
    }
    ~StdinFeed()
    {
        std::cin.rdbuf(previous_);
        std::cin.clear();
    }
    StdinFeed(const StdinFeed&) = delete;
    StdinFeed& operator=(const StdinFeed&) = delete;

private:
    std::istringstream buffer_;
    std::streambuf* previous_;
};

struct RunResult
{
    int status = 0;
    std::string output;
    std::vector<SimCommand> commands;
    std::vector<uint8_t> mediumStart; // the first sectors of the drive after the run
};

// The front end as the program entry sets it up, with the given features registered, on a scan
// that finds one prepared SATA drive (made afresh for every run, shaped by `prepare`). Selecting
// it takes "-drive_index 0"; `secondDrive` adds another of the maker's drives to the scan.
class FrontEnd : public QuillonTest::FrontEndRun
{
public:
    explicit FrontEnd(std::vector<FeatureRow> rows) : FrontEndRun("quillon-settings-no-root", rows) {}

    RunResult Run(const std::vector<std::string>& arguments, const std::string& input = "")
    {
        SataDrive* made = nullptr;
        RunResult result;
        StdinFeed feed(input);
        const Outcome outcome = RunProgram(
            arguments,
            [this, &made](std::vector<DeviceManagement::Adapter*>& list) {
                auto* drive = new SataDrive();
                if (prepare)
                    prepare(*drive);
                made = drive;
                std::vector<DeviceManagement::Device*> drives{drive};
                if (secondDrive)
                    drives.push_back(new SataDrive());
                list.push_back(new TestAdapter(drives));
            },
            [&made, &result] {
                if (made != nullptr)
                {
                    result.commands = made->sim->Commands();
                    result.mediumStart = made->sim->ReadMedium(0, 16);
                }
            });
        result.status = outcome.status;
        result.output = outcome.output;
        return result;
    }

    bool secondDrive = false;
    std::function<void(SataDrive&)> prepare;
};

} // namespace SettingsTest
