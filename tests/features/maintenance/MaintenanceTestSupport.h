#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/FeatureRegistry.h"
#include "core/Attribute.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/OsInterface.h"
#include "features/maintenance/DataSetManagement.h"
#include "features/maintenance/Format.h"
#include "features/maintenance/MaintenanceSleep.h"
#include "features/maintenance/NamespaceManagement.h"
#include "features/maintenance/Sanitize.h"
#include "features/maintenance/SecureErase.h"
#include "features/maintenance/SetMaxAddress.h"
#include "features/maintenance/StandbyImmediate.h"
#include "features/settings/SCT_Write_Same.h"
#include "support/CommandFilter.h"
#include "support/FakeKernel.h"
#include "support/FrontEndRun.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/SimScsiDrive.h"
#include "support/StdoutCapture.h"
#include "support/TestAdapter.h"
#include "support/TestDrive.h"

namespace MaintenanceTest
{

namespace DevAttr = DeviceManagement::DevAttr;
using QuillonTest::SimAtaReply;
using QuillonTest::SimCommand;
using QuillonTest::SimNvmeReply;

using Kind = QuillonTest::DriveProtocol;

// What the operating system shows of the drive's partitions.
enum class Partitions
{
    None,
    Some,
    Unreadable,
    // No partition, but the whole disk is in use:
    Held,    // device-mapper (dm-0: LVM, dm-crypt) is built on it
    Mounted, // a file system on the whole disk is mounted
    Swap,    // it is active swap
};

// A drive's parent; with `controller` it has the NVMe controller node whose sysfs folder lists
// every namespace.
class TestAdapter : public QuillonTest::TestAdapter
{
public:
    explicit TestAdapter(std::vector<DeviceManagement::Device*> drives = {}, bool controller = false)
        : QuillonTest::TestAdapter("maintenance-test", std::move(drives))
    {
        if (controller)
            SetCommandPath(new QuillonTest::SimNvmeDrive("/dev/nvme0"));
    }
};

// One of the maker's drives on a simulated path, as identification leaves it.
class TestDrive : public QuillonTest::TestDrive
{
public:
    explicit TestDrive(Kind kind = Kind::Ata) : QuillonTest::TestDrive(kind), kind_(kind)
    {
        if (kind == Kind::Ata)
        {
            Set(DevAttr::MaximumLBA, uint64_t{0x1FFFFFFF});
            Set(DevAttr::TrimSize, uint16_t{1});
            Set(DevAttr::SecuritySupported, true);
            Set(DevAttr::SanitizeSupported, true);
            Set(DevAttr::SanitizeBlockEraseSupported, true);
            Set(DevAttr::SanitizeCryptoScrambleSupported, true);
        }
        else if (kind == Kind::Nvme)
        {
            Set(DevAttr::NamespaceId, uint32_t{1});
            Set(DevAttr::NVME_1_2_Supported, true);
            Set(DevAttr::MaximumLBA, uint64_t{0x3FFFFF});
            Set(DevAttr::NumLBAFormats, uint16_t{1});
            Set(DevAttr::EndToEndDataProtCapabilities, int32_t{0x01});
        }
        else
        {
            Set(DevAttr::MaximumLBA, uint64_t{0xFFFFF});
        }
        Set(DevAttr::Vexel, true);
        Set(DevAttr::TrimSupported, true);
        Set(DevAttr::SerialNumber, std::string("MAINT01"));
        Set(DevAttr::SectorSize, uint32_t{512});
    }

    Kind GetKind() const { return kind_; }

private:
    Kind kind_;
};

// The kernel the paths see: sysfs with the drive's partitions (or none to read).
class Kernel
{
public:
    explicit Kernel(Partitions ata = Partitions::None, Partitions nvme = Partitions::None)
    {
        Show(ata, nvme);
        Use(ata, nvme);
    }
    void Show(Partitions ata, Partitions nvme)
    {
        if (ata != Partitions::Unreadable)
        {
            QuillonTest::FakeKernel::ScsiSysfs sg1;
            sg1.sg = "sg1";
            sg1.disk = "sda";
            if (ata == Partitions::Some)
                sg1.partitions = {"sda1"};
            kernel.AddScsiSysfs(sg1);
            QuillonTest::FakeKernel::ScsiSysfs sg2;
            sg2.sg = "sg2";
            sg2.hctl = "1:0:0:0";
            sg2.disk = "sdb";
            if (ata == Partitions::Some)
                sg2.partitions = {"sdb1"};
            kernel.AddScsiSysfs(sg2);
        }
        if (nvme != Partitions::Unreadable)
        {
            kernel.AddNvmeNamespaceSysfs("nvme0", "nvme0n1", "nvme0n1", 1,
                                         nvme == Partitions::Some ? std::vector<std::string>{"nvme0n1p1"}
                                                                  : std::vector<std::string>{});
            kernel.AddNvmeNamespaceSysfs("nvme0", "nvme0n2", "nvme0n2", 2, {});
        }
    }
    // What uses the whole disks (sda, sdb) and the first namespace (nvme0n1).
    void Use(Partitions ata, Partitions nvme)
    {
        UseDisk("sda", ata);
        UseDisk("sdb", ata);
        UseDisk("nvme0n1", nvme);
    }
    void UseDisk(const std::string& disk, Partitions use)
    {
        if (use == Partitions::Held)
            kernel.AddHolder(disk, "dm-0");
        else if (use == Partitions::Mounted)
            kernel.AddMount(disk, "/dev/" + disk, "/srv/" + disk);
        else if (use == Partitions::Swap)
            kernel.AddSwap("/dev/" + disk);
    }
    // Block nodes under /dev for the disks above, so they can be held exclusively.
    void BlockNodes()
    {
        for (const char* node : {"/dev/sda", "/dev/sdb", "/dev/nvme0n1", "/dev/nvme0n2"})
            kernel.AddPlainNode(node);
    }
    // Partitions on the second namespace only (what FFFFFFFFh also erases).
    void PartitionOnSecondNamespace() { kernel.AddFile("/sys/block/nvme0n2/nvme0n2p1/partition", "1\n"); }

    QuillonTest::FakeKernel kernel;
    DeviceManagement::OsInterface::Scope scope{kernel};
};

// No real waits in tests; counts the seconds asked for.
class NoSleep
{
public:
    NoSleep()
    {
        seconds = 0;
        MaintenanceSleep::SetSleeper([](int32_t s) { seconds += s; });
    }
    ~NoSleep() { MaintenanceSleep::SetSleeper(nullptr); }
    static inline int seconds = 0;
};

// Input that holds nothing until it is first read; then `onRead` runs and `text` follows. What
// happens in `onRead` happens after the question was shown and before its answer is seen.
class AnswerBuffer : public std::streambuf
{
public:
    AnswerBuffer(std::string text, std::function<void()> onRead) : text_(std::move(text)), onRead_(std::move(onRead))
    {
    }

protected:
    int_type underflow() override
    {
        if (!read_)
        {
            read_ = true;
            if (onRead_)
                onRead_();
            setg(text_.data(), text_.data(), text_.data() + text_.size());
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

private:
    std::string text_;
    std::function<void()> onRead_;
    bool read_ = false;
};

// Standard input for the prompt, for the life of the object; with `onRead`, as AnswerBuffer.
class StdinText
{
public:
    explicit StdinText(const std::string& text, std::function<void()> onRead = nullptr)
        : buffer_(text), hooked_(onRead != nullptr), answer_(text, std::move(onRead)),
          previous_(std::cin.rdbuf(hooked_ ? static_cast<std::streambuf*>(&answer_) : buffer_.rdbuf()))
    {
    }
    ~StdinText()
    {
        std::cin.rdbuf(previous_);
        std::cin.clear();
    }

private:
    std::istringstream buffer_;
    bool hooked_;
    AnswerBuffer answer_;
    std::streambuf* previous_;
};

struct RunResult
{
    int status = 0;
    std::string output;
    std::vector<SimCommand> commands;
    int resets = 0;
};

// The front end with the maintenance options (and write same, which overwrites too) registered,
// on a scan that finds one prepared drive (made afresh for every run). Selecting it takes
// "-drive_serial MAINT01".
class FrontEnd : public QuillonTest::FrontEndRun
{
public:
    explicit FrontEnd(Kind kind = Kind::Ata)
        : FrontEndRun("quillon-maintenance-no-root",
                      {{"Format", &Format::GetCLI, &Format::RunCLI},
                       {"NamespaceManagement", &NamespaceManagement::GetCLI, &NamespaceManagement::RunCLI},
                       {"DataSetManagement", &DataSetManagement::GetCLI, &DataSetManagement::RunCLI},
                       {"Sanitize", &Sanitize::GetCLI, &Sanitize::RunCLI},
                       {"SecureErase", &SecureErase::GetCLI, &SecureErase::RunCLI},
                       {"SetMaxAddress", &SetMaxAddress::GetCLI, &SetMaxAddress::RunCLI},
                       {"StandbyImmediate", &StandbyImmediate::GetCLI, &StandbyImmediate::RunCLI},
                       {"SCT_Write_Same", &SCT_Write_Same::GetCLI, &SCT_Write_Same::RunCLI}}),
          kind_(kind)
    {
    }

    // Runs with the drive selected unless `select` is false; `answer` is what the user types.
    RunResult Run(std::vector<std::string> arguments, const std::string& answer = "", bool select = true)
    {
        std::vector<std::string> all;
        if (select)
            all = {"-drive_serial", "MAINT01"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        TestDrive* made = nullptr;
        TestAdapter* parent = nullptr;
        RunResult result;
        StdinText input(answer, onAnswer);
        const Outcome outcome = RunProgram(
            all,
            [this, &made, &parent](std::vector<DeviceManagement::Adapter*>& list)
            {
                auto* drive = new TestDrive(kind_);
                if (prepare)
                    prepare(*drive);
                made = drive;
                parent = new TestAdapter({drive}, kind_ == Kind::Nvme);
                list.push_back(parent);
            },
            [&made, &parent, &result]
            {
                if (made != nullptr)
                    result.commands = made->Sim()->Commands();
                if (parent != nullptr)
                    result.resets = parent->resets;
            });
        result.status = outcome.status;
        result.output = outcome.output;
        return result;
    }

    std::function<void(TestDrive&)> prepare;
    // Runs when the prompt's answer is first read (after the question was shown).
    std::function<void()> onAnswer;

private:
    Kind kind_;
};

using QuillonTest::WithOpcode;

inline std::vector<uint8_t> Opcodes(const std::vector<SimCommand>& commands)
{
    std::vector<uint8_t> found;
    for (const SimCommand& command : commands)
        found.push_back(command.Opcode());
    return found;
}

// The commands that erase, by road: SET PASSWORD, ERASE UNIT, or a SANITIZE that is not
// SANITIZE STATUS; an ATA trim (DATA SET MANAGEMENT); an NVMe admin command; an NVMe deallocate.
inline bool IsAtaErase(const SimCommand& c)
{
    return c.route == QuillonTest::SimRoute::Ata &&
           (c.Opcode() == 0xF1 || c.Opcode() == 0xF4 || (c.Opcode() == 0xB4 && c.Current().Features != 0x00));
}

inline bool IsAtaTrim(const SimCommand& c)
{
    return c.route == QuillonTest::SimRoute::Ata && c.Opcode() == 0x06;
}

inline bool IsNvmeAdmin(const SimCommand& c, uint8_t opcode)
{
    return c.route == QuillonTest::SimRoute::NvmeAdmin && c.Opcode() == opcode;
}

inline bool IsNvmeDeallocate(const SimCommand& c)
{
    return c.route != QuillonTest::SimRoute::NvmeAdmin && c.Opcode() == 0x09;
}

// How many of the commands `which` picks.
inline size_t CountOf(const std::function<bool(const SimCommand&)>& which, const std::vector<SimCommand>& commands)
{
    size_t count = 0;
    for (const SimCommand& command : commands)
        count += which(command) ? 1 : 0;
    return count;
}

inline bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// Where the first differing byte lies, for a readable failure; "" when the two are the same.
inline std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + " instead of " +
                   std::to_string(want[i]);
    }
    return "";
}

// A SANITIZE STATUS EXT answer: Count 15:8 (SANITIZE IN PROGRESS 40h, FROZEN 20h) and the
// progress indicator in LBA 15:0.
inline SimAtaReply SanitizeStatus(uint8_t countHigh, uint16_t indicator)
{
    DeviceManagement::AtaTaskfile current;
    current.LbaLow = static_cast<uint8_t>(indicator);
    current.LbaMid = static_cast<uint8_t>(indicator >> 8);
    current.Command = 0x50;
    DeviceManagement::AtaTaskfile previous;
    previous.Count = countHigh;
    return SimAtaReply::Registers(current, previous);
}

// Readable test names from a case's label.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (char ch : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

} // namespace MaintenanceTest
