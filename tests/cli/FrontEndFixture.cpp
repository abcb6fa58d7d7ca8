/*
 * Runs the command line front end inside a test and returns its status and printed text. The
 * constructor prepares options and tool details that a test may change before calling Run. Run
 * builds a new manager whose NVMe finder returns a FakeAdapter, and that adapter turns the
 * fixture's drive records into Drive objects when it is scanned. The two file helpers let a test
 * look at what a run wrote.
 */
#include "tests/cli/FrontEndFixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/ProgramConstants.h"
#include "cli/ZydCLI.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DiscoveryFileSystem.h"
#include "devicemanagement/Drive.h"
#include "tests/support/StdoutCapture.h"

namespace QuillonTest
{

namespace
{

using DeviceManagement::Adapter;
using DeviceManagement::Device;

// Hands out the fixture's drives as if an NVMe adapter had found them.
class FakeAdapter : public Adapter
{
public:
    explicit FakeAdapter(const std::vector<FakeDrive>& drives) : specs_(drives) { SetType("test"); }

    std::string GetIdentifier() const override { return "front-end-test"; }
    void ScanDrives(const DeviceOptions& options, Adapter*, DeviceManagement::AdapterManager*) override
    {
        using namespace DeviceManagement;
        // New Drive objects are made on each scan, so attributes changed on a drive in one run do
        // not show up in the next.
        std::vector<Device*> found;
        for (const FakeDrive& drive : specs_)
        {
            auto* device = new Drive(options);
            device->GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, drive.model));
            device->GetAttributes()->Add(new Attribute(DevAttr::SerialNumber, drive.serial));
            device->GetAttributes()->Add(new Attribute(DevAttr::Firmware, drive.firmware));
            device->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, drive.path));
            device->SetParent(this);
            found.push_back(device);
        }
        AddDrives(found, GetDriveList(), options);
    }
    int32_t ResetAdapter() override { return 0; }
    Device* Clone() const override { return new FakeAdapter(specs_); }

private:
    std::vector<FakeDrive> specs_;
};

}  // namespace

FrontEndFixture::FrontEndFixture()
{
    folder_ = scratch_.Path();
    // ADD_FAILURE marks the test as failed but lets the constructor go on, so the paths below
    // still need a usable folder.
    if (folder_.empty())
    {
        ADD_FAILURE() << "cannot make a scratch folder";
        folder_ = ::testing::TempDir();
    }
    emptyRoot_ = folder_ + "/root";
    mkdir(emptyRoot_.c_str(), 0755);

    // As the program entry sets them, apart from identification: the fake drives carry their
    // attributes already and have nothing behind them to answer.
    options.IdentifyDevices = false;
    options.ScanPartitions = false;
    options.ScanNVMeAdapters = true;
    options.ScanLsiAdapters = false;

    toolInfo.productName = ProgramConstants::ProductName;
    toolInfo.version = ProgramConstants::Version;
    toolInfo.programPath = "quillon";
    toolInfo.bannerMode = 2;
    toolInfo.licenseMode = 1;
    toolInfo.description = ProgramConstants::Description;
}

RunResult FrontEndFixture::Run(const std::vector<std::string>& arguments)
{
    using DeviceManagement::AdapterManager;
    auto* manager = new AdapterManager(options, DeviceManagement::DiscoveryFileSystem(emptyRoot_));
    // Reset here so that ScanCount covers the last run only, and stays 0 when that run never looks
    // for adapters.
    scans_ = 0;
    AdapterManager::AdapterFinders finders;
    const std::vector<FakeDrive> found = drives;
    // The drive list is captured by value, so this finder keeps the drives as they were when Run
    // began; the fixture itself is captured only to count scans.
    finders.nvme = [this, found](std::vector<Adapter*>& list) {
        ++scans_;
        list.push_back(new FakeAdapter(found));
    };
    manager->SetAdapterFinders(finders);

    // The pointers borrow the strings in arguments, which outlive the call. Run({"-help", "zzz"})
    // gives three entries, with the program name first.
    std::vector<const char*> argv{"quillon"};
    for (const std::string& argument : arguments)
    {
        argv.push_back(argument.c_str());
    }
    RunResult result;
    // Capture starts before the front end exists, and the inner block destroys the front end
    // before the text is read, so output from its constructor and destructor counts too.
    StdoutCapture capture;
    {
        ZydCLI cli(&options, &registry, &toolInfo, manager);
        result.status = cli.runCLI(static_cast<int>(argv.size()), argv.data());
    }
    result.output = capture.Text();
    return result;
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    DIR* folder = opendir(path.c_str());
    // A folder that cannot be opened gives an empty list, the same as an empty folder. Names come
    // in readdir order, which is not sorted.
    if (folder == nullptr)
    {
        return names;
    }
    while (const dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
        {
            names.push_back(name);
        }
    }
    closedir(folder);
    return names;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    // A file that cannot be opened adds nothing here, so the result is an empty string, just as
    // for an empty file.
    contents << file.rdbuf();
    return contents.str();
}

}  // namespace QuillonTest
