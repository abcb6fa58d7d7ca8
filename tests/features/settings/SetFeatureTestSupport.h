#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/FeatureRegistry.h"
#include "core/Attribute.h"
#include "devicemanagement/DevAttr.h"
#include "support/CommandFilter.h"
#include "support/FrontEndRun.h"
#include "support/ParentedDrive.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/SimPages.h"
#include "support/StdoutCapture.h"
#include "support/TestAdapter.h"
#include "support/TestDrive.h"

namespace SetFeatureTest
{

namespace DevAttr = DeviceManagement::DevAttr;

// An adapter that is only a drive's parent, or that hands prepared drives to a scan.
class TestAdapter : public QuillonTest::TestAdapter
{
public:
    explicit TestAdapter(std::vector<DeviceManagement::Device*> drives = {})
        : QuillonTest::TestAdapter("settings-test", std::move(drives))
    {
    }
    Device* Clone() const override { return new TestAdapter(); }
    bool TestDevice() override { return answers; }

    bool answers = true;
};

using Kind = QuillonTest::DriveProtocol;

// A drive as identification leaves one of the maker's drives: the maker flag, a serial number,
// a product, and one command set on a simulated drive. The NVMe drive is namespace 1 of a
// Merrowick; the ATA drive a Polvary that reports write cache and DIPM support.
class TestDrive : public QuillonTest::TestDrive
{
public:
    explicit TestDrive(Kind kind = Kind::Nvme) : QuillonTest::TestDrive(kind == Kind::Nvme ? Kind::Nvme : Kind::Ata)
    {
        if (kind == Kind::Nvme)
        {
            Set(DevAttr::NamespaceId, uint32_t{1});
            Set(DevAttr::Product, std::string("Merrowick"));
            Set(DevAttr::OEM, std::string("Vylo"));
            Set(DevAttr::SerialNumber, std::string("SETFEAT01"));
        }
        else
        {
            Set(DevAttr::Product, std::string("Polvary"));
            Set(DevAttr::SerialNumber, std::string("SETFEAT01"));
            Set(DevAttr::WriteCacheSupported, true);
            Set(DevAttr::DIPMSupported, true);
            Set(DevAttr::SectorSize, uint32_t{512});
        }
        Set(DevAttr::Vexel, true);
    }
};

// A drive with a parent adapter, as the scan leaves every drive.
using ParentedDrive = QuillonTest::ParentedDrive<TestAdapter, TestDrive>;

// An identify page of the simulated ATA drive with the write cache and DIPM bits as given.
inline std::vector<uint8_t> AtaIdentify(bool writeCacheEnabled, bool dipmEnabled, bool dipmSupported = true)
{
    std::vector<uint8_t> page = QuillonTest::SimPages::AtaIdentifyDevice();
    using QuillonTest::SimPages::GetAtaWord;
    using QuillonTest::SimPages::SetAtaWord;
    SetAtaWord(page, 82, static_cast<uint16_t>(GetAtaWord(page, 82) | 0x0020));
    SetAtaWord(page, 85, static_cast<uint16_t>((GetAtaWord(page, 85) & ~0x0020) | (writeCacheEnabled ? 0x0020 : 0)));
    SetAtaWord(page, 78, static_cast<uint16_t>((GetAtaWord(page, 78) & ~0x0008) | (dipmSupported ? 0x0008 : 0)));
    SetAtaWord(page, 79, static_cast<uint16_t>((GetAtaWord(page, 79) & ~0x0008) | (dipmEnabled ? 0x0008 : 0)));
    QuillonTest::SimPages::SealAtaIdentify(page);
    return page;
}

using QuillonTest::WithOpcode;

// What one whole program run printed, returned and sent.
struct RunResult
{
    int status = 0;
    std::string output;
    std::vector<QuillonTest::SimCommand> commands;
};

// The front end as the program entry sets it up, with the given feature rows registered, on a
// scan that finds one prepared drive (made afresh for every run and shaped by `prepare`).
// Selecting it takes "-drive_serial SETFEAT01".
class FrontEnd : public QuillonTest::FrontEndRun
{
public:
    explicit FrontEnd(std::vector<FeatureRow> rows, Kind kind = Kind::Nvme)
        : FrontEndRun("quillon-settings-no-root", rows), kind_(kind)
    {
    }

    RunResult Run(const std::vector<std::string>& arguments, bool select = true)
    {
        std::vector<std::string> all;
        if (select)
            all = {"-drive_serial", "SETFEAT01"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        TestDrive* made = nullptr;
        RunResult result;
        const Outcome outcome = RunProgram(
            all,
            [this, &made](std::vector<DeviceManagement::Adapter*>& list)
            {
                auto* drive = new TestDrive(kind_);
                if (prepare)
                    prepare(*drive);
                made = drive;
                list.push_back(new TestAdapter({drive}));
            },
            [&made, &result]
            {
                if (made != nullptr)
                    result.commands = made->Commands();
            });
        result.status = outcome.status;
        result.output = outcome.output;
        return result;
    }

    std::function<void(TestDrive&)> prepare;

private:
    Kind kind_;
};

inline bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

} // namespace SetFeatureTest
