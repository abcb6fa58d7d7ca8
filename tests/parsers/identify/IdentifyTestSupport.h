#pragma once

#include "tests/support/StdoutCapture.h"

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/FeatureRegistry.h"
#include "core/Attribute.h"
#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "parsers/identify/IdentifyParser.h"
#include "support/CommandFilter.h"
#include "support/FrontEndRun.h"
#include "support/IdentifyPages.h"
#include "support/ParentedDrive.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/SimScsiDrive.h"
#include "support/TestAdapter.h"
#include "support/TestDrive.h"

namespace IdentifyTest
{

namespace DevAttr = DeviceManagement::DevAttr;

template <class Value>
void SetAttribute(DeviceManagement::Device& device, const Attribute& key, Value value)
{
    device.GetAttributes()->Add(new Attribute(key, value));
}

// An NVMe controller as the scan leaves one: an adapter with an "NVME" command set on its own
// simulated controller (optional), and the drives it hands to the scan.
class TestAdapter : public QuillonTest::TestAdapter
{
public:
    explicit TestAdapter(bool nvme = true, std::vector<DeviceManagement::Device*> drives = {})
        : QuillonTest::TestAdapter("identify-test", std::move(drives))
    {
        if (nvme)
        {
            sim = new QuillonTest::SimNvmeDrive("/dev/nvme0");
            SetCommandPath(sim);
            AddCommandSet(new DeviceManagement::CommandSet_NVME(GetAttributes(), GetCommandPath()));
        }
    }
    Device* Clone() const override { return new TestAdapter(false); }

    QuillonTest::SimNvmeDrive* sim = nullptr;
};

using Protocol = QuillonTest::DriveProtocol;

// A drive of the maker as identification leaves it, on a simulated drive of its protocol whose
// identify pages match its attributes (Execute identifies the drive again before it reads).
class TestDrive : public QuillonTest::TestDrive
{
public:
    explicit TestDrive(Protocol protocol = Protocol::Nvme, uint32_t nvmeVersion = 0x00010200)
        : QuillonTest::TestDrive(protocol)
    {
        if (protocol == Protocol::Nvme)
        {
            nvme->SetIdentifyController(QuillonTest::IdentifyPages::NvmeController("VEXEL VXN4 4TB", "VN2406000412",
                                                                                   "VN100131", nvmeVersion));
            nvme->SetIdentifyNamespace(1, QuillonTest::IdentifyPages::NvmeNamespace());
            SetAttribute(*this, DevAttr::NVME_1_2_Supported, nvmeVersion >= 0x00010200);
            SetAttribute(*this, DevAttr::NamespaceId, uint32_t{1});
            SetAttribute(*this, DevAttr::SerialNumber, std::string("VN2406000412"));
        }
        else if (protocol == Protocol::Ata)
        {
            ata->SetIdentify(QuillonTest::IdentifyPages::SataSsd().Bytes());
            SetAttribute(*this, DevAttr::SerialNumber, std::string("VXS2SIM00001"));
        }
        else
        {
            SetAttribute(*this, DevAttr::SerialNumber, std::string("SCSISIM0001"));
        }
        SetAttribute(*this, DevAttr::Vexel, true);
        SetAttribute(*this, DevAttr::SectorSize, uint32_t{512});
    }
};

// A drive with its parent controller, as the scan leaves every drive.
struct ParentedDrive : QuillonTest::ParentedDrive<TestAdapter, TestDrive>
{
    explicit ParentedDrive(Protocol protocol = Protocol::Nvme, uint32_t nvmeVersion = 0x00010200)
        : QuillonTest::ParentedDrive<TestAdapter, TestDrive>(
              std::piecewise_construct, std::make_tuple(protocol == Protocol::Nvme), std::make_tuple(protocol, nvmeVersion))
    {
        if (adapter.sim != nullptr)
            adapter.sim->SetIdentifyController(QuillonTest::IdentifyPages::NvmeController(
                "VEXEL VXN4 4TB", "VN2406000412", "VN100131", nvmeVersion));
    }
};

// One table row as its kind and cells.
struct RowView
{
    bool header = false;
    std::vector<std::string> cells;
    bool operator==(const RowView& other) const = default;
};

inline std::ostream& operator<<(std::ostream& stream, const RowView& row)
{
    stream << (row.header ? "h[" : "d[");
    for (size_t i = 0; i < row.cells.size(); ++i)
        stream << (i ? "|" : "") << row.cells[i];
    return stream << "]";
}

inline std::vector<RowView> Rows(const TextTable& table)
{
    std::vector<RowView> rows;
    for (const TextRow* row : table.GetRows(true))
    {
        RowView view;
        view.header = row->IsHeader();
        for (int64_t i = 0; i < row->GetCellCount(); ++i)
            view.cells.push_back(row->GetCell(static_cast<int>(i))->GetText());
        rows.push_back(view);
    }
    return rows;
}

// Sends std::cout into a string for the life of the object.
using CoutCapture = QuillonTest::StdoutCapture;

// What one program run printed and returned, and what the two simulated NVMe ends received.
struct RunResult
{
    int status = 0;
    std::string output;
    std::vector<QuillonTest::SimCommand> driveCommands;
    std::vector<QuillonTest::SimCommand> controllerCommands;
};

// The front end as the program entry sets it up, with "-identify" registered, on a scan that
// finds one prepared drive (made afresh for every run, shaped by `prepare`) behind an NVMe
// controller. Selecting it takes "-drive_index 1".
class FrontEnd : public QuillonTest::FrontEndRun
{
public:
    FrontEnd()
        : FrontEndRun("quillon-identify-no-root",
                      {{"IdentifyParser", &IdentifyParser::GetCLI, &IdentifyParser::RunCLI}})
    {
    }

    RunResult Run(const std::vector<std::string>& arguments)
    {
        TestDrive* made = nullptr;
        TestAdapter* controller = nullptr;
        RunResult result;
        const Outcome outcome = RunProgram(
            arguments,
            [this, &made, &controller](std::vector<DeviceManagement::Adapter*>& list) {
                auto* drive = new TestDrive(protocol, nvmeVersion);
                controller = new TestAdapter(parentHasNvme, {drive});
                if (controller->sim != nullptr)
                    controller->sim->SetIdentifyController(QuillonTest::IdentifyPages::NvmeController(
                        "VEXEL VXN4 4TB", "VN2406000412", "VN100131", nvmeVersion));
                if (prepare)
                    prepare(*drive, *controller);
                made = drive;
                list.push_back(controller);
            },
            [&made, &controller, &result] {
                if (made != nullptr && made->nvme != nullptr)
                    result.driveCommands = made->nvme->Commands();
                if (made != nullptr && made->ata != nullptr)
                    result.driveCommands = made->ata->Commands();
                if (controller != nullptr && controller->sim != nullptr)
                    result.controllerCommands = controller->sim->Commands();
            });
        result.status = outcome.status;
        result.output = outcome.output;
        return result;
    }

    Protocol protocol = Protocol::Nvme;
    uint32_t nvmeVersion = 0x00010200;
    bool parentHasNvme = true;
    std::function<void(TestDrive&, TestAdapter&)> prepare;
};

using QuillonTest::WithOpcode;

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of a text cut at "\n", empty pieces kept.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (true)
    {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

} // namespace IdentifyTest
