#pragma once

#include "tests/support/StdoutCapture.h"

#include <functional>
#include <iostream>
#include <memory>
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
#include "parsers/nvme/GetFeature_NVMe.h"
#include "parsers/nvme/NVMeLogParser.h"
#include "support/CommandFilter.h"
#include "support/FrontEndRun.h"
#include "support/ParentedDrive.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/TableRows.h"
#include "support/TestAdapter.h"
#include "support/TestDrive.h"

namespace NvmeParserTest
{

namespace DevAttr = DeviceManagement::DevAttr;

// An adapter that is only a drive's parent, or that hands out prepared drives to a scan.
class TestAdapter : public QuillonTest::TestAdapter
{
public:
    explicit TestAdapter(std::vector<DeviceManagement::Device*> drives = {})
        : QuillonTest::TestAdapter("nvme-parser-test", std::move(drives))
    {
    }
};

// A drive as identification leaves one of the maker's NVMe drives: the maker flag, a serial
// number, namespace 1, an NVMe command set on a simulated controller (an ATA one without `nvme`).
class NvmeTestDrive : public QuillonTest::TestDrive
{
public:
    explicit NvmeTestDrive(bool nvme = true)
        : QuillonTest::TestDrive(nvme ? QuillonTest::DriveProtocol::Nvme : QuillonTest::DriveProtocol::Ata),
          sim(this->nvme)
    {
        Set(DevAttr::Vexel, true);
        Set(DevAttr::SerialNumber, std::string("NVMESN01"));
        Set(DevAttr::NamespaceId, uint32_t{1});
    }

    QuillonTest::SimNvmeDrive* sim = nullptr;
};

// A drive with a parent adapter, as the scan leaves every drive.
using ParentedDrive = QuillonTest::ParentedDrive<TestAdapter, NvmeTestDrive>;

// The Get Features commands the controller received.
inline std::vector<QuillonTest::SimCommand> GetFeaturesSent(const QuillonTest::SimNvmeDrive& sim)
{
    return sim.CommandsWithOpcode(0x0A);
}
inline std::vector<QuillonTest::SimCommand> GetLogPagesSent(const QuillonTest::SimNvmeDrive& sim)
{
    return sim.CommandsWithOpcode(0x02);
}

using QuillonTest::D;
using QuillonTest::H;
using QuillonTest::Rows;
using QuillonTest::RowView;
using QuillonTest::S;

// Sends std::cout into a string for the life of the object.
using CoutCapture = QuillonTest::StdoutCapture;

// What one whole program run printed, returned and sent.
struct RunResult
{
    int status = 0;
    std::string output;
    std::vector<QuillonTest::SimCommand> commands;
};

// The front end as the program entry sets it up, with only the two options of this folder
// registered, on a scan that finds one prepared drive (made afresh for every run and shaped by
// `prepare`). Selecting it takes "-drive_serial NVMESN01".
class FrontEnd : public QuillonTest::FrontEndRun
{
public:
    FrontEnd()
        : FrontEndRun("quillon-nvme-parsers-no-root",
                      {{"GetFeature_NVMe", &GetFeature_NVMe::GetCLI, &GetFeature_NVMe::RunCLI},
                       {"NVMeLogParser", &NVMeLogParser::GetCLI, &NVMeLogParser::RunCLI}})
    {
    }

    RunResult Run(const std::vector<std::string>& arguments, bool nvme = true)
    {
        QuillonTest::SimNvmeDrive* sim = nullptr;
        RunResult result;
        const Outcome outcome = RunProgram(
            arguments,
            [this, nvme, &sim](std::vector<DeviceManagement::Adapter*>& list)
            {
                auto* drive = new NvmeTestDrive(nvme);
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

    std::function<void(NvmeTestDrive&)> prepare;
};

using QuillonTest::WithOpcode;

} // namespace NvmeParserTest
