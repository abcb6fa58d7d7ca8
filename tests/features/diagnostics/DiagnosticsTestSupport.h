#pragma once

#include "tests/support/StdoutCapture.h"

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/FeatureRegistry.h"
#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "support/CommandFilter.h"
#include "support/FrontEndRun.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/SimScsiDrive.h"
#include "support/TestAdapter.h"
#include "support/TestDrive.h"

namespace DiagnosticsTest
{

namespace DevAttr = DeviceManagement::DevAttr;

// An adapter that is only a drive's parent, or that hands out prepared drives to a scan.
class TestAdapter : public QuillonTest::TestAdapter
{
public:
    explicit TestAdapter(std::vector<DeviceManagement::Device*> drives = {})
        : QuillonTest::TestAdapter("diagnostics-test", std::move(drives))
    {
    }
};

using Protocol = QuillonTest::DriveProtocol;

// One of the maker's drives as identification leaves it: the maker flag, serial "DIAGSN01",
// SectorSize 512, namespace 1 on NVMe, the command set of its protocol on a simulated drive.
class TestDrive : public QuillonTest::TestDrive
{
public:
    explicit TestDrive(Protocol protocol = Protocol::Ata) : QuillonTest::TestDrive(protocol), sim(Sim())
    {
        if (protocol == Protocol::Nvme)
            Set(DevAttr::NamespaceId, uint32_t{1});
        Set(DevAttr::Vexel, true);
        Set(DevAttr::SerialNumber, std::string("DIAGSN01"));
        Set(DevAttr::SectorSize, uint32_t{512});
    }

    QuillonTest::SimulatedDrive* sim = nullptr;
};

// What one whole program run printed, returned and sent.
struct RunResult
{
    int status = 0;
    std::string output;
    std::vector<QuillonTest::SimCommand> commands;
};

// The front end as the program entry sets it up, with the given features registered, on a scan
// that finds one prepared drive (made afresh for every run and shaped by `prepare`), or none.
// Selecting it takes "-drive_serial DIAGSN01".
class FrontEnd : public QuillonTest::FrontEndRun
{
public:
    explicit FrontEnd(std::vector<FeatureRow> rows, std::function<void(TestDrive&)> prepareDrive = nullptr)
        : FrontEndRun("quillon-diagnostics-no-root", rows), prepare(std::move(prepareDrive))
    {
    }

    RunResult Run(const std::vector<std::string>& arguments)
    {
        QuillonTest::SimulatedDrive* sim = nullptr;
        RunResult result;
        const Outcome outcome = RunProgram(
            arguments,
            [this, &sim](std::vector<DeviceManagement::Adapter*>& list)
            {
                if (noDrive)
                {
                    list.push_back(new TestAdapter(std::vector<DeviceManagement::Device*>{}));
                    return;
                }
                auto* drive = new TestDrive(protocol);
                if (prepare)
                    prepare(*drive);
                sim = drive->sim;
                list.push_back(new TestAdapter({drive}));
            },
            [&sim, &result]
            {
                if (sim != nullptr)
                    result.commands = sim->Commands();
            });
        result.status = outcome.status;
        result.output = outcome.output;
        return result;
    }

    Protocol protocol = Protocol::Ata;
    bool noDrive = false;
    std::function<void(TestDrive&)> prepare;
};

using QuillonTest::WithOpcode;

// The 48-bit LBA of an ATA command as the drive received it.
inline uint64_t Lba48(const QuillonTest::SimCommand& command)
{
    const auto c = command.Current();
    const auto p = command.Previous();
    return static_cast<uint64_t>(c.LbaLow) | static_cast<uint64_t>(c.LbaMid) << 8 |
           static_cast<uint64_t>(c.LbaHigh) << 16 | static_cast<uint64_t>(p.LbaLow) << 24 |
           static_cast<uint64_t>(p.LbaMid) << 32 | static_cast<uint64_t>(p.LbaHigh) << 40;
}
inline uint32_t Count16(const QuillonTest::SimCommand& command)
{
    return static_cast<uint32_t>(command.Current().Count) | static_cast<uint32_t>(command.Previous().Count) << 8;
}

// A file path of this test process in the test folder.
inline std::string ScratchFile(const std::string& name)
{
    return ::testing::TempDir() + "quillon-diag-" + std::to_string(getpid()) + "-" + name;
}

// Pages that tell which they are: the page number little-endian in the first two bytes, then
// bytes that differ from page to page and are never zero.
inline std::vector<uint8_t> NumberedPages(uint32_t pages, uint32_t pageBytes = 512)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(pages) * pageBytes);
    for (uint32_t page = 0; page < pages; ++page)
    {
        for (uint32_t i = 0; i < pageBytes; ++i)
        {
            const uint8_t value = i == 0 ? static_cast<uint8_t>(page) : i == 1 ? static_cast<uint8_t>(page >> 8)
                                                                               : static_cast<uint8_t>((page + i) | 1);
            bytes[static_cast<size_t>(page) * pageBytes + i] = value;
        }
    }
    return bytes;
}
// The page number a numbered page carries.
inline uint32_t PageNumberAt(const uint8_t* page)
{
    return static_cast<uint32_t>(page[0]) | static_cast<uint32_t>(page[1]) << 8;
}

// ---- Readiness-order tables ----

// One row of a readiness-order table: the drive's protocol, the ways it is unfit (a test's own
// bit set) and the status it gets (1: ready).
struct ReadinessRow
{
    const char* name;
    Protocol protocol;
    unsigned unfit;
    int status; // 1: ready
};

// A device fault that the drive keeps reporting: a RAID member's drive test is an IDENTIFY
// through the controller, and every ATA command's Status renews the fault bit.
inline void SetDeviceFault(TestDrive& drive)
{
    drive.GetCommandPath()->SetDeviceFault(true);
    if (drive.ata != nullptr)
    {
        DeviceManagement::AtaTaskfile faulted;
        faulted.Device = 0x40;
        faulted.Command = 0x50 | DeviceManagement::AtaTaskfile::StatusDf;
        drive.ata->AddReply({0xEC}, QuillonTest::SimAtaReply::Registers(faulted));
    }
}

// A drive that does not answer its drive test, on its own or (a RAID member) through the
// controller's IDENTIFY. Set it last: its IDENTIFY answer wins over the device fault's.
inline void SetNotAnswering(TestDrive& drive)
{
    drive.sim->SetTestDeviceResult(false);
    if (drive.ata != nullptr)
        drive.ata->AddReply({0xEC}, QuillonTest::SimAtaReply::Abort());
}

// What reached the drive, one entry a command: the opcode, and for ATA commands the features and
// LBA low ("B0 D4 40"), for NVMe admin commands CDW10. The IDENTIFY with which a RAID member
// answers the drive test is left out: it is the test, not the feature's.
inline std::vector<std::string> Sent(const std::vector<QuillonTest::SimCommand>& commands)
{
    std::vector<std::string> sent;
    for (const QuillonTest::SimCommand& command : commands)
    {
        if (command.route == QuillonTest::SimRoute::Ata && command.Opcode() == 0xEC)
            continue;
        std::string entry = ToHexString(command.Opcode(), 2);
        if (command.route == QuillonTest::SimRoute::Ata)
            entry += " " + ToHexString(command.Current().Features, 2) + " " + ToHexString(command.Current().LbaLow, 2);
        else if (command.route == QuillonTest::SimRoute::NvmeAdmin)
            entry += " " + ToHexString(command.Nvme().cdw10, 8);
        sent.push_back(entry);
    }
    return sent;
}

} // namespace DiagnosticsTest
